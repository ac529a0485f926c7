// Server scripts of the sample tree: the double-click trigger script, the
// equipment files of humanoid monsters and the small files the quick-open
// buttons point at.
#include <QDir>

#include <algorithm>
#include <map>

#include "samplemodel.h"

namespace SampleTree::detail {
namespace {

    // Items by kind, built once: a benchmark tree has thousands of trigger sections.
    using KindPools = std::vector<std::vector<const Item *>>;

    // Buckets item pointers by kind index. The vector has one slot per ItemKind below Count, so
    // indexing by any real kind is in range. The pointers point into model.items and stay valid
    // only while that vector is not resized or destroyed.
    KindPools poolsOf(const Model &model)
    {
        KindPools pools(size_t(ItemKind::Count));
        for (const Item &item : model.items)
            pools[size_t(item.kind)].push_back(&item);
        return pools;
    }

    // Returns a random item of the kind, or nullptr when the model has none. The empty test comes
    // first because pick would index element 0 of an empty pool, and an empty pool spends no draw.
    const Item *anyOfKind(const KindPools &pools, ItemKind kind, Random &random)
    {
        const auto &pool = pools[size_t(kind)];
        return pool.empty() ? nullptr : random.pick(pool);
    }

    QString nameOr(const Item *item, const char *fallback)
    {
        return item ? item->name : QString::fromUtf8(fallback);
    }

    // Appends one [@StdModeFunc<number>] section. Its #IF checks a level drawn from 1 to 60, its
    // #ACT grants something, and its #ELSEACT message repeats the same level. A trailing empty
    // string leaves a blank line before the next section.
    void triggerSection(QStringList &out, int number, const Item &item, const Model &model,
                        const KindPools &pools, Random &random)
    {
        const int level = random.range(1, 60);
        out << QStringLiteral("[@StdModeFunc%1]").arg(number) << QStringLiteral("{")
            << QStringLiteral("#IF") << QStringLiteral("CHECKLEVEL %1").arg(level)
            << QStringLiteral("#ACT");
        // StdMode 31 items always give six of a random normal potion. Other items flip a coin
        // between 1 to 5 of any model item and experience.
        if (item.stdMode == 31) {
            const Item *potion = anyOfKind(pools, ItemKind::PotionNormal, random);
            out << QStringLiteral("GIVE %1 6").arg(nameOr(potion, "金创药(小量)"));
        } else if (random.chance(50)) {
            out << QStringLiteral("GIVE %1 %2")
                       .arg(nameOr(
                           &model.items[size_t(random.range(0, int(model.items.size()) - 1))],
                           "金创药(小量)"))
                       .arg(random.range(1, 5));
        } else {
            // Steps of 1000: a draw of 37 gives CHANGEEXP + 37000, and the range is 1000 to
            // 100000.
            out << QStringLiteral("CHANGEEXP + %1").arg(random.range(1, 100) * 1000);
        }
        // Only StdMode 2 items are taken after use, and not when Reserved is 255. StdMode 31 items
        // get no TAKE line.
        if (item.stdMode == 2 && item.reserved != 255)
            out << QStringLiteral("TAKE %1 1").arg(item.name);
        out << QString::fromUtf8("SENDMSG 6 \"你使用了%1\"").arg(item.name)
            << QStringLiteral("#ELSEACT")
            << QString::fromUtf8("SENDMSG 6 \"等级不足%1级，无法使用\"").arg(level)
            << QStringLiteral("}") << QString();
    }

