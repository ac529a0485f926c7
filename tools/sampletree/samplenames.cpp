/*
 * Turns the word lists into generated names. Each free function draws one or two words with the
 * shared Random and joins them, and NameBook makes the results distinct. A caller takes a base
 * name from a function such as itemBaseName or monsterBaseName and passes it through
 * NameBook::unique or uniqueMonster, which record every name they return so that later calls avoid
 * it. Every draw advances the same Random, so the number and order of calls decide the output for
 * a given seed. Adding a word to a list, or a draw to a function, changes every later name.
 */
#include "samplenames.h"

#include <vector>

namespace SampleTree::detail {
namespace {

    using Words = std::vector<const char *>;

    // Spends one draw through Random::pick and decodes the literal as UTF-8, which is how the
    // lists are written. pick would index element 0 of an empty list, so every list here needs at
    // least one entry.
    QString word(const Words &words, Random &random)
    {
        return QString::fromUtf8(random.pick(words));
    }

    // Weapons are composed: a famous first part and a weapon noun ("屠龙" + "刀").
    const Words weaponHeads = {
        "屠龙", "裁决", "骨玉", "炼狱", "井中月", "凝霜", "修罗", "无极", "血饮", "命运",
        "怒斩", "龙牙", "逍遥", "开天", "镇天",   "玄天", "赤月", "天龙", "霸者", "斩马",
        "青铜", "八荒", "乌木", "海魂", "偃月",   "降魔", "银蛇", "嗜魂", "倚天", "圣战",
    };
    // With 30 heads and 10 tails there are 300 distinct weapon base names before NameBook adds any
    // suffix.
    const Words weaponTails = {"刀", "剑", "权杖", "斧", "扇", "枪", "锤", "戟", "法杖", "神剑"};
    const Words clothesHeads = {"天魔", "圣战", "法神", "天尊", "雷霆",
                                "烈焰", "光芒", "战神", "恶魔", "幽灵"};
    // 10 heads by 8 tails give 80 clothes bases, and the gender suffix added in itemBaseName
    // doubles that.
    const Words clothesTails = {"神甲", "宝甲", "披风", "长袍", "道袍", "羽衣", "战衣", "魔衣"};
    const Words helmets = {"骷髅头盔", "道士头盔", "黑铁头盔", "圣战头盔", "法神头盔", "天尊头盔",
                           "记忆头盔", "青铜头盔", "魔法头盔", "雷霆战盔", "烈焰魔盔", "光芒道盔"};
    const Words hats = {"竹斗笠", "金丝斗笠", "黑纱面巾", "白玉面巾", "雷霆斗笠", "侠客斗笠"};
    const Words medals = {"勋章之灵", "火把",     "蜡烛",    "金牌勋章",
                          "荣誉勋章", "银牌勋章", "铜牌勋章"};
    const Words necklaces = {"魔血项链", "绿色项链", "灯笼项链",     "幽灵项链",
                             "圣战项链", "法神项链", "天尊项链",     "记忆项链",
                             "恶魔铃铛", "白金项链", "黄色水晶项链", "生命项链"};
    const Words bracelets = {"魔血手镯", "死神手套", "骑士手镯",   "龙之手镯",
                             "三眼手镯", "心灵手镯", "思贝儿手镯", "圣战手镯",
                             "法神手镯", "天尊手镯", "幽灵手套",   "记忆手镯"};
    const Words rings = {"力量戒指", "紫碧螺",   "泰坦戒指", "龙之戒指", "红宝石戒指", "魔血戒指",
                         "珊瑚戒指", "骷髅戒指", "圣战戒指", "法神戒指", "天尊戒指",   "防御戒指",
                         "麻痹戒指", "护身戒指", "传送戒指", "复活戒指", "隐身戒指"};
    const Words charms = {"护身符", "灰色药粉", "黄色药粉", "超级护身符", "神圣护身符", "灵魂符"};
    const Words belts = {"紫绸带",   "钢铁腰带", "圣战腰带", "法神腰带",
                         "天尊腰带", "雷霆腰带", "烈焰腰带"};
    const Words boots = {"紫绸靴",   "钢铁靴",   "圣战靴子", "法神靴子",
                         "天尊靴子", "雷霆战靴", "烈焰魔靴"};
    const Words gems = {"红宝石", "蓝宝石", "绿宝石", "紫水晶", "黄水晶", "雷霆宝石", "烈焰宝石"};
    const Words drums = {"虎皮军鼓", "雷鸣军鼓", "金鼓", "战神军鼓"};
    const Words horses = {"赤兔马牌", "追风马牌", "乌骓马牌", "的卢马牌", "绝影马牌"};
    const Words fashions = {"锦绣华服", "龙纹战袍", "霓裳羽衣", "彩云衣", "踏雪寻梅", "凤舞九天"};
    const Words bloodStones = {"气血石", "魔血石", "幻魔石", "神秘气血石"};
    const Words titles = {"天下第一", "武林至尊", "一代宗师", "杀戮者",   "王者之师",
                          "沙城霸主", "富甲一方", "新手上路", "屠魔勇士", "江湖游侠"};
    const Words inlayGrades = {"一级", "二级", "三级", "四级", "五级",
                               "六级", "七级", "八级", "九级", "十级"};
    // 10 grades by 8 kinds give 80 inlay names, each ending in the fixed suffix added in
    // itemBaseName.
    const Words inlayKinds = {"攻击", "魔法", "道术", "防御", "魔防", "生命", "准确", "敏捷"};
    const Words potionsNormal = {"金创药(小量)", "魔法药(小量)", "金创药(中量)",
                                 "魔法药(中量)", "强效金创药",   "强效魔法药",
                                 "疗伤药",       "超级金创药",   "超级魔法药"};
    const Words potionsQuick = {"太阳水", "强效太阳水", "万年雪霜", "鹿血",
                                "鹿茸",   "雪莲",       "回魂丹"};
    const Words foods = {"肉", "鸡肉", "烤鸡翅", "馒头", "米饭", "烤肉", "鹿肉", "粽子"};
    const Words triggers = {"传送石", "回城石",   "元宝礼包", "经验卷轴", "金砖",   "金条",
                            "金盒",   "神秘宝盒", "修复神水", "声望令牌", "转生丹", "洗点卷轴"};
    const Words scrolls = {"地牢逃脱卷", "随机传送卷", "回城卷",     "行会回城卷",
                           "聚灵珠(小)", "聚灵珠(大)", "盟重传送卷", "比奇传送卷"};
    const Words bundles = {"金创药包",     "魔法药包", "太阳水包",
                           "超级金创药包", "疗伤药包", "万年雪霜包"};
    const Words chests = {"青铜宝箱", "白银宝箱", "黄金宝箱", "钻石宝箱", "青铜钥匙",
                          "白银钥匙", "黄金钥匙", "钻石钥匙", "神秘宝箱"};
    const Words miscs = {"金矿", "银矿",     "铁矿",     "铜矿",  "黑铁矿", "技能书页",
                         "羽毛", "祝福油",   "魂珠",     "蛇牙",  "鸡毛",   "鹿角",
                         "虎骨", "毒蛇牙齿", "蝎子尾巴", "骷髅头"};

