// Version discovery, the drive list, the quick-open paths, the drop-name rule
// and what a click does, without a window.
#include "drives.h"
#include "dropname.h"
#include "errors.h"
#include "fixture.h"
#include "shell.h"
#include "targets.h"
#include "textfile.h"
#include "versions.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTest>
#include <algorithm>

using namespace QuickOpen;

namespace {

// The platform's own separator ("\" on Windows, "/" elsewhere); expected paths are built with it
// so the same rows pass on either system.
const QString sep = QDir::separator();

// Text as the server's tools write it: GBK, or UTF-16 with its mark.
QByteArray gbk(const QString &text)
{
    return TextFile::encodeCodePage(text);
}

QByteArray utf16(const QString &text, bool bigEndian)
{
    QStringEncoder enc(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    // QStringEncoder is built without Flag::WriteBom, so the mark is prepended by hand: "A"
    // becomes FF FE 41 00 little-endian and FE FF 00 41 big-endian.
    return QByteArray(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2) + QByteArray(enc.encode(text));
}

QString native(const QString &slashed)
{
    // Turns a '/'-written path into the platform's form, so the targets below can be written once
    // and compared on any system.
    return QDir::toNativeSeparators(slashed);
}

// A file below a test folder whose full path is longer than 260 characters;
// no component is longer than the file system allows (255 bytes).
QString longRelative()
{
    // Each component is at most 80 characters (240 bytes in UTF-8, under 255); the whole relative
    // part is 80+1+80+1+80+1+44 = 287 characters, already past 260 before the test root is added.
    return QString(80, u'长') + "/" + QString(80, u'路') + "/" + QString(80, u'径') + "/" +
           QString(40, u'x') + ".txt";
}

}  // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without it, and QtTest
// runs that slot once per row.
class TestQuickOpenLogic : public QObject {
    Q_OBJECT
private slots:
    void versionIni_data();
    void versionIni();
    void getDirsListsOnlyFoldersDirectlyUnderTheRoot();
    void getDirsRefusesARootItCannotList();
    void configIniInAnyCase_data();
    void configIniInAnyCase();
    void oversizedConfigIniIsSkippedAndNamed();
    void searchRootAndInitialDrive();
    void mountFilter_data();
    void mountFilter();
    void driveOf_data();
    void driveOf();
    void everyButtonPath_data();
    void everyButtonPath();
    void dropName_data();
    void dropName();
    void clickDispatch_data();
    void clickDispatch();
};

// One installation folder per row: its Config.ini bytes, the GameName read
// and whether a search lists it.
void TestQuickOpenLogic::versionIni_data()
{
    // Fed to ReadGameName and GetDirs, which get the folder, not the file.
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("gameName");
    // Across the rows below, a folder is listed only when its GameName has visible text; blank,
    // empty, missing and control-only names all give false.
    QTest::addColumn<bool>("listed");
    QTest::newRow("GBK") << gbk("[GameConf]\r\nGameName=热血传奇\r\n") << "热血传奇" << true;
    QTest::newRow("names in other case")
        << gbk("[gameconf]\r\ngamename=甲区\r\n") << "甲区" << true;
    QTest::newRow("blanks around")
        << gbk("  [ GameConf ]  \r\n  GameName =  乙区  \r\n") << "乙区" << true;
    QTest::newRow("quoted") << gbk("[GameConf]\r\nGameName=\"丙 区\"\r\n") << "丙 区" << true;
    QTest::newRow("UTF-16 LE") << utf16("[GameConf]\r\nGameName=丁区\r\n", false) << "丁区" << true;
    QTest::newRow("UTF-16 BE") << utf16("[GameConf]\r\nGameName=戊区\r\n", true) << "戊区" << true;
    // LF line ends, a GameName in an earlier section that must be passed over, and a last line
    // with no line end at all.
    QTest::newRow("LF only") << gbk("[Other]\nGameName=x\n[GameConf]\nGameName=己区") << "己区"
                             << true;
    QTest::newRow("blank value") << gbk("[GameConf]\r\nGameName=   \r\n") << "" << false;
    QTest::newRow("empty value") << gbk("[GameConf]\r\nGameName=\r\n") << "" << false;
    // Raw bytes, not gbk(): the name is returned exactly as written, yet the folder is still not
    // listed, so listing asks more of the name than reading it does.
    QTest::newRow("control characters only")
        << QByteArray("[GameConf]\r\nGameName=\"\x01\x02\"\r\n") << "\x01\x02" << false;
    QTest::newRow("missing section") << gbk("[Server]\r\nGameName=庚区\r\n") << "" << false;
    QTest::newRow("missing key") << gbk("[GameConf]\r\nServerName=辛区\r\n") << "" << false;
    // GameName exists only under [Server]; the GameConf section must end where the next header
    // starts.
    QTest::newRow("key of another section")
        << gbk("[GameConf]\r\nDBName=HeroDB\r\n[Server]\r\nGameName=壬区\r\n") << "" << false;
    QTest::newRow("commented out") << gbk("[GameConf]\r\n;GameName=癸区\r\n") << "" << false;
    // A zero-byte Config.ini still counts as a file: it gives an empty name and no listing rather
    // than an error.
    QTest::newRow("empty file") << QByteArray() << "" << false;
}

void TestQuickOpenLogic::versionIni()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, gameName);
    QFETCH(bool, listed);
    ServerTree drive = ServerTree::empty();
    drive.writeFile(QStringLiteral("Mirserver/Config.ini"), config);
    // The version folder with its trailing separator, the form GetDirs is expected to append.
    const QString version = drive.root() + sep + QStringLiteral("Mirserver") + sep;

    QCOMPARE(ReadGameName(version), gameName);
    QStringList found;
    GetDirs(drive.root() + sep, found);
    // Every row has exactly one candidate folder, so the result is that folder or nothing.
    QCOMPARE(found, listed ? QStringList {version} : QStringList {});
}