    // Writes a fixed login section, then one section per trigger number in ascending order, then a
    // death section, all into QFunction-0.txt as GBK.
    void writeTriggerScript(const QString &root, const Model &model, const KindPools &pools,
                            Random &random)
    {
        std::map<int, const Item *> byNumber;  // ordered, first item of a number wins
        for (const Item &item : model.items) {
            const int number = item.trigger();
            // Two items with Reserved 1 and AniCount 3 at StdMode 2 both map to 1 * 256 + 3 = 259,
            // and only the earlier one in model.items gets the section.
            if (number >= 0 && !byNumber.count(number))
                byNumber.emplace(number, &item);
        }
        QStringList lines;
        lines << QString::fromUtf8(";物品双击触发脚本，StdModeFunc号 = Reserved * 256 + AniCount")
              << QStringLiteral("[@Login]") << QStringLiteral("{") << QStringLiteral("#ACT")
              << QString::fromUtf8("SENDMSG 6 \"欢迎来到%1\"").arg(model.gameName)
              << QStringLiteral("}") << QString();
        int written = 0;
        // Each of the first three numbers is written. chance is evaluated only once written
        // reaches 3, so no draw is spent before then, and skipped numbers do not raise the count.
        for (const auto &[number, item] : byNumber) {
            // Some triggers have no script yet: the editor then starts from an empty section.
            if (written >= 3 && random.chance(10))
                continue;
            triggerSection(lines, number, *item, model, pools, random);
            ++written;
        }
        lines << QStringLiteral("[@PlayDie]") << QStringLiteral("{") << QStringLiteral("#ACT")
              << QString::fromUtf8("SENDMSG 6 \"你死亡了\"") << QStringLiteral("}");
        writeLines(underRoot(root, QStringLiteral("Mir200\\Envir\\Market_Def\\QFunction-0.txt")),
                   lines, Encoding::Gbk);
    }

    // Writes MonUseItems files for distinct humanoid names in model order. Each file gets a job,
    // the skill list for that job and one random item per equipment slot.
    void writeHumanoidFiles(const QString &root, const Model &model, const KindPools &pools,
                            Random &random)
    {
        // Indexed 0–13 as USEITEMS0 to USEITEMS13. Bracelet and Ring appear twice for the left and
        // right slots, and each slot draws on its own, so both hands can get the same item.
        static const std::pair<ItemKind, const char *> equipmentSlots[14] = {
            {ItemKind::Clothes, "衣服"},    {ItemKind::Weapon, "武器"},
            {ItemKind::Medal, "照明物"},    {ItemKind::Necklace, "项链"},
            {ItemKind::Helmet, "头盔"},     {ItemKind::Bracelet, "左手镯"},
            {ItemKind::Bracelet, "右手镯"}, {ItemKind::Ring, "左戒指"},
            {ItemKind::Ring, "右戒指"},     {ItemKind::Charm, "物品"},
            {ItemKind::Belt, "腰带"},       {ItemKind::Boots, "鞋子"},
            {ItemKind::Gem, "宝石"},        {ItemKind::Hat, "斗笠"},
        };
        // Indexed by the job drawn from 0 to 2, so the USESKILL line always matches the JOB line
        // written above it.
        static const char *const skillsByJob[3] = {
            "基本剑术,攻杀剑术,刺杀剑术,半月弯刀,烈火剑法",
            "火球术,雷电术,地狱火,冰咆哮,魔法盾",
            "治愈术,灵魂火符,施毒术,召唤骷髅,隐身术",
        };
        QStringList humanoids;
        for (const Monster &monster : model.monsters)
            if (monster.humanoid() && !humanoids.contains(monster.name))
                humanoids << monster.name;
        // A couple of files, and always one humanoid without, so creating one can be tried.
        const qsizetype files = std::min<qsizetype>(2, humanoids.size() - 1);
        // files is min(2, count − 1). Five humanoid names give 2 files and one name gives 0. With
        // none it is −1, and done.size() >= files then skips every monster.
        QStringList done;
        for (const Monster &monster : model.monsters) {
            // done keeps a name that appears twice in model.monsters from getting a second file,
            // and stops the loop once files names are done.
            if (!monster.humanoid() || done.contains(monster.name) || done.size() >= files)
                continue;
            done << monster.name;
            const int job = random.range(0, 2);
            QStringList lines;
            lines << QStringLiteral("[INFO]") << QString::fromUtf8(";是不是掉装备,1=掉,0=不掉")
                  << QStringLiteral("DROPUSEITEM=%1").arg(random.range(0, 1))
                  << QStringLiteral("Butch=0") << QStringLiteral("BodyLeathery=200")
                  << QString::fromUtf8(";职业") << QStringLiteral("JOB=%1").arg(job)
                  << QString::fromUtf8(";性别")
                  << QStringLiteral("GENDER=%1").arg(random.range(0, 1))
                  << QString::fromUtf8(";头发") << QStringLiteral("HAIR=%1").arg(random.range(1, 9))
                  << QString::fromUtf8(";使用魔法")
                  << QStringLiteral("USESKILL=") + QString::fromUtf8(skillsByJob[job])
                  << QStringLiteral("DropUseItemRate=%1").arg(random.range(1, 10) * 100)
                  << QStringLiteral("UseAllSkillByJob=0") << QString()
                  << QStringLiteral("[USEITEMS]");
            for (int slot = 0; slot < 14; ++slot) {
                const Item *item = anyOfKind(pools, equipmentSlots[slot].first, random);
                // An empty kind pool leaves the slot as a bare USEITEMSn= with no item.
                lines << QStringLiteral(";") + QString::fromUtf8(equipmentSlots[slot].second)
                      << QStringLiteral("USEITEMS%1=").arg(slot) + (item ? item->name : QString());
            }
            // safeFileName keeps the monster name from leaving the MonUseItems folder. finalBreak
            // is false, so no CR LF follows the last USEITEMS line.
            writeLines(underRoot(root, QStringLiteral("Mir200\\Envir\\MonUseItems\\") +
                                           safeFileName(monster.name) + QStringLiteral(".txt")),
                       lines, Encoding::Gbk, false);
        }
        // Creates the folder even when no file was written above, so it is present in every tree.
        QDir().mkpath(underRoot(root, QStringLiteral("Mir200\\Envir\\MonUseItems")));
    }

