/*
 * Holds the quick-open panel's three fixed button tables and turns a button's path into a Click,
 * then into a shell call or the text of an error box. targetPath builds a fixed target's path from
 * MirPath, or from the drive holding MirPath for a DriveFolder. folderClick, fileClick and
 * dropTargetClick test that path on disk and choose an Action without touching the shell. perform
 * then carries the Action out through Shell::instance(), returning box text only for the two
 * missing cases.
 */
#include "targets.h"

#include "drives.h"
#include "dropname.h"
#include "serverpaths.h"
#include "shell.h"

#include <QDir>
#include <QFileInfo>

namespace QuickOpen {

namespace {

    // Builds a Folder target from UTF-8 literals, so Chinese captions and paths survive the
    // conversion to QString.
    Target folder(const char *control, const char *caption, const char *relative)
    {
        return {QString::fromUtf8(control), QString::fromUtf8(caption), QString::fromUtf8(relative),
                TargetKind::Folder};
    }

    Target file(const char *control, const char *caption, const char *relative)
    {
        return {QString::fromUtf8(control), QString::fromUtf8(caption), QString::fromUtf8(relative),
                TargetKind::File};
    }

}  // namespace

// A function-local static list, built once on the first call and returned by reference; its order
// is the order the frame lays the buttons out.
const QList<Target> &dirTargets()
{
    static const QList<Target> targets = {
        folder("Dir1", "Market_Def", "Mir200\\Envir\\Market_Def"),
        folder("Dir2", "MapQuest_def", "Mir200\\Envir\\MapQuest_def"),
        folder("Dir3", "MonItems", "Mir200\\Envir\\MonItems"),
        folder("Dir4", "MonUseItems", "Mir200\\Envir\\MonUseItems"),
        folder("Dir5", "Robot_def", "Mir200\\Envir\\Robot_def"),
        folder("Dir6", "QuestDiary", "Mir200\\Envir\\QuestDiary"),
        folder("Button22", "Rungate", "Rungate"),
    };
    return targets;
}

const QList<Target> &pellmarkTargets()
{
    // The leading backslashes and the trailing one on Pellmark2 make no difference, because join
    // puts exactly one separator between base and relative. Pellmark4 is a DriveFolder, so its
    // base is the drive holding MirPath, not MirPath itself.
    static const QList<Target> targets = {
        folder("Pellmark1", "游戏功能NPC", "\\Mir200\\Envir\\Market_Def\\Pellmark_游戏功能"),
        folder("Pellmark2", "游戏功能配置", "\\Mir200\\Envir\\QuestDiary\\Pellmark_游戏功能配置\\"),
        folder("Pellmark3", "开区清空文本", "\\Mir200\\Envir\\QuestDiary\\开区清空文本"),
        {QStringLiteral("Pellmark4"), QString::fromUtf8("通区跨服数据"),
         QString::fromUtf8("\\Pellmark_跨服数据"), TargetKind::DriveFolder},
    };
    return targets;
}

const QList<Target> &fileTargets()
{
    static const QList<Target> targets = {
        file("File1", "QManage", "Mir200\\Envir\\MapQuest_def\\QManage.txt"),
        file("File2", "QMapEvent", "Mir200\\Envir\\Market_Def\\QMapEvent-0.txt"),
        file("File3", "QFunction", "Mir200\\Envir\\Market_Def\\QFunction-0.txt"),
        file("File4", "QChatMission", "Mir200\\Envir\\Market_Def\\QChatMission-0.txt"),
        file("File5", "AutoRunRobot", "Mir200\\Envir\\Robot_def\\AutoRunRobot.txt"),
        file("File6", "RobotManage", "Mir200\\Envir\\Robot_def\\RobotManage.txt"),
        file("File7", "Merchant", "Mir200\\Envir\\Merchant.txt"),
        file("File8", "MonGen", "Mir200\\Envir\\MonGen.txt"),
        file("File9", "MapInfo", "Mir200\\Envir\\MapInfo.txt"),
        file("File10", "UserCMD", "Mir200\\Envir\\UserCMD.txt"),
        file("File11", "BoxItem", "Mir200\\Envir\\BoxItem.txt"),
        file("File12", "Mapquest", "Mir200\\Envir\\Mapquest.txt"),
        file("File13", "管理员名单", "Mir200\\Envir\\adminlist.txt"),
        file("File14", "出生地图", "Mir200\\Envir\\StartPoint.txt"),
        file("File15", "Minimap", "Mir200\\Envir\\minimap.txt"),
        file("File16", "日志物品", "Mir200\\Envir\\GameLogItemNameList.txt"),
        file("File17", "商铺列表", "Mir200\\Envir\\ShopItemList.txt"),
        file("File18", "过滤字符", "Mir200\\Envir\\GuildRankNameFilter.txt"),
        file("File19", "禁取名字", "DBServer\\DenyChrOfName.txt"),
        file("File20", "!Setup", "Mir200\\!Setup.txt"),
        file("File21", "String", "Mir200\\String.ini"),
    };
    return targets;
}

QString targetPath(const Target &target, const QString &mirPath, const QStringList &mountRoots)
{
    const QString base =
        target.kind == TargetKind::DriveFolder ? driveOf(mirPath, mountRoots) : mirPath;
    return ServerPaths::join(base, target.relative);
}

Click folderClick(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    // The disk test uses the path as given; the native form is only what the shell receives and
    // what the error box shows.
    return {QFileInfo(path).isDir() ? Action::Explore : Action::MissingFolder, native};
}

Click fileClick(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    return {QFileInfo(path).isFile() ? Action::OpenInEditor : Action::MissingFile, native};
}

Click dropTargetClick(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    // An unset drop slot has an empty path and does nothing, and no missing-target box is shown
    // for it.
    if (path.isEmpty())
        return {Action::Nothing, native};
    const QFileInfo info(path);
    if (info.isDir())
        return {Action::Explore, native};
    // Once a folder is ruled out, the extension picks the case. An existing "help.CHM" gives
    // OpenAssociated, a missing "notes.txt" gives MissingFile, and a missing "D:\old" with no
    // extension gives MissingFolder.
    const QString ext = ExtractFileExt(path);
    if (ext.isEmpty())
        return {info.exists() ? Action::Nothing : Action::MissingFolder, native};
    // isFile is also false for an existing item that is not a regular file, so such an item
    // reports the missing-file box.
    if (!info.isFile())
        return {Action::MissingFile, native};
    const bool program = ext.compare(QStringLiteral(".exe"), Qt::CaseInsensitive) == 0 ||
                         ext.compare(QStringLiteral(".chm"), Qt::CaseInsensitive) == 0;
    return {program ? Action::OpenAssociated : Action::OpenInEditor, native};
}

QString perform(const Click &click)
{
    switch (click.action) {
    case Action::Explore: Shell::instance().explore(click.path); return {};
    case Action::OpenInEditor: Shell::instance().openInEditor(click.path); return {};
    case Action::OpenAssociated: Shell::instance().openExternally(click.path); return {};
    // Box text is the native path, CR LF, then the reason, matching the format the header gives
    // for the "打开错误" box.
    case Action::MissingFolder: return click.path + QStringLiteral("\r\n目录不存在，打开失败！");
    case Action::MissingFile: return click.path + QStringLiteral("\r\n文件不存在，打开失败！");
    case Action::Nothing: break;
    }
    return {};
}

}  // namespace QuickOpen
