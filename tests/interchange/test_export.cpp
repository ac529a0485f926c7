// Export of the three tables: file names and folder, the exact bytes written,
// the DBC layouts position by position against a fixture row, the name list,
// the "全部" mode and the failures that must leave the file as it was.
#include "errors.h"
#include "exportview.h"
#include "layouts.h"
#include "linkcases.h"
#include "serverpaths.h"
#include "support.h"
#include "tableexport.h"
#include "textfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Registering GameTable with the meta-type system lets the data functions below put it in a column
// and QFETCH read it back.
Q_DECLARE_METATYPE(GameTable)

namespace {
// Returns the file's whole content, or the marker "<missing>" when the file cannot be opened, so a
// missing file never compares equal to an expected byte string, including an empty one.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return f.readAll();
}
// Opens for writing, which truncates, so the path holds exactly these bytes afterwards; an open
// failure is ignored, and the tests that seed "old content" this way rely on the temporary folder
// being writable.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}
}  // namespace

// Each test function gets a fresh database session and a fresh temporary output folder from
// init(), and cleanup() drops both, so exported files and inserted rows never carry over from one
// test to the next.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileNames_data();
    void fileNames();
    void sqliteTextBytes();
    void csvType();
    void dbcPositions_data();
    void dbcPositions();
    void dbcInNameMode();
    void nameList_data();
    void nameList();
    void emptyTableGivesEmptyFile();
    void allModeLiftsSearchOnly();
    void folderRule();
    void folderThatCannotBeCreated();
    void unencodableTextLeavesFileAsItWas();
    void blocksGiveTheWholeTextsBytes_data();
    void blocksGiveTheWholeTextsBytes();
    void refusalInALaterBlock_data();
    void refusalInALaterBlock();
    void exportIntoTheTreeStaysInIt_data();
    void exportIntoTheTreeStaysInIt();

private:
    // The database session behind the three views; init() rebuilds it and adds two item rows, so
    // every test starts from the same two items.
    std::unique_ptr<DbSession> s;
    // The folder that options() points every export at; resetting it removes the folder together
    // with whatever the test exported into it.
    std::unique_ptr<QTemporaryDir> out;
    QStringList itemRow;  // the pattern row's texts (木剑, empty ClassType)

    // Builds export options for one table, with the folder set to the temporary folder and every
    // other field left at its default for the test to set on the returned copy; as fileNames_data
    // shows, outMode 0 is the data file, 1 the "_名字" name file, 2 the "全部" mode, and outType 0
    // gives .TXT, 1 gives .CSV.
    ExportOptions options(GameTable t, int outMode = 0, int outType = 0) const
    {
        ExportOptions o;
        o.table = t;
        o.outMode = outMode;
        o.outType = outType;
        o.folder = out->path();
        return o;
    }
    // More items after the two of init(), named by the texts given (one with a
    // line break inside), so that small blocks split the rows.
    void addNamedItems(const QStringList &names)
    {
        // Column 0 takes the ids 20, 21 and so on, clear of the 7 that init() gives its second
        // row.
        qint64 id = 20;
        for (const QString &name : names)
            s->insertPatternRow(QStringLiteral("item"), {{0, id++}, {3, name}});
        // The views are refreshed after the inserts so the exports read the new rows.
        s->refreshViews();
    }
};

void TestExport::init()
{
    // A new session per test function, so the rows inserted below are the only items.
    s = std::make_unique<DbSession>(true);
    out = std::make_unique<QTemporaryDir>();
    // The returned texts are the row as stored, one per column; later tests use them as the
    // expected value at each position, with column 3 and column 55 carrying the two texts given
    // here.
    itemRow = s->insertPatternRow(QStringLiteral("item"),
                                  {{3, QStringLiteral("木剑")}, {55, QStringLiteral("说明")}});
    // This row sets only columns 0 to 3 and leaves 4 to 59 as NULL, which is what lets
    // sqliteTextBytes expect its line to be the type, the name and then nothing but separators.
    QMap<int, QVariant> second {{0, qint64(7)},
                                {1, QStringLiteral("Item_7")},
                                {2, QStringLiteral("item")},
                                {3, QStringLiteral("铁剑")}};
    for (int c = 4; c < 60; ++c)
        second.insert(c, QVariant());  // NULL everywhere else
    s->insertPatternRow(QStringLiteral("item"), second);
    // Refreshed so the views hold both rows before any export.
    s->refreshViews();
}