void TestQuickOpenLogic::getDirsListsOnlyFoldersDirectlyUnderTheRoot()
{
    ServerTree drive = ServerTree::empty();
    const QByteArray named = gbk("[GameConf]\r\nGameName=测试区\r\n");
    drive.writeFile(QStringLiteral("b-server/Config.ini"), named);
    drive.writeFile(QStringLiteral("A-server/Config.ini"), named);
    drive.writeFile(QStringLiteral("Servers/Nested/Config.ini"), named);  // two levels deep
    drive.writeFile(QStringLiteral("Config.ini"), named);  // the root's own
    drive.writeFile(QStringLiteral("Config.ini.txt"), named);  // a file, not a folder
    drive.writeFile(QStringLiteral("Empty/readme.txt"), "no config here");
    // A folder with the Config.ini name must not count; only a file of that name makes its parent
    // a version folder.
    QVERIFY(
        QDir().mkpath(drive.path(QStringLiteral("Odd/Config.ini"))));  // a folder named Config.ini

    const QString root = drive.root() + sep;
    // Seeded with an entry so the check shows GetDirs appends to the list instead of clearing it.
    QStringList found {QStringLiteral("kept")};
    GetDirs(root, found);
    // b-server is written first yet comes second, so the order expected here does not follow
    // creation order.
    QCOMPARE(found, (QStringList {QStringLiteral("kept"), root + "A-server" + sep,
                                  root + "b-server" + sep}));

    // A root given without its trailing separator names the same folders.
    QStringList again;
    GetDirs(drive.root(), again);
    // mid(1) drops the seeded "kept"; the folders must come out identical, trailing separators
    // included.
    QCOMPARE(again, found.mid(1));
}

void TestQuickOpenLogic::getDirsRefusesARootItCannotList()
{
    ServerTree drive = ServerTree::empty();
    drive.writeFile(QStringLiteral("plain.txt"), "x");
    for (const QString &root : {drive.root() + sep + "missing" + sep, drive.path("plain.txt"),
                                QStringLiteral(":") + sep, QString()}) {
        QStringList found;
        try {
            GetDirs(root, found);
            QFAIL(qPrintable("no error for " + root));
        } catch (const AppError &e) {
            // The box text is the root in native form, CRLF, then the fixed reason; for the empty
            // root it begins with the CRLF.
            QCOMPARE(e.text(), native(root) + "\r\n磁盘目录无法读取，搜索失败！");
        }
        // The failure must leave the caller's list untouched, with nothing added before the throw.
        QVERIFY(found.isEmpty());
    }
}

