// Creating empty drop files, deleting files of no monster, batch add, reports.
#include "changerate.h"
#include "dataset.h"
#include "dropfile.h"
#include "fixture.h"
#include "gamedatabase.h"
#include "maintenance.h"
#include "monstertable.h"
#include "serverpaths.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Registers BatchAddMode with Qt's meta-type system so it can be a test data column.
Q_DECLARE_METATYPE(BatchAddMode)

class TestDropMaintenance : public QObject {
    Q_OBJECT
private slots:
    void createEmptySkipsExcludedBlankAndExisting();
    void createEmptyReportsFailures();
    void controlCharactersInNamesMakeNoFile_data();
    void controlCharactersInNamesMakeNoFile();
    void deleteKeepsMonsterFilesAndIncludedFiles();
    void deleteWithoutFolderDeletesNothing();
    void deleteReadsTheWholeMonsterTableOrRefuses();
    void batchAdd_data();
    void batchAdd();
    void batchAddTwiceDuplicatesTheBlock();
    void batchAddRefusesUnencodableText();
    void memoLines_data();
    void memoLines();
    void reportIsWrittenInTheCodePageOrUtf8();
};

namespace {
// Path of the drop-rate folder relative to the tree root, for the fixture's read and write calls.
const QString kMon = QStringLiteral("Mir200/Envir/MonItems/");

// Lists files only, not subfolders, and sorts the names so comparisons do not depend on directory
// order.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

// A UTF-16 LE byte order mark followed by the string's code units as raw bytes in host order.
QByteArray u16(const QString &s)
{
    return QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}
}  // namespace

void TestDropMaintenance::createEmptySkipsExcludedBlankAndExisting()
{
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "Old.txt", "1/10 x\r\n");
    // Eleven names: two spellings of MainDoor and the two guard names are excluded, two are blank
    // and Old already has a file, which leaves four to create.
    const QStringList names {"Boss", "MainDoor", "maindoor", "卫士", "带刀护卫", "  ",
                             "",     "A\\B",     "C/D",      "Old",  "Maindoor2"};
    const CreateEmptyResult first = CreateEmptyDropFiles(tree.root(), names);
    // Boss, A-B, C-D and Maindoor2 are created, and the skipped names add no report line.
    QCOMPARE(first.created, 4);
    QVERIFY(first.report.isEmpty());
    QCOMPARE(filesIn(tree.monItems()),
             QStringList({"A-B.txt", "Boss.txt", "C-D.txt", "Maindoor2.txt", "Old.txt"}));
    // A new file is empty, the existing file keeps its content, and a second run creates nothing.
    QCOMPARE(tree.readFile(kMon + "Boss.txt"), QByteArray());
    QCOMPARE(tree.readFile(kMon + "Old.txt"), QByteArray("1/10 x\r\n"));
    QCOMPARE(CreateEmptyDropFiles(tree.root(), names).created, 0);
}

void TestDropMaintenance::createEmptyReportsFailures()
{
    ServerTree tree = ServerTree::empty();  // no MonItems folder
    const CreateEmptyResult r = CreateEmptyDropFiles(tree.root(), {"Boss", "卫士"});
    QCOMPARE(r.created, 0);
    // 卫士 is an excluded name and adds no line, so the missing folder gives one failure, for Boss
    // only.
    QCOMPARE(r.report, QStringList({"怪物名字：Boss  创建失败！名字为空或该包含无法创建字符"}));
}

void TestDropMaintenance::controlCharactersInNamesMakeNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // Built with an explicit length of three, because a literal would end at the NUL.
    QTest::newRow("NUL") << QString::fromUtf16(u"A\0B", 3) << "A\\x00B";
    // In reports a control character appears as \x followed by two uppercase hex digits.
    QTest::newRow("TAB") << "A\tB"
                         << "A\\x09B";
    QTest::newRow("line break") << "A\nB"
                                << "A\\x0AB";
    QTest::newRow("DEL") << "A\x7F"
                         << "A\\x7F";
}