void TestExport::cleanup()
{
    // The output folder goes before the session.
    out.reset();
    s.reset();
}

void TestExport::fileNames_data()
{
    QTest::addColumn<GameTable>("table");
    QTest::addColumn<int>("outMode");
    QTest::addColumn<int>("outType");
    QTest::addColumn<QString>("name");
    // The data mode and the "全部" mode give the same file name; only the name mode adds "_名字".
    QTest::newRow("item data text") << GameTable::Item << 0 << 0 << QStringLiteral("物品.TXT");
    QTest::newRow("item all text") << GameTable::Item << 2 << 0 << QStringLiteral("物品.TXT");
    QTest::newRow("monster names csv")
        << GameTable::Monster << 1 << 1 << QStringLiteral("怪物_名字.CSV");
    QTest::newRow("skill data csv") << GameTable::Skill << 0 << 1 << QStringLiteral("技能.CSV");
    QTest::newRow("skill names text")
        << GameTable::Skill << 1 << 0 << QStringLiteral("技能_名字.TXT");
}

void TestExport::fileNames()
{
    QFETCH(GameTable, table);
    QFETCH(int, outMode);
    QFETCH(int, outType);
    QFETCH(QString, name);
    ExportOptions o = options(table, outMode, outType);
    QCOMPARE(exportFileName(o), name);
    // exportPath is checked to be the folder of the options joined with the name from
    // exportFileName.
    QCOMPARE(QFileInfo(exportPath(o)).absoluteFilePath(), QDir(out->path()).absoluteFilePath(name));
}

void TestExport::sqliteTextBytes()
{
    // exportView returns the path it wrote, so the file name can be checked on the result itself.
    const QString path = exportView(s->dm->UniStdItems, options(GameTable::Item));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("物品.TXT"));
    QByteArrayList parts;
    // The expected first line starts at column 2, so columns 0 and 1 are not part of it; the two
    // non-ASCII texts are given as their code-page bytes and every other stored text is taken as
    // Latin-1.
    for (int c = 2; c < itemRow.size(); ++c)
        parts << (c == 3    ? QByteArrayLiteral("\xC4\xBE\xBD\xA3")  // 木剑 in GBK
                  : c == 55 ? QByteArrayLiteral("\xCB\xB5\xC3\xF7")  // 说明
                            : itemRow[c].toLatin1());
    const QByteArray first = parts.join(';');
    // An empty ClassType still takes its place: the line starts with the separator.
    QVERIFY(first.startsWith(";\xC4\xBE"));
    QVERIFY(first.contains(";140.5;"));
    // The second row: NULLs are empty values, every column still has its place.
    const QByteArray second = QByteArrayLiteral("item;\xCC\xFA\xBD\xA3") + QByteArray(56, ';');
    // The rows are joined by CR LF with no line break after the last one.
    QCOMPARE(readBytes(path), first + "\r\n" + second);
    QCOMPARE(first.count(';'), 57);  // 60 columns: 58 values, 57 separators
}

void TestExport::csvType()
{
    // Same table as the text export, only with outType 1.
    const QString path = exportView(s->dm->UniStdItems, options(GameTable::Item, 0, 1));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("物品.CSV"));
    const QByteArray bytes = readBytes(path);
    QCOMPARE(bytes.count(';'), 0);
    // Each of the two lines has 57 separators, now commas, and no stored value adds a comma of its
    // own, so the file holds exactly 114.
    QCOMPARE(bytes.count(','), 2 * 57);
    QVERIFY(!bytes.contains('"'));  // no quoting
    QVERIFY(!bytes.endsWith("\r\n"));
}