// Servers copied from Windows carry the file name in whatever case their
// tools wrote it; the search and the labels find it all the same.
void TestQuickOpenLogic::configIniInAnyCase_data()
{
    QTest::addColumn<QStringList>("files");  // files written into the folder
    QTest::addColumn<QString>("found");  // the one read, empty for none
    QTest::newRow("exact") << QStringList {"Config.ini"} << "Config.ini";
    QTest::newRow("lower") << QStringList {"config.ini"} << "config.ini";
    QTest::newRow("upper") << QStringList {"CONFIG.INI"} << "CONFIG.INI";
    QTest::newRow("mixed") << QStringList {"cOnFiG.InI"} << "cOnFiG.InI";
    // With both spellings present, the exact one is the one read.
    QTest::newRow("exact spelling first")
        << QStringList {"CONFIG.INI", "Config.ini"} << "Config.ini";
    QTest::newRow("other name") << QStringList {"Config.ini.bak", "MyConfig.ini"} << "";
}

void TestQuickOpenLogic::configIniInAnyCase()
{
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    ServerTree drive = ServerTree::empty();
    for (const QString &f : files) {
        // Only the file expected to be read names the game; any other one must not be.
        const QString name = f == found ? QStringLiteral("甲区") : QStringLiteral("乙区");
        // Section and key are written in capitals, so matching the names inside the file must
        // ignore case as well.
        drive.writeFile("Mirserver/" + f, gbk("[GAMECONF]\r\nGAMENAME=" + name + "\r\n"));
    }
    const QString version = drive.root() + sep + QStringLiteral("Mirserver") + sep;
    // The path returned keeps the file name's case as found on disk, joined straight onto the
    // version folder.
    QCOMPARE(FindConfigIni(version), found.isEmpty() ? QString() : version + found);
    QCOMPARE(ReadGameName(version), found.isEmpty() ? QString() : QStringLiteral("甲区"));
    QStringList listed;
    GetDirs(drive.root() + sep, listed);
    QCOMPARE(listed, found.isEmpty() ? QStringList {} : QStringList {version});
}

// A search over a drive must not read a huge file whole (a sparse file of
// gigabytes would exhaust memory): a Config.ini over the limit is passed over
// and named, one at the limit is still read.
void TestQuickOpenLogic::oversizedConfigIniIsSkippedAndNamed()
{
    ServerTree drive = ServerTree::empty();
    // The trailing ";" opens a comment line, so the zero bytes that resize adds form that comment
    // and the name stays readable at the limit.
    const QByteArray head = gbk("[GameConf]\r\nGameName=大区\r\n;");
    // Sizes are the limit itself, one byte over, and 64 times over; only the first may be read.
    for (const auto &[folder, size] : {std::pair {QStringLiteral("AtLimit"), kIniSizeLimit},
                                       std::pair {QStringLiteral("OverLimit"), kIniSizeLimit + 1},
                                       std::pair {QStringLiteral("Sparse"), kIniSizeLimit * 64}}) {
        drive.writeFile(folder + "/Config.ini", head);
        QFile f(drive.path(folder + "/Config.ini"));
        QVERIFY(f.resize(size));  // the rest is a comment line of zero bytes
    }
    const QString root = drive.root() + sep;
    QStringList listed;
    QStringList tooLarge;
    // The third argument collects the full paths of files skipped for size; the plain list still
    // gets only the readable folder.
    GetDirs(root, listed, &tooLarge);
    QCOMPARE(listed, QStringList {root + "AtLimit" + sep});
    // Oversized entries name the Config.ini file itself, not its folder as the found list does.
    QCOMPARE(tooLarge, (QStringList {root + "OverLimit" + sep + "Config.ini",
                                     root + "Sparse" + sep + "Config.ini"}));
    // The folder is given without a trailing separator, so ReadGameName must supply one itself.
    QCOMPARE(ReadGameName(root + "AtLimit"), QStringLiteral("大区"));
    QCOMPARE(ReadGameName(root + "OverLimit"), QString());
    // The limit also holds for a direct key read, here with a '/'-written path.
    QCOMPARE(ReadIniString(root + "Sparse/Config.ini", "GameConf", "GameName"), QString());
}

