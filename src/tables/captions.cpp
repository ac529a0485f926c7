/*
 * Holds the caption tables of the item, monster and skill tables and applies them to a view. Each
 * table is a fixed array of column name and "upper|lower" caption. On first use it is turned into
 * an ordered list for entries and a hash by column name for caption and apply. apply writes or
 * clears the column titles of an open view; hideClassColumns shows or hides its first three
 * columns by position.
 */
#include "captions.h"

#include "dataset.h"

#include <QHash>

namespace {
// One row of a caption table: a column name and its caption, both UTF-8 literals converted when
// the table is built.
struct Entry {
    const char *column;
    const char *caption;
};

// The lower part of a caption is usually the column name but not always. AuroraImgID gets
// "cui素材ID|AuroraImg", and InnerPowerLvl in kMonster gets "内功等级|InnerPower". apply matches on the
// column name, so these columns are still found.
const Entry kItem[] = {
    {"ClassID", "索引|ClassID"},
    {"Source", "物品源|Source"},
    {"ClassName", "物品编码|ClassName"},
    {"ClassType", "编码类型|ClassType"},
    {"Name", "物品名称|Name"},
    {"StdMode", "物品类型|StdMode"},
    {"Shape", "物品类别|Shape"},
    {"Weight", "重量|Weight"},
    {"AniCount", "触发编号|AniCount"},
    {"Reserved", "隐藏属性|Reserved"},
    {"Looks", "内观|Looks"},
    {"DuraMax", "持久|DuraMax"},
    {"Need", "特殊条件|Need"},
    {"NeedLevel", "需要等级|NeedLevel"},
    {"Price", "价格|Price"},
    {"DigRate", "挖取几率|DigRate"},
    {"InnerPowerRecover", "内力回复|InnerPowerRecover"},
    {"Ac", "防御|Ac"},
    {"AcMax", "防御上限|AcMax"},
    {"Mac", "魔御|Mac"},
    {"MacMax", "魔御上限|MacMax"},
    {"Dc", "攻击|Dc"},
    {"DcMax", "攻击上限|DcMax"},
    {"Mc", "魔法|Mc"},
    {"McMax", "魔法上限|McMax"},
    {"Sc", "道术|Sc"},
    {"ScMax", "道术上限|ScMax"},
    {"StackType", "叠加类型|StackType"},
    {"StackMax", "叠加上限|StackMax"},
    {"ShineType", "发光特效|ShineType"},
    {"BindType", "绑定类型|BindType"},
    {"IncDropRate", "击杀爆率|IncDropRate"},
    {"IncDropRateEx", "击杀爆率2|IncDropRateEx"},
    {"AntiDropRate", "防爆|AntiDropRate"},
    {"Crit", "暴击|Crit"},
    {"IgnoreDef", "忽视|IgnoreDef"},
    {"IncDmg", "增伤|IncDmg"},
    {"RebDmg", "反伤|RebDmg"},
    {"DecAc", "物减|DecAc"},
    {"DecMac", "魔减|DecMac"},
    {"IncExp", "经验叠加|IncExp"},
    {"IncHP", "+HP血量|IncHP"},
    {"IncMP", "+MP蓝量|IncMP"},
    {"RaceDamage", "种族伤害|RaceDamage"},
    {"ShapeDamage", "体型伤害|ShapeDamage"},
    {"RaceShapeDamageType", "种族体型伤害|RaceShapeDamageType"},
    {"Element", "元素属性|Element"},
    {"PickMask", "拾取代码|PickMask"},
    {"Evalable", "可鉴定|Evalable"},
    {"RareItem", "极品提示|RareItem"},
    {"NameColor", "物品颜色|NameColor"},
    {"FrameStart", "光柱索引|FrameStart"},
    {"FrameCount", "光柱数量|FrameCount"},
    {"AuroraImgID", "cui素材ID|AuroraImg"},
    {"Log", "日志记录|Log"},
    {"Desc", "本地描述|Desc"},
    {"MinStallGoldPrice", "摆摊最低金币|MinStallGoldPrice"},
    {"MaxStallGoldPrice", "摆摊最高金币|MaxStallGoldPrice"},
    {"MinStallYuanbaoPrice", "摆摊最低元宝|MinStallYuanbaoPrice"},
    {"MaxStallYuanbaoPrice", "摆摊最高元宝|MaxStallYuanbaoPrice"},
};

// Columns such as Ac and Element also appear in kItem. Captions are looked up per table, so
// Element reads "元素属性|Element" for items and "元素|Element" for monsters.
const Entry kMonster[] = {
    {"Name", "怪物名称|Name"},
    {"Race", "行动代码|Race"},
    {"RaceImg", "攻击代码|RaceImg"},
    {"Appr", "怪物外观|Appr"},
    {"Lvl", "怪物等级|Lvl"},
    {"Undead", "不死系|Undead"},
    {"CoolEye", "反隐身|CoolEye"},
    {"HP", "怪物血量|HP"},
    {"MP", "怪物魔法值|MP"},
    {"Speed", "速度|Speed"},
    {"Hit", "命中率|Hit"},
    {"WalkSpd", "移动速度|WalkSpd"},
    {"WalkStep", "移动步伐|WalkStep"},
    {"WalkWait", "移动间隔|WalkWait"},
    {"AttackSpd", "攻击速度|AttackSpd"},
    {"Ac", "防御|Ac"},
    {"AcMax", "防御上限|AcMax"},
    {"Mac", "魔御|Mac"},
    {"MacMax", "魔御上限|MacMax"},
    {"Dc", "攻击|Dc"},
    {"DcMax", "攻击上限|DcMax"},
    {"Mc", "魔法|Mc"},
    {"McMax", "魔法上限|McMax"},
    {"Sc", "道术|Sc"},
    {"ScMax", "道术上限|ScMax"},
    {"Exp", "经验|Exp"},
    {"Digable", "可探索|Digable"},
    {"InnerPowerLvl", "内功等级|InnerPower"},
    {"InnerPowerExp", "内功经验|InnerPowerExp"},
    {"RaceType", "种族|RaceType"},
    {"Shape", "体型|Shape"},
    {"IgnoreDef", "忽视|IgnoreDef"},
    {"IncDmg", "增伤|IncDmg"},
    {"RebDmg", "反伤|RebDmg"},
    {"DecAc", "物减|DecAc"},
    {"DecMac", "魔减|DecMac"},
    {"Element", "元素|Element"},
    {"Palsy", "麻痹|Palsy"},
    {"BreakRevive", "破复活|BreakRevive"},
    {"BreakMagicShield", "破护身|BreakMagicShield"},
    {"BreakBubbleDefence", "破盾|BreakBubbleDefence"},
    {"AntiPalsy", "抗麻痹|AntiPalsy"},
    {"AntiRedPoison", "抗红毒|AntiRedPoison"},
    {"AntiGreenPoison", "抗绿毒|AntiGreenPoison"},
    {"AntiAllDebuff", "抗所有负面BUFF|AntiAllDebuff"},
    {"AttackFilterMask", "攻击偏好代码|AttackFilterMask"},
    {"NameColor", "名字颜色|NameColor"},
    {"HitTrigger", "攻击触发开关|HitTrigger"},
    {"DummyAttackFilter", "假人攻击过滤|DummyAttackFilter"},
    {"StatId", "统计ID|StatId"},
    {"StatMask", "统计掩码|StatMask"},
};

// Skill captions, including the fifteen pairs NeedL1…NeedL15 and L1Train…L15Train; this order is
// the order entries returns.
const Entry kSkill[] = {
    {"SkillID", "技能ID|SkillID"},
    {"SkillType", "技能类型|SkillType"},
    {"SkillName", "技能名称|SkillName"},
    {"EffectType", "动作效果|EffectType"},
    {"Effect", "技能效果|Effect"},
    {"Spell", "消耗魔法值|Spell"},
    {"Power", "伤害|Power"},
    {"MaxPower", "伤害上限|MaxPower"},
    {"DefSpell", "升级耗蓝|DefSpell"},
    {"DefPower", "升级伤害|DefPower"},
    {"DefMaxPower", "升伤上限|DefMaxPower"},
    {"Job", "技能职业|Job"},
    {"Delay", "技能CD|Delay"},
    {"Penetrate", "穿透参数|Penetrate"},
    {"PenetrateRate", "穿透几率|PenetrateRate"},
    {"MinR", "未知|MinR"},
    {"MaxR", "未知|MaxR"},
    {"Hits", "命中|Hits"},
    {"HitDist", "命中参数|HitDist"},
    {"Target", "目标|Target"},
    {"OnTeam", "组队|OnTeam"},
    {"OnEnemy", "敌对|OnEnemy"},
    {"OnSummon", "召唤|OnSummon"},
    {"OnCorpse", "尸体|OnCorpse"},
    {"OnTrigger", "触发|OnTrigger"},
    {"SpendItemID", "消耗物品ID|SpendItemID"},
    {"SpendItemCount", "消耗数量|SpendItemCount"},
    {"CoolDown", "冷却|CoolDown"},
    {"CastTime", "投射时间|CastTime"},
    {"PVPFix", "PVP参数|PVPFix"},
    {"NeedL1", "Lv1需等级|NeedL1"},
    {"L1Train", "Lv1需经验|L1Train"},
    {"NeedL2", "Lv2需等级|NeedL2"},
    {"L2Train", "Lv2需经验|L2Train"},
    {"NeedL3", "Lv3需等级|NeedL3"},
    {"L3Train", "Lv3需经验|L3Train"},
    {"NeedL4", "Lv4需等级|NeedL4"},
    {"L4Train", "Lv4需经验|L4Train"},
    {"NeedL5", "Lv5需等级|NeedL5"},
    {"L5Train", "Lv5需经验|L5Train"},
    {"NeedL6", "Lv6需等级|NeedL6"},
    {"L6Train", "Lv6需经验|L6Train"},
    {"NeedL7", "Lv7需等级|NeedL7"},
    {"L7Train", "Lv7需经验|L7Train"},
    {"NeedL8", "Lv8需等级|NeedL8"},
    {"L8Train", "Lv8需经验|L8Train"},
    {"NeedL9", "Lv9需等级|NeedL9"},
    {"L9Train", "Lv9需经验|L9Train"},
    {"NeedL10", "Lv10需等级|NeedL10"},
    {"L10Train", "Lv10需经验|L10Train"},
    {"NeedL11", "Lv11需等级|NeedL11"},
    {"L11Train", "Lv11需经验|L11Train"},
    {"NeedL12", "Lv12需等级|NeedL12"},
    {"L12Train", "Lv12需经验|L12Train"},
    {"NeedL13", "Lv13需等级|NeedL13"},
    {"L13Train", "Lv13需经验|L13Train"},
    {"NeedL14", "Lv14需等级|NeedL14"},
    {"L14Train", "Lv14需经验|L14Train"},
    {"NeedL15", "Lv15需等级|NeedL15"},
    {"L15Train", "Lv15需经验|L15Train"},
    {"MaxTrainLv", "等级上限|MaxTrainLv"},
    {"Buff", "增益|Buff"},
    {"BuffID", "增益ID|BuffID"},
    {"BuffType", "增益类型|BuffType"},
    {"Script", "标签|Script"},
    {"SkillEndScript", "结束标签|SkillEndScript"},
    {"Desc", "本地描述|Desc"},
};
// Two views of one caption table: list keeps the array order for entries, and byName serves
// lookups by exact column name.
struct Table {
    QList<QPair<QString, QString>> list;
    QHash<QString, QString> byName;
};

// N is taken from the array's size, so adding an entry to an array needs no other change. A column
// name listed twice would keep both list rows, while the hash keeps the later caption.
template <size_t N> Table build(const Entry (&entries)[N])
{
    Table t;
    t.list.reserve(int(N));
    for (const Entry &e : entries) {
        const QString col = QString::fromUtf8(e.column);
        const QString cap = QString::fromUtf8(e.caption);
        t.list.append({col, cap});
        t.byName.insert(col, cap);
    }
    return t;
}

// The three tables are function-local statics: each is built on the first call and kept for the
// program's life, so the references returned stay valid.
const Table &table(GameTable which)
{
    // Built once, before any window, and only read afterwards.
    static const Table item = build(kItem);
    static const Table monster = build(kMonster);
    static const Table skill = build(kSkill);
    switch (which) {
    case GameTable::Item: return item;
    case GameTable::Monster: return monster;
    case GameTable::Skill: return skill;
    }
    // Reached only with a value outside the three enumerators; such a value gets the item table.
    return item;
}
}  // namespace