void TestExport::dbcPositions_data()
{
    QTest::addColumn<GameTable>("table");
    QTest::addColumn<QVector<int>>("layout");
    QTest::addColumn<int>("outType");
    // Each layout lists, per DBC position, the pattern-row column it takes its value from, or a
    // negative number for a position that is always written as "0".
    QTest::newRow("item text") << GameTable::Item << expandDbcSpans(kItemDbcSpans) << 0;
    QTest::newRow("item csv") << GameTable::Item << expandDbcSpans(kItemDbcSpans) << 1;
    QTest::newRow("monster") << GameTable::Monster << expandDbcSpans(kMonsterDbcSpans) << 0;
    QTest::newRow("skill") << GameTable::Skill << expandDbcSpans(kSkillDbcSpans) << 0;
}

void TestExport::dbcPositions()
{
    QFETCH(GameTable, table);
    QFETCH(QVector<int>, layout);
    QFETCH(int, outType);
    // An empty layout would let the loop below pass without checking anything.
    QVERIFY(!layout.isEmpty());
    const QString name = gameTable(table).name;
    QStringList row = itemRow;
    // Monster and skill get a single pattern row here, while the item table already has the two
    // rows of init(), which is why the expected line count is 2 for items and 1 otherwise.
    if (table == GameTable::Monster) {
        row = s->insertPatternRow(name, {{3, QStringLiteral("鹿")}});
        s->refreshViews();
    } else if (table == GameTable::Skill) {
        row = s->insertPatternRow(name, {{4, QStringLiteral("火")}, {5, QStringLiteral("火球术")}});
        s->refreshViews();
    }
    // The view exported must be the one holding the table's rows.
    Dataset &view = table == GameTable::Item      ? s->dm->UniStdItems
                    : table == GameTable::Monster ? s->dm->UniMonster
                                                  : s->dm->UniMagic;
    ExportOptions o = options(table, 0, outType);
    o.dbc = true;
    const QString path = exportView(view, o);
    const QString sep = outType == 1 ? QStringLiteral(",") : QStringLiteral(";");
    const QStringList lines =
        TextFile::decodeCodePage(readBytes(path)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), table == GameTable::Item ? 2 : 1);
    const QStringList parts = lines[0].split(sep);
    // Every value is followed by the separator, so splitting gives one piece more than the layout
    // has positions; in dbcInNameMode an item line splits into 47 pieces.
    QCOMPARE(parts.size(), layout.size() + 1);
    QCOMPARE(parts.last(), QString());  // every value is followed by the separator
    for (int p = 0; p < layout.size(); ++p) {
        // A negative layout entry expects the literal "0"; any other entry expects the text stored
        // in that column of the pattern row.
        const QString expected = layout[p] < 0 ? QStringLiteral("0") : row[layout[p]];
        QVERIFY2(
            parts[p] == expected,
            qPrintable(
                QStringLiteral("position %1: %2, expected %3").arg(p).arg(parts[p], expected)));
    }
    // The same line for the view's current row.
    view.first();
    QCOMPARE(DBCData(table, sep, view), lines[0]);
}

void TestExport::dbcInNameMode()
{
    // Name mode together with dbc: the file still carries the "_名字" name, but its lines are full
    // DBC lines.
    ExportOptions o = options(GameTable::Item, 1, 0);
    o.dbc = true;
    // addMode 3 with head and tail set, to show they are not wrapped around DBC lines: the line
    // starts with its first value, not with "/".
    o.addMode = 3;
    o.head = QStringLiteral("/");
    o.tail = QStringLiteral("\\");
    const QString path = exportView(s->dm->UniStdItems, o);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("物品_名字.TXT"));
    const QStringList lines =
        TextFile::decodeCodePage(readBytes(path)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].split(u';').size(), 47);  // full DBC lines, not names
    QVERIFY(lines[0].startsWith(QStringLiteral("100;木剑;")));
}

