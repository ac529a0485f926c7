// The suit list's backups: which files of the backup folder are listed, with
// their time, their number of suits and why one cannot be used; a restore puts
// the backup's bytes in place after backing up the file it replaces, so the
// restore is undone through the same list.
#include "errors.h"
#include "suitbackups.h"
#include "suitfixture.h"

#include <QDir>
#include <QTest>

using namespace SuitTest;

using BackupFiles = QMap<QString, QByteArray>;

namespace {

const QString kBack = QStringLiteral("Mir200/Envir/SuitBack/");
// The stamp of the fixed clock of the rig (a backup made now takes it).
const QString kNow = QStringLiteral("套装备份_2024年03月05日06时07分08秒");

QByteArray suitList(int suits)
{
    QStringList lines = header(suits);
    for (int i = 0; i < suits; ++i)
        lines += section(i, QStringLiteral("套%1").arg(i), items({QStringLiteral("衣%1").arg(i)}),
                         attrs({i + 1}));
    return fileBytes(lines);
}

}  // namespace

class TestSuitBackups : public QObject {
    Q_OBJECT
private slots:
    void listing_data();
    void listing();
    void restoreThenRestoreTheRestore();
    void unusableBackupIsNotRestored_data();
    void unusableBackupIsNotRestored();
    void restoreWithoutASuitFile();
};

void TestSuitBackups::listing_data()
{
    // Files written into SuitBack ("/" at the end: a folder), and the list
    // expected: "name|suits|start of the problem", newest first.
    QTest::addColumn<BackupFiles>("files");
    QTest::addColumn<QStringList>("expected");
    const QString older = QStringLiteral("套装备份_2023年12月31日23时59分59秒");
    QTest::newRow("valid backups, newest first")
        << BackupFiles {{older + ".txt", suitList(1)},
                        {kNow + ".txt", suitList(3)},
                        {kNow + "_2.txt", suitList(2)},
                        {kNow + "_自定义.ini", suitList(4)}}
        << QStringList {kNow + "_自定义.ini|4|", kNow + "_2.txt|2|", kNow + ".txt|3|",
                        older + ".txt|1|"};
    QTest::newRow("unreadable: a folder under a backup's name")
        << BackupFiles {{kNow + ".txt/", {}}} << QStringList {kNow + ".txt|0|无法读取"};
    QTest::newRow("not a suit list")
        << BackupFiles {{kNow + ".txt", gbk("<html>不是套装</html>\r\n")}}
        << QStringList {kNow + ".txt|0|不是套装文件"};
    QTest::newRow("counts the suits a load shows")
        << BackupFiles {{kNow + ".txt",
                         fileBytes(header(1) + section(0, "甲", items({"衣"}), attrs({1})) +
                                   section(1, "乙", items({"甲"}), attrs({1})))},
                        {kNow + "_2.txt",
                         fileBytes(header(2) + section(0, "空", QString(), attrs({1})) +
                                   section(1, "乙", items({"甲"}), attrs({1})))}}
        << QStringList {kNow + "_2.txt|1|", kNow + ".txt|1|"};
    QTest::newRow("an empty file is an empty suit list")
        << BackupFiles {{kNow + ".txt", {}}} << QStringList {kNow + ".txt|0|"};
    QTest::newRow("empty folder") << BackupFiles {} << QStringList {};
    QTest::newRow("save reports and other files are no backups")
        << BackupFiles {{"log/Error_2024年03月05日06时07分08秒.txt", gbk("编号:1\r\n")},
                        {"SuiteItemsList.txt", suitList(1)},
                        {"备份说明.txt", gbk("x\r\n")}}
        << QStringList {};
}