void TestQuickOpenLogic::searchRootAndInitialDrive()
{
    // A letter gains ":" and a separator, "/" is left alone, other paths gain a separator, and an
    // empty letter still yields ":" plus separator.
    QCOMPARE(searchRoot("D"), "D:" + sep);
    QCOMPARE(searchRoot("/"), QStringLiteral("/"));
    QCOMPARE(searchRoot("/home"), "/home" + sep);
    QCOMPARE(searchRoot(QString()), ":" + sep);
    // The second drive is chosen while there are 1 to 24; a single drive leaves nothing chosen.
    const QList<QPair<int, int>> cases = {{0, 0}, {1, 1}, {2, 1}, {24, 1}, {25, 0}, {26, 0}};
    for (const auto &[count, index] : cases)
        QCOMPARE(initialDriveIndex(count), index);
}

void TestQuickOpenLogic::mountFilter_data()
{
    QTest::addColumn<QList<MountPoint>>("mounts");
    QTest::addColumn<QStringList>("roots");
    // Kept are "/", /home, removable and network mounts; dropped are kernel and memory file
    // systems, /boot and /boot/efi, snap and loop images, the entry whose last field is false, and
    // the gvfs mount. /boot/efi and the U盘 are both vfat, so type alone does not decide.
    const QList<MountPoint> desktop = {
        {"/proc", "proc", "proc", true},
        {"/sys", "sysfs", "sysfs", true},
        {"/dev", "devtmpfs", "udev", true},
        {"/dev/shm", "tmpfs", "tmpfs", true},
        {"/run", "tmpfs", "tmpfs", true},
        {"/run/user/1000", "tmpfs", "tmpfs", true},
        {"/home", "ext4", "/dev/nvme0n1p3", true},
        {"/", "ext4", "/dev/nvme0n1p2", true},
        {"/boot/efi", "vfat", "/dev/nvme0n1p1", true},
        {"/boot", "ext4", "/dev/nvme0n1p4", true},
        {"/tmp", "tmpfs", "tmpfs", true},
        {"/snap/core22/1033", "squashfs", "/dev/loop3", true},
        {"/sys/fs/cgroup", "cgroup2", "cgroup2", true},
        {"/media/op/U盘", "vfat", "/dev/sdb1", true},
        {"/run/media/op/Data", "ntfs3", "/dev/sdc1", true},
        {"/mnt/nas", "nfs4", "nas:/export/games", true},
        {"/mnt/share", "cifs", "//fileserver/games", true},
        {"/mnt/remote", "fuse.sshfs", "op@host:", true},
        {"/mnt/image", "ext4", "/dev/loop7", true},
        {"/mnt/offline", "nfs", "old:/export", false},
        {"/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse", true},
    };
    // Expected in plain string order, not in the order the mounts were listed.
    QTest::newRow("desktop") << desktop
                             << QStringList {
                                    "/",           "/home",      "/media/op/U盘",     "/mnt/nas",
                                    "/mnt/remote", "/mnt/share", "/run/media/op/Data"};
    // An overlay root still counts; the /etc/hosts entry with its last field false does not.
    QTest::newRow("container root on overlay")
        << QList<MountPoint> {{"/", "overlay", "overlay", true},
                              {"/dev/shm", "tmpfs", "shm", true},
                              {"/etc/hosts", "ext4", "/dev/vda", false}}
        << QStringList {"/"};
    // "/data/" and "/data" collapse into a single "/data" without the trailing separator.
    QTest::newRow("repeated and with trailing separator")
        << QList<MountPoint> {{"/data/", "xfs", "/dev/sdb1", true},
                              {"/data", "xfs", "/dev/sdb1", true},
                              {"/", "btrfs", "/dev/sda2", true},
                              {"/srv", "zfs", "/dev/zd0", true}}
        << QStringList {"/", "/data", "/srv"};
    QTest::newRow("nothing searchable")
        << QList<MountPoint> {{"/proc", "proc", "proc", true}} << QStringList {};
}

void TestQuickOpenLogic::mountFilter()
{
    QFETCH(QList<MountPoint>, mounts);
    QFETCH(QStringList, roots);
    QCOMPARE(searchableRoots(mounts), roots);
}