void TestExport::nameList_data()
{
    // addMode 0 adds nothing, 1 the head before each name, 2 the tail after it, 3 both; names are
    // separated by CR LF with no break after the last one.
    QTest::addColumn<int>("addMode");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("none") << 0 << QByteArrayLiteral("\xC4\xBE\xBD\xA3\r\n\xCC\xFA\xBD\xA3");
    QTest::newRow("head") << 1 << QByteArrayLiteral("/\xC4\xBE\xBD\xA3\r\n/\xCC\xFA\xBD\xA3");
    QTest::newRow("tail") << 2 << QByteArrayLiteral("\xC4\xBE\xBD\xA3\\\r\n\xCC\xFA\xBD\xA3\\");
    QTest::newRow("both") << 3 << QByteArrayLiteral("/\xC4\xBE\xBD\xA3\\\r\n/\xCC\xFA\xBD\xA3\\");
}

void TestExport::nameList()
{
    QFETCH(int, addMode);
    QFETCH(QByteArray, expected);
    ExportOptions o = options(GameTable::Item, 1, 1);  // CSV: the name list has no separator anyway
    o.addMode = addMode;
    o.head = QStringLiteral("/");
    o.tail = QStringLiteral("\\");
    QCOMPARE(readBytes(exportView(s->dm->UniStdItems, o)), expected);
}