    // Shared by skill books in itemBaseName and by skillBaseName, so a book can carry exactly the
    // name of a skill.
    const Words skills = {
        "火球术",   "治愈术",     "基本剑术",   "攻杀剑术", "刺杀剑术",   "半月弯刀", "烈火剑法",
        "野蛮冲撞", "雷电术",     "地狱火",     "冰咆哮",   "魔法盾",     "灵魂火符", "召唤骷髅",
        "隐身术",   "群体治愈术", "召唤神兽",   "疾光电影", "爆裂火焰",   "抗拒火环", "诱惑之光",
        "瞬息移动", "火墙",       "寒冰掌",     "灭天火",   "逐日剑法",   "开天斩",   "流星火雨",
        "噬血术",   "狮子吼",     "施毒术",     "困魔咒",   "精神力战法", "圣言术",   "气功波",
        "无极真气", "集体隐身术", "神圣战甲术", "幽灵盾",   "龙影剑法",
    };
    // Used only on the 30% branch of skillBaseName, which gives 8 × 40 = 320 prefixed forms.
    const Words skillPrefixes = {"高级", "强化", "神·", "极·", "狂·", "真·", "元·", "圣·"};

    const Words monsters = {
        "骷髅",     "骷髅战士", "骷髅弓箭手", "骷髅精灵", "僵尸",     "尸王",     "沃玛战士",
        "沃玛卫士", "沃玛教主", "祖玛雕像",   "祖玛卫士", "祖玛教主", "赤月恶魔", "黄泉教主",
        "牛魔王",   "虹魔教主", "触龙神",     "半兽人",   "半兽战士", "半兽勇士", "森林雪人",
        "鸡",       "鹿",       "羊",         "狼",       "钉耙猫",   "多钩猫",   "稻草人",
        "毒蜘蛛",   "巨型蠕虫", "红蛇",       "虎蛇",     "洞蛆",     "蝎子",     "山洞蝙蝠",
        "楔蛾",     "天狼蜘蛛", "黑锷蜘蛛",   "血巨人",   "邪恶钳虫", "魔龙教主", "魔龙刀兵",
        "雪域战将", "火焰沃玛", "暗黑战士",   "月魔蜘蛛", "花吻螳螂", "电僵尸",   "腐蚀人鬼",
        "恶灵僵尸",
    };
    const Words monsterPrefixes = {"变异", "精英", "暗之", "血",   "魔化", "狂暴",
                                   "幽冥", "远古", "冰霜", "烈焰", "地狱", "神秘"};
    const Words humanoidHeads = {"护法", "魔化", "暗影", "血影", "沙城",
                                 "镇魔", "烈焰", "寒冰", "天罡", "玄武"};
    const Words humanoidTails = {"战士", "法师", "道士", "刀客", "剑客", "天师"};