void TestQuickOpenLogic::driveOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("mounts");
    QTest::addColumn<QString>("drive");
    // Pellmark4's folder lies at the root of that drive.
    const QStringList mounts {"/", "/srv", "/srv/games", "/home/"};
    QTest::newRow("drive letter") << "D:\\Mirserver\\" << mounts << "D:";
    QTest::newRow("lower-case letter") << "e:\\Mir\\" << mounts << "e:";
    // A UNC path yields server and share, the first two components after "\\".
    QTest::newRow("network share") << "\\\\nas\\games\\Mir\\" << mounts << "\\\\nas\\games";
    // Both "/srv" and "/srv/games" hold this path; the longer one wins.
    QTest::newRow("deepest mount") << "/srv/games/mir/" << mounts << native("/srv/games");
    QTest::newRow("mount given with separator") << "/home/op/mir/" << mounts << native("/home");
    QTest::newRow("only the root holds it") << "/opt/mir/" << mounts << native("/");
    // Mount matching goes by whole components: "/srvx" is not under "/srv".
    QTest::newRow("a name that merely begins alike") << "/srvx/mir/" << mounts << native("/");
    QTest::newRow("the mount point itself") << "/srv" << mounts << native("/srv");
}

void TestQuickOpenLogic::driveOf()
{
    QFETCH(QString, path);
    QFETCH(QStringList, mounts);
    QFETCH(QString, drive);
    QCOMPARE(QuickOpen::driveOf(path, mounts), drive);
    // Pellmark4 is the last Pellmark target and opens a folder at the drive's root rather than
    // under the version folder.
    const Target &pellmark4 = pellmarkTargets().back();
    QCOMPARE(pellmark4.control, QStringLiteral("Pellmark4"));
    QCOMPARE(pellmark4.caption, QStringLiteral("通区跨服数据"));
    // On "/" the name follows it directly with no doubled separator; otherwise drive, separator
    // and name, e.g. "D:" + sep + "Pellmark_跨服数据".
    const QString expected =
        drive == native("/") ? native("/Pellmark_跨服数据") : drive + sep + "Pellmark_跨服数据";
    QCOMPARE(targetPath(pellmark4, path, mounts), expected);
}

// Every fixed button of the panel with the path it opens under a version
// folder, given once with and once without its trailing separator.
void TestQuickOpenLogic::everyButtonPath_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("under");  // below the version folder, '/' written
    // Pellmark2's path keeps its trailing '/', so the path built for it keeps one too.
    const char *const rows[][3] = {
        {"Dir1", "Market_Def", "Mir200/Envir/Market_Def"},
        {"Dir2", "MapQuest_def", "Mir200/Envir/MapQuest_def"},
        {"Dir3", "MonItems", "Mir200/Envir/MonItems"},
        {"Dir4", "MonUseItems", "Mir200/Envir/MonUseItems"},
        {"Dir5", "Robot_def", "Mir200/Envir/Robot_def"},
        {"Dir6", "QuestDiary", "Mir200/Envir/QuestDiary"},
        {"Button22", "Rungate", "Rungate"},
        {"Pellmark1", "游戏功能NPC", "Mir200/Envir/Market_Def/Pellmark_游戏功能"},
        {"Pellmark2", "游戏功能配置", "Mir200/Envir/QuestDiary/Pellmark_游戏功能配置/"},
        {"Pellmark3", "开区清空文本", "Mir200/Envir/QuestDiary/开区清空文本"},
        {"File1", "QManage", "Mir200/Envir/MapQuest_def/QManage.txt"},
        {"File2", "QMapEvent", "Mir200/Envir/Market_Def/QMapEvent-0.txt"},
        {"File3", "QFunction", "Mir200/Envir/Market_Def/QFunction-0.txt"},
        {"File4", "QChatMission", "Mir200/Envir/Market_Def/QChatMission-0.txt"},
        {"File5", "AutoRunRobot", "Mir200/Envir/Robot_def/AutoRunRobot.txt"},
        {"File6", "RobotManage", "Mir200/Envir/Robot_def/RobotManage.txt"},
        {"File7", "Merchant", "Mir200/Envir/Merchant.txt"},
        {"File8", "MonGen", "Mir200/Envir/MonGen.txt"},
        {"File9", "MapInfo", "Mir200/Envir/MapInfo.txt"},
        {"File10", "UserCMD", "Mir200/Envir/UserCMD.txt"},
        {"File11", "BoxItem", "Mir200/Envir/BoxItem.txt"},
        {"File12", "Mapquest", "Mir200/Envir/Mapquest.txt"},
        {"File13", "管理员名单", "Mir200/Envir/adminlist.txt"},
        {"File14", "出生地图", "Mir200/Envir/StartPoint.txt"},
        {"File15", "Minimap", "Mir200/Envir/minimap.txt"},
        {"File16", "日志物品", "Mir200/Envir/GameLogItemNameList.txt"},
        {"File17", "商铺列表", "Mir200/Envir/ShopItemList.txt"},
        {"File18", "过滤字符", "Mir200/Envir/GuildRankNameFilter.txt"},
        {"File19", "禁取名字", "DBServer/DenyChrOfName.txt"},
        {"File20", "!Setup", "Mir200/!Setup.txt"},
        {"File21", "String", "Mir200/String.ini"},
    };
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1])
                              << QString::fromUtf8(row[2]);
}

