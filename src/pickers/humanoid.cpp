/*
 * Helpers for a humanoid monster's equipment file. They test the race, build the file path from
 * the server root and the monster name, create the folder, and build and write the template.
 * HumanoidOpener calls them in order: ensureFolder first, then configFile, then writeTemplate only
 * for a missing file. Both folder creation and template writing go through TreeGuard::require
 * before touching the disk.
 */
#include "humanoid.h"

#include "errors.h"
#include "serverpaths.h"
#include "textfile.h"
#include "treeguard.h"

#include <QDir>

namespace Humanoid {

bool isHumanoid(int race)
{
    // Only the race values 60 and 61 count as humanoid; any other value, including 0 from an empty
    // cell, gives false.
    return race == 60 || race == 61;
}

QString configFile(const QString &serverRoot, const QString &monster)
{
    // The monster name passes through safeFileName before ".txt" is appended, so the raw name
    // never becomes the file name itself.
    return ServerPaths::monUseItemsFolder(serverRoot) + ServerPaths::safeFileName(monster) +
           QStringLiteral(".txt");
}

void ensureFolder(const QString &serverRoot)
{
    const QString folder = ServerPaths::monUseItemsFolder(serverRoot);
    // The tree check runs before mkpath, so nothing is created when it throws.
    TreeGuard::require(serverRoot, folder);
    // mkpath also succeeds when the folder already exists, so only a failed creation throws; the
    // message shows the path with native separators.
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(folder)));
}

QStringList templateLines()
{
    // The empty string becomes the blank line between the [INFO] and [USEITEMS] sections; each
    // line starting with ';' stands just before the key it labels.
    return {
        QStringLiteral("[INFO]"),
        QStringLiteral(";是不是掉装备,1=掉,0=不掉"),
        QStringLiteral("DROPUSEITEM=0"),
        QStringLiteral("Butch=0"),
        QStringLiteral("BodyLeathery=200"),
        QStringLiteral(";职业"),
        QStringLiteral("JOB=0"),
        QStringLiteral(";性别"),
        QStringLiteral("GENDER=0"),
        QStringLiteral(";头发"),
        QStringLiteral("HAIR=5"),
        QStringLiteral(";使用魔法"),
        QStringLiteral("USESKILL=基本剑术,攻杀剑术,逐日剑法,刺杀剑术,烈火剑法,开天斩,野蛮冲撞"),
        QStringLiteral("DropUseItemRate=500"),
        QStringLiteral("UseAllSkillByJob=0"),
        QString(),
        QStringLiteral("[USEITEMS]"),
        QStringLiteral(";衣服"),
        QStringLiteral("USEITEMS0=衣服"),
        QStringLiteral(";武器"),
        QStringLiteral("USEITEMS1=武器"),
        QStringLiteral(";照明物"),
        QStringLiteral("USEITEMS2=勋章"),
        QStringLiteral(";项链"),
        QStringLiteral("USEITEMS3=项链"),
        QStringLiteral(";头盔"),
        QStringLiteral("USEITEMS4=头盔"),
        QStringLiteral(";左手镯"),
        QStringLiteral("USEITEMS5=左手镯"),
        QStringLiteral(";右手镯"),
        QStringLiteral("USEITEMS6=右手镯"),
        QStringLiteral(";左戒指"),
        QStringLiteral("USEITEMS7=左戒指"),
        QStringLiteral(";右戒指"),
        QStringLiteral("USEITEMS8=右戒指"),
        QStringLiteral(";物品"),
        QStringLiteral("USEITEMS9=圣心"),
        QStringLiteral(";腰带"),
        QStringLiteral("USEITEMS10=腰带"),
        QStringLiteral(";鞋子"),
        QStringLiteral("USEITEMS11=鞋子"),
        QStringLiteral(";宝石"),
        QStringLiteral("USEITEMS12=宝石"),
        QStringLiteral(";斗笠"),
        QStringLiteral("USEITEMS13=斗笠"),
    };
}

QByteArray templateBytes()
{
    // Joining with CR LF puts breaks only between lines, so the 45 lines give 44 breaks.
    return TextFile::encodeCodePage(templateLines().join(QStringLiteral("\r\n")));
}

void writeTemplate(const QString &file, const QString &serverRoot)
{
    // The check runs before any write, so a file that leads out of the tree is never touched.
    TreeGuard::require(serverRoot, file);
    TextFile::writeCodePageLines(file, templateLines(), false);
}

}  // namespace Humanoid