    // Declared ahead because writeQuickOpenTargets calls it before its definition.
    void writeSmallScripts(const QString &root, const Model &model);

    // Writes the map list, the spawn list, a map-event script and !Setup.txt, then the remaining
    // small files through writeSmallScripts.
    void writeQuickOpenTargets(const QString &root, const Model &model, Random &random)
    {
        static const char *const maps[] = {"比奇省",   "盟重省",   "沃玛森林",
                                           "祖玛寺庙", "赤月峡谷", "沙巴克"};
        QStringList mapInfo;
        mapInfo << QString::fromUtf8(";地图编号 地图名称");
        // Six maps numbered 0–5, the same range the spawn lines below draw their map column from.
        for (int m = 0; m < 6; ++m)
            mapInfo << QStringLiteral("[%1 %2 0]").arg(m).arg(QString::fromUtf8(maps[m]));
        writeLines(underRoot(root, QStringLiteral("Mir200\\Envir\\MapInfo.txt")), mapInfo,
                   Encoding::Gbk);

        QStringList monGen;
        monGen << QString::fromUtf8(";地图 X Y 怪物 范围 数量 分钟");
        int spawns = 0;
        for (const Monster &monster : model.monsters) {
            // Names containing a backslash are skipped and do not count, so the list holds the
            // first 60 other monsters in model order. Draws are spent only on lines that are
            // written.
            if (spawns >= 60 || monster.name.contains(QLatin1Char('\\')))
                continue;
            // Column order follows the header line: map, X, Y, monster, range, count, minutes.
            monGen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                          .arg(random.range(0, 5))
                          .arg(random.range(50, 600))
                          .arg(random.range(50, 600))
                          .arg(monster.name)
                          .arg(random.range(10, 200))
                          .arg(random.range(1, 40))
                          .arg(random.range(1, 60));
            ++spawns;
        }
        writeLines(underRoot(root, QStringLiteral("Mir200\\Envir\\MonGen.txt")), monGen,
                   Encoding::Gbk);

        writeLines(underRoot(root, QStringLiteral("Mir200\\Envir\\Market_Def\\QMapEvent-0.txt")),
                   {QString::fromUtf8(";地图事件触发"), QStringLiteral("[@OnEnterMap]"),
                    QStringLiteral("{"), QStringLiteral("#ACT"),
                    QString::fromUtf8("SENDMSG 6 \"你进入了新的地图\""), QStringLiteral("}")},
                   Encoding::Gbk);
        // ServerName comes from model.gameName, the same name the login message of the trigger
        // script uses.
        writeLines(underRoot(root, QStringLiteral("Mir200\\!Setup.txt")),
                   {QStringLiteral("[Server]"), QStringLiteral("ServerName=") + model.gameName,
                    QStringLiteral("DBName=HeroDB"), QStringLiteral("MaxUser=1000")},
                   Encoding::Gbk);
        writeSmallScripts(root, model);
    }