void TestDropMaintenance::controlCharactersInNamesMakeNoFile()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    ServerTree tree = ServerTree::empty();
    // The file a name cut at its control character would reach.
    tree.writeFile(kMon + "A", "1/10 a\r\n");
    const QStringList before = filesIn(tree.monItems());

    // The bulk create makes nothing and reports the name in its shown form, and the single-file
    // create returns false.
    const CreateEmptyResult created = CreateEmptyDropFiles(tree.root(), {name});
    QCOMPARE(created.created, 0);
    QCOMPARE(created.report,
             QStringList({"怪物名字：" + shown + "  创建失败！名字为空或该包含无法创建字符"}));
    QVERIFY(!CreateEmptyDropFile(tree.root(), name));

    // Batch overwrite also refuses, with one report line for the name.
    const BatchAddResult added =
        BatchAddDropLines(tree.root(), {"1/5 x"}, {name}, BatchAddMode::Overwrite);
    QCOMPARE(added.successes, 0);
    QCOMPARE(added.report.size(), 1);
    QVERIFY(added.report.first().startsWith("覆盖数据：" + shown + "   失败！！"));

    // Rate adjustment records an error under the shown name and leaves the files alone.
    const AdjustResult adjusted =
        AdjustDropFiles(tree.root(), {name}, RateAdjustment {RateOp::Add, 1});
    QCOMPARE(adjusted.errors, QStringList({shown + ".txt: 怪物名字含有控制字符，未调整"}));

    // No file has appeared, and the file at the cut-off name "A" keeps its bytes.
    QCOMPARE(filesIn(tree.monItems()), before);
    QCOMPARE(tree.readFile(kMon + "A"), QByteArray("1/10 a\r\n"));
}

void TestDropMaintenance::deleteKeepsMonsterFilesAndIncludedFiles()
{
    ServerTree tree = ServerTree::empty();
    // Boss includes Common.txt through a leading backslash, and deep.txt in a subfolder.
    tree.writeFile(kMon + "Boss.txt", "#call [\\Common.txt]\r\n#CALL [sub\\deep.txt]\r\n");
    tree.writeFile(kMon + "A-B.txt", "1/10 x\r\n");
    tree.writeFile(kMon + "boss2.txt", "1/10 x\r\n");  // monster Boss2: differs in case only
    tree.writeFile(kMon + "Common.txt", "1/10 x\r\n");  // included by Boss
    tree.writeFile(kMon + "Shared.txt", "1/10 x\r\n");  // included by a file that does not decode
    tree.writeFile(kMon + "Bad.txt", "#CALL [Shared.txt]\r\n1/10 \x81\r\n");
    tree.writeFile(kMon + "Orphan.txt", "#CALL [Orphan2.txt]\r\n");
    tree.writeFile(kMon + "Orphan2.txt", "1/10 x\r\n");  // only an orphan includes it
    tree.writeFile(kMon + "sub/deep.txt", "1/10 x\r\n");
    tree.writeFile(kMon + "sub/stray.txt", "1/10 x\r\n");
    tree.writeFile(kMon + "notes.ini", "x");

    // Monster names go through the file-name mapping, so "A\B" keeps A-B.txt; NoFile has no file
    // and changes nothing.
    const DeleteOrphansResult r =
        DeleteOrphanDropFiles(tree.root(), {"Boss", "A\\B", "Boss2", "Bad", "NoFile"});
    // Of eleven files only Orphan.txt and Orphan2.txt go, so an include in a file with no monster
    // keeps nothing; boss2.txt matches Boss2 despite the case, and notes.ini is not a .txt file.
    QCOMPARE(r.deleted, 2);
    QCOMPARE(filesIn(tree.monItems()), QStringList({"A-B.txt", "Bad.txt", "Boss.txt", "Common.txt",
                                                    "Shared.txt", "boss2.txt", "notes.ini"}));
    // Files in the subfolder are left alone, whether or not an include names them.
    QCOMPARE(filesIn(tree.monItems() + "/sub"), QStringList({"deep.txt", "stray.txt"}));
    // keptIncluded lists files kept only because a monster's file includes them; Shared.txt is
    // among them although Bad.txt holds an undecodable byte. The list is sorted so the check
    // ignores its order.
    QStringList kept = r.keptIncluded;
    kept.sort();
    QCOMPARE(kept, QStringList({"Common.txt", "Shared.txt"}));
}