void TestExport::emptyTableGivesEmptyFile()
{
    // The file is seeded with old bytes first; exporting the skill view, which this session leaves
    // without rows, must return this very path and leave a file of zero bytes, not the old content
    // and not no file.
    const QString path = QDir(out->path()).filePath(QStringLiteral("技能.TXT"));
    writeBytes(path, "old content");
    QCOMPARE(exportView(s->dm->UniMagic, options(GameTable::Skill)), path);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestExport::allModeLiftsSearchOnly()
{
    Dataset &view = s->dm->UniStdItems;
    // A third item with StdMode 5 in column 4, so the category filter below keeps two of the three
    // items and the search then keeps one.
    s->insertPatternRow(QStringLiteral("item"),
                        {{0, qint64(8)}, {3, QStringLiteral("木盾")}, {4, qint64(5)}});
    // Refreshed so the new row is in the view before the filter is applied.
    view.refresh();
    view.applyFilter(
        QStringLiteral("StdMode=104 or StdMode=5"));  // a category filter: 木剑 and 木盾
    view.setSearchText(QStringLiteral("木盾"));
    QCOMPARE(view.recordCount(), 1);
    // Taken to prove that the "全部" export below does not move the view's current row.
    const Dataset::Bookmark current = view.bookmark();

    // Exports the name list of whatever the view currently shows and decodes it.
    const auto names = [&] {
        return TextFile::decodeCodePage(
            readBytes(exportView(view, options(GameTable::Item, 1, 0))));
    };
    // Name mode follows the search: only the one row left visible is written.
    QCOMPARE(names(), QStringLiteral("木盾"));
    // "全部" shows what the search hides, but the category filter still applies.
    ExportOptions all = options(GameTable::Item, 2, 0);
    const QStringList lines =
        TextFile::decodeCodePage(readBytes(exportView(view, all))).split(QStringLiteral("\r\n"));
    // Two lines, in table order: the search no longer hides a row, but 铁剑, whose StdMode is NULL,
    // stays out because the category filter still applies.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QStringLiteral(";木剑;")));
    QVERIFY(lines[1].startsWith(QStringLiteral(";木盾;5;")));
    // After the export the search text, the row count and the bookmark are all as they were before
    // it.
    QCOMPARE(view.searchText(), QStringLiteral("木盾"));
    QCOMPARE(view.recordCount(), 1);
    QCOMPARE(view.bookmark(), current);
}

void TestExport::folderRule()
{
    // No folder: beside the program (the test's own folder is writable).
    ExportOptions o = options(GameTable::Monster, 1, 1);
    // Clearing the folder makes the export fall back to the program's own folder.
    o.folder.clear();
    const QString path = exportView(s->dm->UniMonster, o);
    QCOMPARE(QFileInfo(path).absoluteFilePath(),
             QDir(QCoreApplication::applicationDirPath())
                 .absoluteFilePath(QStringLiteral("怪物_名字.CSV")));
    // Removed so no exported file stays beside the test program.
    QVERIFY(QFile::remove(path));
    // A folder that does not exist yet is created with its parents.
    o.folder = out->path() + QStringLiteral("/a/b");
    // Creating a/b inside the temporary folder needs both levels created.
    QVERIFY(QFileInfo::exists(exportView(s->dm->UniMonster, o)));
}

void TestExport::folderThatCannotBeCreated()
{
    // A plain file named blocker makes blocker/sub impossible to create as a folder, so the export
    // must fail with AppError and leave nothing at the path it aimed for.
    writeBytes(out->filePath(QStringLiteral("blocker")), "a file, not a folder");
    ExportOptions o = options(GameTable::Item);
    o.folder = out->filePath(QStringLiteral("blocker/sub"));
    QVERIFY_THROWS_EXCEPTION(AppError, exportView(s->dm->UniStdItems, o));
    QVERIFY(!QFileInfo::exists(out->filePath(QStringLiteral("blocker/sub/物品.TXT"))));
}

void TestExport::unencodableTextLeavesFileAsItWas()
{
    const QString path = QDir(out->path()).filePath(QStringLiteral("物品_名字.TXT"));
    writeBytes(path, "old content");
    // The second item gets a name that the export cannot encode; the export must throw before
    // replacing anything, so the seeded bytes stay.
    s->db().exec(QStringLiteral("UPDATE item SET Name = 'smile \U0001F600' WHERE ClassID = 7"));
    s->dm->UniStdItems.refresh();
    QVERIFY_THROWS_EXCEPTION(AppError, exportView(s->dm->UniStdItems, options(GameTable::Item, 1)));
    QCOMPARE(readBytes(path), QByteArrayLiteral("old content"));
}

void TestExport::blocksGiveTheWholeTextsBytes_data()
{
    QTest::addColumn<int>("outMode");
    QTest::addColumn<bool>("dbc");
    QTest::addColumn<qsizetype>("blockChars");
    // blockChars is the block size in characters handed to writeExportFile: 1 forces a block per
    // row, 1 << 20 puts the whole text in one block.
    QTest::newRow("text, a block per row") << 0 << false << qsizetype(1);
    QTest::newRow("text, a few rows per block") << 0 << false << qsizetype(700);
    QTest::newRow("text, one block") << 0 << false << (qsizetype(1) << 20);
    QTest::newRow("names, a block per row") << 1 << false << qsizetype(1);
    QTest::newRow("names, two rows per block") << 1 << false << qsizetype(5);
    QTest::newRow("dbc, a block per row") << 0 << true << qsizetype(1);
}

void TestExport::blocksGiveTheWholeTextsBytes()
{
    QFETCH(int, outMode);
    QFETCH(bool, dbc);
    QFETCH(qsizetype, blockChars);
    // A comma early in a line is quoted only near the start of the whole text,
    // never near the start of a block.
    addNamedItems({QStringLiteral("青铜剑"), QStringLiteral("两行\r\n的名字"),
                   QStringLiteral("末行\n"), QString(), QStringLiteral("剑,盾"),
                   QStringLiteral("屠龙刀")});
    ExportOptions o = options(GameTable::Item, outMode);
    o.dbc = dbc;
    o.addMode = 3;
    o.head = QStringLiteral("《");
    o.tail = QStringLiteral("》");
    Dataset &view = s->dm->UniStdItems;
    // The reference is the whole export text encoded in one go; the block-wise writer must produce
    // the same bytes.
    const QByteArray whole = TextFile::encodeCodePage(exportViewText(view, o));
    const QString path = exportPath(o);
    {
        // The lent rows live only inside this block, so they are released before the file is read
        // back.
        LentExportRows lent(view, o);
        ExportRows &rows = lent.rows;
        writeExportFile(path, rows, blockChars);
    }
    // Byte for byte, whatever the block size, outMode and dbc setting.
    QCOMPARE(readBytes(path), whole);
}

void TestExport::refusalInALaterBlock_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("line");  // of the refused character in the whole file
    // Lines 1 and 2 are the rows of init(); a name with a line break takes two.
    QTest::newRow("outside the basic plane")
        << QStringList {QStringLiteral("甲"), QStringLiteral("smile \U0001F600")} << 4;
    QTest::newRow("after a name of two lines")
        << QStringList {QStringLiteral("甲\r\n乙"), QStringLiteral("丙"),
                        QStringLiteral("Thai \u0E01")}
        << 6;
    QTest::newRow("after a lone CR")
        << QStringList {QStringLiteral("甲\r"), QStringLiteral("\u0E01")} << 5;
}