    // One short file for each of the remaining quick-open buttons, and their folders.
    void writeSmallScripts(const QString &root, const Model &model)
    {
        // Texts use plain \n breaks. They are split below, and writeLines rejoins them with CR LF.
        const struct {
            const char *relative;
            const char *text;
        } files[] = {
            {"Mir200\\Envir\\MapQuest_def\\QManage.txt",
             ";登录脚本\n[@Login]\n#ACT\nSENDMSG 6 \"欢迎来到本服\""},
            {"Mir200\\Envir\\Market_Def\\QChatMission-0.txt",
             ";聊天任务\n[@Main]\n#SAY\n今天没有任务。"},
            {"Mir200\\Envir\\Robot_def\\AutoRunRobot.txt",
             ";自动运行\n#AutoRun NPC RUNONDAY 00:00 @每日清理"},
            {"Mir200\\Envir\\Robot_def\\RobotManage.txt", ";机器人\n每日清理 AutoRunRobot.txt"},
            {"Mir200\\Envir\\Merchant.txt",
             ";脚本名 地图 X Y NPC名 形象\n仓库管理员 0 330 270 仓库管理员 12"},
            {"Mir200\\Envir\\UserCMD.txt", ";命令 编号\n@回城 1\n@组队 2"},
            {"Mir200\\Envir\\BoxItem.txt", ";宝箱 物品 数量\n木质宝箱 金币 100"},
            {"Mir200\\Envir\\Mapquest.txt", ";地图任务\n0 [101] 1 * Q101 *"},
            {"Mir200\\Envir\\adminlist.txt", ";管理员名单\n*管理员甲"},
            {"Mir200\\Envir\\StartPoint.txt", ";出生地图 X Y\n0 330 270"},
            {"Mir200\\Envir\\minimap.txt", ";地图 小地图编号\n0 101"},
            {"Mir200\\Envir\\GameLogItemNameList.txt", ";记录日志的物品\n金币"},
            {"Mir200\\Envir\\ShopItemList.txt", ";商铺物品 价格\n金币 1"},
            {"Mir200\\Envir\\GuildRankNameFilter.txt", ";行会职位过滤字符\n管理员"},
            {"DBServer\\DenyChrOfName.txt", ";禁止使用的角色名\n管理员\nGM"},
            {"Mir200\\String.ini", "[String]\nServerName="},
        };
        for (const auto &f : files) {
            QStringList lines = QString::fromUtf8(f.text).split(QLatin1Char('\n'));
            // Only a last line ending in '=' gets the game name. Among these entries that is
            // String.ini's ServerName=.
            if (lines.back().endsWith(QLatin1Char('=')))
                lines.back() += model.gameName;
            writeLines(underRoot(root, QString::fromUtf8(f.relative)), lines, Encoding::Gbk);
        }
        // These folders hold no files and are created so that they are present in the tree.
        for (const char *folder : {"Mir200\\Envir\\QuestDiary\\Pellmark_游戏功能配置",
                                   "Mir200\\Envir\\QuestDiary\\开区清空文本",
                                   "Mir200\\Envir\\Market_Def\\Pellmark_游戏功能", "Rungate"})
            QDir().mkpath(underRoot(root, QString::fromUtf8(folder)));
    }

}  // namespace

// Builds the kind pools once and passes one Random through three writers in a fixed order. Each
// writer spends draws, so reordering the calls changes every later file for the same seed.
void writeScripts(const QString &root, const Model &model, Random &random)
{
    const KindPools pools = poolsOf(model);
    writeTriggerScript(root, model, pools, random);
    writeHumanoidFiles(root, model, pools, random);
    writeQuickOpenTargets(root, model, random);
}

}  // namespace SampleTree::detail