namespace Captions {
const QList<QPair<QString, QString>> &entries(GameTable t)
{
    // The reference points into a static table, so callers may keep it without copying.
    return table(t).list;
}

QString caption(GameTable t, const QString &column)
{
    // value() gives an empty QString for a column without a caption, including a name in another
    // case, such as "name" for the item table.
    return table(t).byName.value(column);
}

void apply(Dataset &view, GameTable t, bool on)
{
    if (!view.isActive())
        return;
    const Table &tab = table(t);
    // Columns are matched by name, not position, so a view may show any subset or order of
    // columns. Example: an item view's "StdMode" column gets the title "物品类型|StdMode". When
    // turning captions on, a column missing from the table keeps its current title.
    for (int c = 0; c < view.columnCount(); ++c) {
        if (on) {
            const auto it = tab.byName.constFind(view.column(c).name);
            if (it != tab.byName.constEnd())
                view.setColumnTitle(c, *it);
        } else {
            // Turning captions off empties every title, including titles that did not come from a
            // caption table.
            view.setColumnTitle(c, QString());
        }
    }
}

void hideClassColumns(Dataset &view, bool hide)
{
    if (!view.isActive())
        return;
    // The columns are taken by position, not by name, and the count is capped by columnCount: a
    // view with only two columns has just those two shown or hidden.
    for (int c = 0; c < 3 && c < view.columnCount(); ++c)
        view.setColumnVisible(c, !hide);
}
}  // namespace Captions