void TestDropMaintenance::deleteWithoutFolderDeletesNothing()
{
    ServerTree tree = ServerTree::empty();
    // Without the drop-rate folder nothing is deleted.
    QCOMPARE(DeleteOrphanDropFiles(tree.root(), {"Boss"}).deleted, 0);
}

void TestDropMaintenance::deleteReadsTheWholeMonsterTableOrRefuses()
{
    ServerTree tree = ServerTree::empty();
    SampleTree::createDatabase(tree.database());
    tree.writeFile(kMon + "Boss.txt", "1/10 x\r\n");
    tree.writeFile(kMon + "Orphan.txt", "1/10 x\r\n");
    GameDatabase db;
    Dataset monsters(QStringLiteral("UniQuery1"));
    // The table is set while the database is still closed.
    monsters.setTable(&db, QStringLiteral("monster"));

    // Closed database: every file would look orphaned, so nothing is touched.
    const DeleteOrphansResult refused = DeleteOrphanDropFiles(tree.root(), monsters.table());
    // The result is marked as refused and its count stays at zero.
    QVERIFY(refused.refused);
    QCOMPARE(refused.deleted, 0);
    QCOMPARE(filesIn(tree.monItems()), QStringList({"Boss.txt", "Orphan.txt"}));

    db.open(tree.database());
    db.execute("insert into monster(ClassID, Name) values(200000, 'Boss')");
    // Open but not read: no monster is known yet, so again nothing is touched.
    QVERIFY(DeleteOrphanDropFiles(tree.root(), monsters.table()).refused);
    QCOMPARE(filesIn(tree.monItems()), QStringList({"Boss.txt", "Orphan.txt"}));

    // Opening the dataset reads the table, and after that Boss is a known monster.
    monsters.open();
    monsters.setSearchText(QStringLiteral("nobody"));  // what a list shows does not matter
    const DeleteOrphansResult r = DeleteOrphanDropFiles(tree.root(), monsters.table());
    QVERIFY(!r.refused);
    // Orphan.txt goes and Boss.txt stays, even though the search text would hide Boss from a list:
    // the whole table is used.
    QCOMPARE(r.deleted, 1);
    QCOMPARE(filesIn(tree.monItems()), QStringList({"Boss.txt"}));
}