void TestQuickOpenLogic::everyButtonPath()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);
    QFETCH(QString, under);
    QList<Target> all = dirTargets() + pellmarkTargets() + fileTargets();
    // 31 rows above (6 Dir, Button22, Pellmark1 to 3, 21 File) plus Pellmark4, checked in driveOf,
    // make 32.
    QCOMPARE(all.size(), 32);
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const Target &t) { return t.control == control; });
    QVERIFY(it != all.end());
    QCOMPARE(it->caption, caption);
    // A target's kind follows its control name: File controls open files, all others folders.
    QCOMPARE(it->kind, control.startsWith("File") ? TargetKind::File : TargetKind::Folder);
    for (const QString &mirPath :
         QStringList {"D:\\Mirserver\\", "D:\\Mirserver", "D:/Mirserver/"}) {
        // "D:\Mirserver\" has 13 characters, so left(12) drops the trailing separator;
        // "D:/Mirserver/" keeps its forward slash, so the version part is kept as given and only
        // the part below it is made native.
        const QString expected = mirPath.left(12) + sep + native(under);
        QCOMPARE(targetPath(*it, mirPath, {}), expected);
    }
    for (const QString &mirPath : QStringList {"/srv/mir/", "/srv/mir"})
        QCOMPARE(targetPath(*it, mirPath, {}), native("/srv/mir/" + under));
}

void TestQuickOpenLogic::dropName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("name");
    // Every ".txt" is cut from the name: "a.txt.txt" leaves "a", and "x.txt.old.txt" leaves
    // "x.old".
    QTest::newRow("doubled extension") << "/home/op/a.txt.txt"
                                       << ".txt"
                                       << "a";
    QTest::newRow("extension inside the name too") << "/x/x.txt.old.txt"
                                                   << ".txt"
                                                   << "x.old";
    QTest::newRow("folder without dot") << "D:\\Mirserver\\Mir200"
                                        << ""
                                        << "Mir200";
    QTest::newRow("folder with trailing separator") << "/srv/mir/Mir200/"
                                                    << ""
                                                    << "Mir200";
    QTest::newRow("program in capitals") << "C:\\Tools\\GameCenter.EXE"
                                         << ".EXE"
                                         << "GameCenter";
    // Only the exact-case ".EXE" is cut, so the lower-case ".exe" stays in the name.
    QTest::newRow("case is exact") << "/x/Tool.exe.EXE"
                                   << ".EXE"
                                   << "Tool.exe";
    QTest::newRow("no extension") << "/usr/local/bin/mirtool"
                                  << ""
                                  << "mirtool";
    // The dot in "v1.2" belongs to a folder, so the file name has no extension.
    QTest::newRow("dot in a folder, not the name") << "/x/v1.2/notes"
                                                   << ""
                                                   << "notes";
    // A drive root has neither extension nor name.
    QTest::newRow("drive root") << "D:\\"
                                << ""
                                << "";
}

void TestQuickOpenLogic::dropName()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(QString, name);
    QCOMPARE(ExtractFileExt(path), extension);
    QCOMPARE(DropFilesName(path), name);
}