void TestExport::refusalInALaterBlock()
{
    QFETCH(QStringList, names);
    QFETCH(int, line);
    addNamedItems(names);
    const ExportOptions o = options(GameTable::Item, 1);
    const QString path = exportPath(o);
    writeBytes(path, "old content");
    Dataset &view = s->dm->UniStdItems;
    QString whole;
    // The message from encoding the whole text at once is the reference for the block-wise
    // message.
    try {
        TextFile::encodeCodePage(exportViewText(view, o));
    } catch (const AppError &e) {
        whole = e.text();
    }
    // The message must begin with the line of the refused character, counted over the whole file.
    QVERIFY(whole.startsWith(QStringLiteral("第%1行的字符").arg(line)));
    QString blocks;
    try {
        LentExportRows lent(view, o);
        ExportRows &rows = lent.rows;
        // A block size of 1 puts each row in its own block, so the line number in the message can
        // only be right if counting runs on across blocks.
        writeExportFile(path, rows, 1);
    } catch (const AppError &e) {
        blocks = e.text();
    }
    // Same message, the seeded bytes untouched, and no other file (such as a partly written one)
    // left in the folder.
    QCOMPARE(blocks, whole);
    QCOMPARE(readBytes(path), QByteArrayLiteral("old content"));
    QCOMPARE(QDir(out->path()).entryList(QDir::Files), QStringList {QFileInfo(path).fileName()});
}

void TestExport::exportIntoTheTreeStaysInIt_data()
{
    QTest::addColumn<int>("link");
    // One data row per link case that LinkCases provides, named after the case.
    for (const auto &[c, name] : LinkCases::cases())
        QTest::newRow(qPrintable(name)) << int(c);
}

void TestExport::exportIntoTheTreeStaysInIt()
{
#ifndef Q_OS_UNIX
    // On other systems the test is skipped rather than run without links.
    QSKIP("symbolic links need privileges on this system");
#else
    QFETCH(int, link);
    const auto c = LinkCases::Case(link);
    // The expected bytes come from a plain export into the temporary folder.
    const QByteArray expected = readBytes(exportView(s->dm->UniStdItems, options(GameTable::Item)));
    ServerTree tree = ServerTree::empty();
    // The target already exists inside the server tree, holding "old".
    tree.writeFile(QStringLiteral("Export/物品.TXT"), "old");
    LinkCases::Setup setup;
    // prepare sets up the case's links around the target path inside the tree and records what
    // lies outside it.
    QVERIFY(LinkCases::prepare(setup, tree, QStringLiteral("Export/物品.TXT"), c));
    // Snapshots of the outside listing and bytes, compared again after the export whatever its
    // outcome.
    const QStringList outsideBefore = setup.outsideListing();
    const QByteArray outsideBytes = setup.outsideBytes();
    ExportOptions o = options(GameTable::Item);
    o.folder = tree.path(QStringLiteral("Export"));
    // With the server root set, the export must keep its write inside the tree.
    o.serverRoot = tree.root();
    QString why;
    try {
        exportView(s->dm->UniStdItems, o);
    } catch (const AppError &e) {
        why = e.text();
    }
    // A refused case must name the reason in its error; any other case must succeed and leave the
    // expected bytes at the path inside the tree.
    if (LinkCases::refused(c)) {
        QVERIFY2(why.contains(QStringLiteral("服务端目录之外")), qPrintable(why));
    } else {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(setup.insideBytes(), expected);
    }
    // In every case nothing outside the tree was added, removed or changed.
    QCOMPARE(setup.outsideListing(), outsideBefore);
    QCOMPARE(setup.outsideBytes(), outsideBytes);
#endif
}

int runExportTests(int argc, char **argv)
{
    TestExport t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_export.moc"