void TestSuitBackups::listing()
{
    QFETCH(BackupFiles, files);
    QFETCH(QStringList, expected);
    Rig rig;
    QVERIFY(QDir().mkpath(rig.tree.path(kBack)));
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key().endsWith(u'/'))
            QVERIFY(QDir().mkpath(rig.tree.path(kBack + it.key())));
        else
            rig.tree.writeFile(kBack + it.key(), it.value());
    }
    const QString folder = SuitBackupFolder(rig.tree.root(), rig.tree.path(rig.rel()));
    QStringList got;
    for (const SuitBackup &b : ListSuitBackups(folder)) {
        got << QStringLiteral("%1|%2|%3").arg(b.name).arg(b.suits).arg(b.problem);
        QVERIFY(b.time.isValid());
        QCOMPARE(b.usable(), b.problem.isEmpty());
    }
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(got[i].startsWith(expected[i]), qPrintable(got[i] + " / " + expected[i]));
    if (!expected.isEmpty() && expected[0].startsWith(kNow + ".txt|"))
        QCOMPARE(ListSuitBackups(folder).value(0).time,
                 QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)));
    // A folder that is not there lists nothing.
    QVERIFY(ListSuitBackups(rig.tree.path("Mir200/Envir/没有")).isEmpty());
}

void TestSuitBackups::restoreThenRestoreTheRestore()
{
    Rig rig;
    const QByteArray current = suitList(2);
    const QByteArray earlier = suitList(5);
    rig.tree.writeFile(rig.rel(), current);
    // Named with the stamp a backup made now takes: the backup of the current
    // file must find a name of its own, not replace this one.
    rig.tree.writeFile(kBack + kNow + ".txt", earlier);
    const QString file = rig.tree.path(rig.rel());
    const QString folder = SuitBackupFolder(rig.tree.root(), file);

    const QString made =
        RestoreSuitBackup(QDir(folder).filePath(kNow + ".txt"), rig.tree.root(), file);
    QCOMPARE(rig.bytes(), earlier);
    QCOMPARE(QFileInfo(made).fileName(), kNow + "_2.txt");
    QCOMPARE(rig.tree.readFile(kBack + kNow + "_2.txt"), current);
    QCOMPARE(rig.tree.readFile(kBack + kNow + ".txt"), earlier);
    const QList<SuitBackup> listed = ListSuitBackups(folder);
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].path, made);  // the newest: the one the restore made
    QCOMPARE(listed[0].suits, 2);

    // The restore undone through the same list.
    RestoreSuitBackup(listed[0].path, rig.tree.root(), file);
    QCOMPARE(rig.bytes(), current);
    QCOMPARE(rig.tree.readFile(kBack + kNow + "_3.txt"), earlier);
}

void TestSuitBackups::unusableBackupIsNotRestored_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a suit list") << false << gbk("随便什么\r\n") << "不是套装文件";
    QTest::newRow("unreadable") << true << QByteArray() << "无法读取";
}

void TestSuitBackups::unusableBackupIsNotRestored()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    Rig rig;
    const QByteArray current = suitList(2);
    rig.tree.writeFile(rig.rel(), current);
    const QString backup = rig.tree.path(kBack + "套装备份_2020年01月01日00时00分00秒.txt");
    if (folder)
        QVERIFY(QDir().mkpath(backup));
    else
        rig.tree.writeFile(kBack + QFileInfo(backup).fileName(), bytes);
    try {
        RestoreSuitBackup(backup, rig.tree.root(), rig.tree.path(rig.rel()));
        QFAIL("an unusable backup must be refused");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(reason) && e.text().endsWith("套装文件未恢复"),
                 qPrintable(e.text()));
    }
    QCOMPARE(rig.bytes(), current);
    // Nothing was backed up either.
    QCOMPARE(ListSuitBackups(SuitBackupFolder(rig.tree.root(), rig.tree.path(rig.rel()))).size(),
             1);
}

void TestSuitBackups::restoreWithoutASuitFile()
{
    Rig rig;
    const QByteArray earlier = suitList(1);
    rig.tree.writeFile(kBack + kNow + ".txt", earlier);
    const QString file = rig.tree.path(rig.rel());
    const QString made =
        RestoreSuitBackup(rig.tree.path(kBack + kNow + ".txt"), rig.tree.root(), file);
    QVERIFY(made.isEmpty());  // there was nothing to keep
    QCOMPARE(rig.bytes(), earlier);
}

QTEST_MAIN(TestSuitBackups)
#include "test_suitbackups.moc"