// A small tree of targets; each row clicks one as a folder button, a file
// button or a drop button and names the shell call or the box it gives.
void TestQuickOpenLogic::clickDispatch_data()
{
    QTest::addColumn<QString>("button");  // folder, file, drop
    QTest::addColumn<QString>("target");  // below the tree; "" for no target at all
    QTest::addColumn<QString>("verb");  // the shell call, or "" for none
    QTest::addColumn<QString>("reason");  // the box's second line, or "" for none
    const QString noFolder = QStringLiteral("目录不存在，打开失败！");
    const QString noFile = QStringLiteral("文件不存在，打开失败！");
    QTest::newRow("folder button, folder") << "folder"
                                           << "Mir200"
                                           << "explore"
                                           << "";
    QTest::newRow("folder button, missing") << "folder"
                                            << "Rungate"
                                            << "" << noFolder;
    QTest::newRow("folder button, a file there") << "folder"
                                                 << "notes.txt"
                                                 << "" << noFolder;
    QTest::newRow("file button, file") << "file"
                                       << "notes.txt"
                                       << "editor"
                                       << "";
    // Mir200 exists in the tree (it holds Envir/x.txt) but has no !Setup.txt.
    QTest::newRow("file button, missing") << "file"
                                          << "Mir200/!Setup.txt"
                                          << "" << noFile;
    QTest::newRow("file button, a folder there") << "file"
                                                 << "Mir200"
                                                 << "" << noFile;
    QTest::newRow("drop, folder") << "drop"
                                  << "Mir200"
                                  << "explore"
                                  << "";
    // v1.2 is an empty folder; despite the dot it is explored, so what lies on disk decides, not
    // the name.
    QTest::newRow("drop, folder with a dot") << "drop"
                                             << "v1.2"
                                             << "explore"
                                             << "";
    QTest::newRow("drop, text file") << "drop"
                                     << "notes.txt"
                                     << "editor"
                                     << "";
    // Programs and help files open with "open", text files with "editor", folders with "explore".
    QTest::newRow("drop, program") << "drop"
                                   << "GameCenter.EXE"
                                   << "open"
                                   << "";
    QTest::newRow("drop, help file") << "drop"
                                     << "manual.Chm"
                                     << "open"
                                     << "";
    // A file with no extension gives neither a shell call nor a box.
    QTest::newRow("drop, file without extension") << "drop"
                                                  << "mirtool"
                                                  << ""
                                                  << "";
    QTest::newRow("drop, file gone") << "drop"
                                     << "gone.txt"
                                     << "" << noFile;
    QTest::newRow("drop, folder gone") << "drop"
                                       << "GoneFolder"
                                       << "" << noFolder;
    // An empty path also gives neither a call nor a box.
    QTest::newRow("drop, no target") << "drop"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("drop, path over 260 characters") << "drop" << longRelative() << "editor"
                                                    << "";
}

void TestQuickOpenLogic::clickDispatch()
{
    QFETCH(QString, button);
    QFETCH(QString, target);
    QFETCH(QString, verb);
    QFETCH(QString, reason);
    ServerTree tree = ServerTree::empty();
    for (const char *file :
         {"notes.txt", "GameCenter.EXE", "manual.Chm", "mirtool", "Mir200/Envir/x.txt"})
        tree.writeFile(QString::fromUtf8(file), "x");
    QVERIFY(QDir().mkpath(tree.path("v1.2")));
    tree.writeFile(longRelative(), "x");

    // An empty target gives an empty path, not the tree root.
    const QString path = target.isEmpty() ? QString() : native(tree.path(target));
    // Guards that the long fixture really passes 260 characters with this temporary root.
    if (target == longRelative())
        QVERIFY(path.size() > 260);
    const Click click = button == "folder" ? folderClick(path)
                        : button == "file" ? fileClick(path)
                                           : dropTargetClick(path);
    // Recording starts only after the Click is built, so the calls checked below are what perform
    // does with it.
    ScopedRecordingShell shell;
    // perform returns the box text, empty when no box is shown.
    const QString box = perform(click);
    if (verb.isEmpty()) {
        QVERIFY(shell.calls.isEmpty());
    } else {
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls.front().verb, verb);
        // The shell gets the path exactly as passed in, native separators included.
        QCOMPARE(shell.calls.front().path, path);
    }
    // A box is the path, CRLF, then the reason; for an empty path that is just CRLF and the
    // reason.
    QCOMPARE(box, reason.isEmpty() ? QString() : path + "\r\n" + reason);
}

// QtTest's main without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestQuickOpenLogic)
#include "test_quickopen_logic.moc"