// Files before: "Old" (GBK, no final line break), "U8" (UTF-8 with BOM),
// "U16" (UTF-16 LE with BOM). Expected: "name=bytes" for every file afterwards
// ("-" when it does not exist), and successes/total.
void TestDropMaintenance::batchAdd_data()
{
    QTest::addColumn<BatchAddMode>("mode");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("successes");
    QTest::addColumn<int>("total");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("u8");
    QTest::addColumn<QByteArray>("u16");
    QTest::addColumn<QByteArray>("fresh");

    const QByteArray block("1/5\t\xBD\xF0\xB1\xD2\r\n1/9 x\r\n");  // 金币 in GBK
    const QByteArray oldBefore("1/10 old");
    const QByteArray u8Before = QByteArray("\xEF\xBB\xBF") + QString("1/10 旧\r\n").toUtf8();
    const QByteArray u16Before = u16("1/10 旧\r\n");

    // Blank names count in the total of six but give no file and no report line, so four succeed.
    // Old lacks a final break, so CRLF comes before the block; U8 and U16 get the lines in their
    // own encoding, and New is created with the code-page block.
    QTest::newRow("append") << BatchAddMode::Append
                            << QStringList {"Old", "", "U8", "U16", "New", "  "} << 4 << 6
                            << oldBefore + "\r\n" + block
                            << u8Before + QString("1/5\t金币\r\n1/9 x\r\n").toUtf8()
                            << u16("1/10 旧\r\n1/5\t金币\r\n1/9 x\r\n") << block;
    // Overwrite replaces each file's text but keeps its encoding and byte order mark.
    QTest::newRow("overwrite") << BatchAddMode::Overwrite << QStringList {"Old", "U8", "U16", "New"}
                               << 4 << 4 << block
                               << QByteArray("\xEF\xBB\xBF") +
                                      QString("1/5\t金币\r\n1/9 x\r\n").toUtf8()
                               << u16("1/5\t金币\r\n1/9 x\r\n") << block;
    // Create-only writes only New.txt; the three existing files stay as they were and count
    // against successes without a report line.
    QTest::newRow("create only") << BatchAddMode::CreateOnly
                                 << QStringList {"Old", "U8", "U16", "New"} << 1 << 4 << oldBefore
                                 << u8Before << u16Before << block;
    // Files whose names are not listed are not touched.
    QTest::newRow("names not in the list stay")
        << BatchAddMode::Overwrite << QStringList {"New"} << 1 << 1 << oldBefore << u8Before
        << u16Before << block;
}

void TestDropMaintenance::batchAdd()
{
    QFETCH(BatchAddMode, mode);
    QFETCH(QStringList, names);
    QFETCH(int, successes);
    QFETCH(int, total);
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "Old.txt", "1/10 old");
    tree.writeFile(kMon + "U8.txt", QByteArray("\xEF\xBB\xBF") + QString("1/10 旧\r\n").toUtf8());
    tree.writeFile(kMon + "U16.txt", u16("1/10 旧\r\n"));
    const BatchAddResult r = BatchAddDropLines(tree.root(), {"1/5\t金币", "1/9 x"}, names, mode);
    QCOMPARE(r.successes, successes);
    QCOMPARE(r.total, total);
    // Failures are all names that did not succeed, whether or not they produced a report line.
    QCOMPARE(r.failures, total - successes);
    QVERIFY(r.report.isEmpty());
    QTEST(tree.readFile(kMon + "Old.txt"), "old");
    QTEST(tree.readFile(kMon + "U8.txt"), "u8");
    QTEST(tree.readFile(kMon + "U16.txt"), "u16");
    QTEST(tree.readFile(kMon + "New.txt"), "fresh");
}

void TestDropMaintenance::batchAddTwiceDuplicatesTheBlock()
{
    ServerTree tree = ServerTree::empty();
    // Creates the folder, since an empty tree has none.
    QDir().mkpath(tree.monItems());
    // Appending the same block twice writes it twice; " Boss " keeps its blanks in the file name,
    // and a new file starts with the block and no leading break.
    BatchAddDropLines(tree.root(), {"1/5 a"}, {" Boss ", "A\\B"}, BatchAddMode::Append);
    BatchAddDropLines(tree.root(), {"1/5 a"}, {" Boss ", "A\\B"}, BatchAddMode::Append);
    QCOMPARE(tree.readFile(kMon + " Boss .txt"), QByteArray("1/5 a\r\n1/5 a\r\n"));
    QCOMPARE(tree.readFile(kMon + "A-B.txt"), QByteArray("1/5 a\r\n1/5 a\r\n"));
}