    const Words suitHeads = {"雷霆", "烈焰", "光芒", "圣战", "法神", "天尊", "战神", "魔龙",
                             "龙骨", "虹魔", "祖玛", "赤月", "星王", "王者", "神龙"};
    const Words gameHeads = {"龙城", "热血", "沙城", "盛世", "传世", "王者", "神龙", "天下"};
    const Words gameTails = {"传奇", "霸业", "争霸", "江湖", "风云"};

    // NameBook::unique tries these in this order before it falls back to a number, so the order
    // decides which suffix a second copy gets.
    const Words grades = {"(精)", "(强)", "(神)", "(极)", "[绝世]", "[远古]", "[传说]", "[至尊]"};

    // Returned by castleAndGuardNames in this order, six entries.
    const char *const castleAndGuards[] = {"MainDoor", "城门",     "卫士",
                                           "带刀护卫", "LeftWall", "左城墙"};

}  // namespace

// Takes one draw for single-list kinds and two for Weapon, Clothes and Inlay. For Inlay only the
// grade and kind are drawn, and the suffix is fixed. stdMode matters only for Clothes, where 11
// gives the female suffix and anything else the male one, and for Fashion, where 13 does the same.
// Misc, Count and any value outside the switch fall through to the miscs list.
QString itemBaseName(ItemKind kind, int stdMode, Random &random)
{
    switch (kind) {
    case ItemKind::Weapon: return word(weaponHeads, random) + word(weaponTails, random);
    case ItemKind::Clothes:
        return word(clothesHeads, random) + word(clothesTails, random) +
               QString::fromUtf8(stdMode == 11 ? "(女)" : "(男)");
    case ItemKind::Helmet: return word(helmets, random);
    case ItemKind::Hat: return word(hats, random);
    case ItemKind::Medal: return word(medals, random);
    case ItemKind::Necklace: return word(necklaces, random);
    case ItemKind::Bracelet: return word(bracelets, random);
    case ItemKind::Ring: return word(rings, random);
    case ItemKind::Charm: return word(charms, random);
    case ItemKind::Belt: return word(belts, random);
    case ItemKind::Boots: return word(boots, random);
    case ItemKind::Gem: return word(gems, random);
    case ItemKind::Drum: return word(drums, random);
    case ItemKind::Horse: return word(horses, random);
    case ItemKind::Fashion:
        return word(fashions, random) + QString::fromUtf8(stdMode == 13 ? "(女)" : "(男)");
    case ItemKind::BloodStone: return word(bloodStones, random);
    case ItemKind::Title: return word(titles, random);
    case ItemKind::Inlay:
        return word(inlayGrades, random) + word(inlayKinds, random) + QString::fromUtf8("宝石");
    case ItemKind::PotionNormal: return word(potionsNormal, random);
    case ItemKind::PotionQuick: return word(potionsQuick, random);
    case ItemKind::Food: return word(foods, random);
    case ItemKind::Trigger: return word(triggers, random);
    case ItemKind::Scroll: return word(scrolls, random);
    case ItemKind::Book: return word(skills, random);
    case ItemKind::Bundle: return word(bundles, random);
    case ItemKind::Chest: return word(chests, random);
    case ItemKind::Misc:
    case ItemKind::Count: break;
    }
    return word(miscs, random);
}

QString monsterBaseName(Random &random)
{
    return word(monsters, random);
}
QString monsterPrefix(Random &random)
{
    return word(monsterPrefixes, random);
}

QString humanoidBaseName(Random &random)
{
    return word(humanoidHeads, random) + word(humanoidTails, random);
}

// chance(70) spends one draw: values 0–69 of range(0, 99) give a plain classic name, and 70–99
// spend two more draws on a prefix and a skill.
QString skillBaseName(Random &random)
{
    // Mostly the plain classics; later ones get a stronger form.
    if (random.chance(70))
        return word(skills, random);
    return word(skillPrefixes, random) + word(skills, random);
}

QString suitBaseName(Random &random)
{
    return word(suitHeads, random) + QString::fromUtf8("套装");
}

QString gameName(Random &random)
{
    return word(gameHeads, random) + word(gameTails, random);
}

// Builds a fresh list on each call, so callers may change it.
QStringList castleAndGuardNames()
{
    QStringList names;
    for (const char *name : castleAndGuards)
        names << QString::fromUtf8(name);
    return names;
}

// Only Weapon spends a draw, on a bonus from 1 to 9. The other kinds named here return fixed text,
// and every other kind returns an empty QString.
QString itemDescription(ItemKind kind, Random &random)
{
    switch (kind) {
    case ItemKind::Weapon:
        return QString::fromUtf8("传说中的神兵，攻击+%1").arg(random.range(1, 9));
    case ItemKind::PotionNormal:
    case ItemKind::PotionQuick: return QString::fromUtf8("恢复生命和魔法");
    case ItemKind::Trigger:
    case ItemKind::Bundle: return QString::fromUtf8("双击使用");
    case ItemKind::Book: return QString::fromUtf8("学习技能的书籍");
    case ItemKind::Title: return QString::fromUtf8("佩戴后显示称号");
    default: break;
    }
    return {};
}

// The index is taken modulo 5, so 7 gives the third entry, Buff.
QString skillTypeName(int index)
{
    static const char *const types[] = {"Attack", "Magic", "Buff", "Summon", "Passive"};
    return QString::fromUtf8(types[index % 5]);
}

// Returns the base itself when it is free. Otherwise it returns the first free base + grade in
// list order, so a second 屠龙刀 becomes 屠龙刀(精). Randomness is used only after all eight grades are
// taken: one random grade is appended and numbering starts at 2, giving for example 屠龙刀(神)2, then
// 屠龙刀(神)3 the next time that stem is drawn. Each returned name is added to m_used.
QString NameBook::unique(const QString &base, Random &random)
{
    if (!m_used.contains(base)) {
        m_used.insert(base);
        return base;
    }
    for (const char *grade : grades) {
        const QString name = base + QString::fromUtf8(grade);
        if (!m_used.contains(name)) {
            m_used.insert(name);
            return name;
        }
    }
    return numbered(base + word(grades, random), 2);
}

// Tries up to four random prefixes, one draw each. Draws may repeat, so fewer than four distinct
// names may be tried. After that it falls back to base + number from 1, such as 骷髅1.
QString NameBook::uniqueMonster(const QString &base, Random &random)
{
    if (!m_used.contains(base)) {
        m_used.insert(base);
        return base;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        const QString name = monsterPrefix(random) + base;
        if (!m_used.contains(name)) {
            m_used.insert(name);
            return name;
        }
    }
    return numbered(base, 1);
}

// m_next starts at 0 for a new stem and is raised to first. The scan then skips names already
// used, including those marked with take(). The counter is left one past the returned number, so
// the next call for the same stem starts there. Example: for stem 骷髅 and first 1, if 骷髅1 is taken
// the call returns 骷髅2 and stores 3.
QString NameBook::numbered(const QString &stem, int first)
{
    // One counter per stem keeps a large table linear instead of rescanning from 1.
    int &n = m_next[stem];
    if (n < first)
        n = first;
    for (;; ++n) {
        const QString name = stem + QString::number(n);
        if (!m_used.contains(name)) {
            m_used.insert(name);
            ++n;
            return name;
        }
    }
}

}  // namespace SampleTree::detail