void TestDropMaintenance::batchAddRefusesUnencodableText()
{
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "Old.txt", "1/10 old\r\n");
    tree.writeFile(kMon + "Bad.txt", "1/10 \x81\r\n");
    // U8.txt holds only a UTF-8 byte order mark.
    tree.writeFile(kMon + "U8.txt", "\xEF\xBB\xBF");
    const QStringList content {QStringLiteral("1/5 \U0001F600")};
    BatchAddResult r =
        BatchAddDropLines(tree.root(), content, {"Old", "U8", "New"}, BatchAddMode::Append);
    QCOMPARE(r.successes, 1);  // the UTF-8 file can hold it
    QCOMPARE(r.report.size(), 2);
    // Old and New fail, Old's line naming its path, and New.txt is not created.
    QVERIFY(r.report.at(0).startsWith("追加数据：Old   失败！！" +
                                      DropFile::mainFilePath(tree.root(), "Old")));
    QVERIFY(r.report.at(1).startsWith("追加数据：New   失败！！"));
    QCOMPARE(tree.readFile(kMon + "Old.txt"), QByteArray("1/10 old\r\n"));
    QVERIFY(!QFile::exists(tree.monItems() + "/New.txt"));

    // A file that cannot be decoded is not appended to, even with plain ASCII content.
    r = BatchAddDropLines(tree.root(), {"1/5 a"}, {"Bad"}, BatchAddMode::Append);
    QCOMPARE(r.successes, 0);
    QCOMPARE(tree.readFile(kMon + "Bad.txt"), QByteArray("1/10 \x81\r\n"));
    // Overwrite and create-only refuse the same text, each under its own report prefix, and
    // Old.txt keeps its bytes.
    r = BatchAddDropLines(tree.root(), content, {"Old"}, BatchAddMode::Overwrite);
    QVERIFY(r.report.value(0).startsWith("覆盖数据：Old   失败！！"));
    r = BatchAddDropLines(tree.root(), content, {"New"}, BatchAddMode::CreateOnly);
    QVERIFY(r.report.value(0).startsWith("新增数据：New   失败！！"));
    QCOMPARE(tree.readFile(kMon + "Old.txt"), QByteArray("1/10 old\r\n"));
}

void TestDropMaintenance::memoLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // An empty text gives no lines.
    QTest::newRow("empty") << "" << QStringList {};
    QTest::newRow("one") << "a" << QStringList {"a"};
    // A final break adds no empty line, while blank lines in between are kept as they are.
    QTest::newRow("final break") << "a\nb\n" << QStringList {"a", "b"};
    QTest::newRow("blank lines count") << "a\n\n  \nb" << QStringList {"a", "", "  ", "b"};
    // A lone break gives one empty line.
    QTest::newRow("only a break") << "\n" << QStringList {""};
    // CR LF splits like LF, and the CR is dropped.
    QTest::newRow("CR LF") << "a\r\nb" << QStringList {"a", "b"};
}

void TestDropMaintenance::memoLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(MemoLines(text), lines);
}

void TestDropMaintenance::reportIsWrittenInTheCodePageOrUtf8()
{
    // WriteDropReport returns the path it wrote, which lies inside the report folder.
    const QString path = WriteDropReport(ServerPaths::reportFolder(),
                                         QStringLiteral("test-report.txt"), {"金币: 第1行", "x"});
    QVERIFY(path.startsWith(ServerPaths::reportFolder()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // All the text fits the code page, so the file holds code-page bytes with CRLF after each line
    // and no byte order mark.
    QCOMPARE(f.readAll(), QByteArray("\xBD\xF0\xB1\xD2: \xB5\xDA"
                                     "1\xD0\xD0\r\nx\r\n"));
    f.close();
    // Writing under the same name again replaces the file rather than appending to it.
    WriteDropReport(ServerPaths::reportFolder(), QStringLiteral("test-report.txt"),
                    {QStringLiteral("\U0001F600")});
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A line that the code page cannot hold turns the whole file into UTF-8 with a byte order
    // mark.
    QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("\U0001F600\r\n").toUtf8());
    f.close();
    // Removes the report so later runs start without it.
    QFile::remove(path);
}

// Builds main without a GUI application object.
QTEST_GUILESS_MAIN(TestDropMaintenance)
#include "test_dropmaintenance.moc"
