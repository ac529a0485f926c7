// Import into the game database: round trips from the export for every table
// and form, numbering, refused tokens, blank and heading lines, the DBC
// messages, the backup and a row the engine refuses in the middle of a paste.
#include "brokencopy.h"
#include "errors.h"
#include "exportview.h"
#include "importview.h"
#include "layouts.h"
#include "messages.h"
#include "support.h"
#include "tableexport.h"
#include "tableimport.h"
#include "textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Both enums are registered so the data functions can put them in columns and QFETCH can read them
// back.
Q_DECLARE_METATYPE(GameTable)
Q_DECLARE_METATYPE(ImportDataType)

namespace {
// The only message a successful import returns, as roundTrip checks.
const QString kDone = QStringLiteral("导入完成！");

// The session's row dump writes NULL as "<null>"; mapping it to an empty string lets a NULL and an
// empty text compare equal.
QString cellText(const QString &stored)
{
    return stored == QLatin1String("<null>") ? QString() : stored;
}

}  // namespace

// Each test function gets a fresh session and a message recorder from init(), and cleanup() checks
// that no message was shown before dropping both.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void numberingContinues_data();
    void numberingContinues();
    void emptyTableStartsAtFirstNumber();
    void refusedAndShiftedTokens();
    void blankAndHeadingLines();
    void commaDelimiterChoice();
    void emptySkillTypeStoresNul();
    void dbcRowErrorsAreReportedPerLine();
    void dbcFirstLineRefused();
    void failingRowKeepsEarlierRows();
    void failedBackupChangesNothing_data();
    void failedBackupChangesNothing();
    void viewIsRestoredAndReread();
    void viewGetsOnlyWhatWasCommitted_data();
    void viewGetsOnlyWhatWasCommitted();
    void progressReachesTheLastLine();

private:
    // The import as the dialog runs it: the server root and category filter come
    // from the settings.
    ImportResult runImport(GameTable table, const QString &text, ImportOptions o = {})
    {
        // The options are taken by value, so setting the server root here never changes the
        // caller's copy.
        o.serverRoot = Setup().Path;
        return importIntoView(s->dm->tableView(table), table, text, o,
                              Setup().ItemCategoryExpression);
    }

    // Rebuilt for every test function by init().
    std::unique_ptr<DbSession> s;
    // Records the texts of any message shown while the test runs.
    std::unique_ptr<ScopedScriptedMessages> messages;
};

void TestImport::init()
{
    // The recorder exists before the session and is reset after it, so it covers everything the
    // session does.
    messages = std::make_unique<ScopedScriptedMessages>();
    s = std::make_unique<DbSession>();
}

void TestImport::cleanup()
{
    // The import hands its messages to the window; it shows none itself.
    QVERIFY(messages->texts().isEmpty());
    // The session goes first, then the recorder.
    s.reset();
    messages.reset();
}

void TestImport::roundTrip_data()
{
    QTest::addColumn<GameTable>("table");
    QTest::addColumn<bool>("dbc");
    // Six rows: each of the three tables in the SQLite text form and in the DBC form.
    for (GameTable t : {GameTable::Item, GameTable::Monster, GameTable::Skill})
        for (bool dbc : {false, true})
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2").arg(gameTable(t).name, dbc ? "dbc" : "sqlite")))
                << t << dbc;
}

void TestImport::roundTrip()
{
    QFETCH(GameTable, table);
    QFETCH(bool, dbc);
    const GameTableFacts &info = gameTable(table);
    const QString name = info.name;
    // The rows before the import, in table order; at least ten, so the round trip compares real
    // content.
    const QVector<QStringList> before = s->rows(name);
    QVERIFY(before.size() >= 10);

    QTemporaryDir dir;
    ExportOptions o;
    o.table = table;
    o.dbc = dbc;
    o.folder = dir.path();
    // Exports the whole table into a temporary folder and reads the file back as text.
    const QString path = exportView(s->dm->tableView(table), o);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = TextFile::decodeCodePage(f.readAll());

    ImportOptions io;
    io.dataType = dbc ? ImportDataType::DbcText : ImportDataType::SQLiteText;
    // clearFirst empties the table first, so after the import it holds exactly the imported rows.
    io.clearFirst = true;
    const ImportResult result = runImport(table, text, io);
    QVERIFY(!result.refused);
    QCOMPARE(result.messages, QStringList {kDone});
    // One row imported per row exported.
    QCOMPARE(result.rows, before.size());

    const QVector<QStringList> after = s->rows(name);
    QCOMPARE(after.size(), before.size());
    const QString prefix = dbc ? info.dbcTextPrefix : info.sqliteTextPrefix;
    for (int r = 0; r < after.size(); ++r) {
        // After the table is cleared numbering starts again at firstClassId, so row r gets
        // firstClassId + r and the name prefix plus that number; the prefix differs between the
        // DBC and SQLite forms.
        const qint64 number = info.firstClassId + r;
        QCOMPARE(after[r][0], QString::number(number));
        QCOMPARE(after[r][1], prefix + QString::number(number));
        if (!dbc) {
            for (int c = 2; c < after[r].size(); ++c) {
                QString expected = cellText(before[r][c]);
                // For the skill table, column 4 is compared with NullData applied to the exported
                // value rather than with the value itself.
                if (table == GameTable::Skill && c == 4)
                    expected = NullData(expected);
                QVERIFY2(cellText(after[r][c]) == expected,
                         qPrintable(QStringLiteral("row %1 column %2: %3 != %4")
                                        .arg(r)
                                        .arg(c)
                                        .arg(after[r][c], expected)));
            }
        } else {
            // The DBC form carries only some columns; dbcCarried lists each of them with the text
            // it must hold after the round trip.
            const QMap<int, QString> carried = dbcCarried(table, before[r]);
            for (auto it = carried.begin(); it != carried.end(); ++it)
                QVERIFY2(cellText(after[r][it.key()]) == it.value(),
                         qPrintable(QStringLiteral("row %1 column %2: %3 != %4")
                                        .arg(r)
                                        .arg(it.key())
                                        .arg(after[r][it.key()], it.value())));
        }
    }
    // The view shows the new rows.
    QCOMPARE(s->dm->tableView(table).recordCount(), before.size());
    // Exactly one backup is made per import, named with the "导入_" prefix.
    QCOMPARE(s->backups().size(), 1);
    QVERIFY(s->backups().first().startsWith(QStringLiteral("导入_")));
}

void TestImport::numberingContinues_data()
{
    QTest::addColumn<GameTable>("table");
    QTest::addColumn<ImportDataType>("type");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("prefix");
    // A DBC item line has 46 values, each followed by ";", with the name at position 1; a monster
    // line has 28 with the name at position 0.
    QString itemDbc, monsterDbc;
    for (int i = 0; i < 46; ++i)
        itemDbc += (i == 1 ? QStringLiteral("新剑") : QStringLiteral("1")) + u';';
    for (int i = 0; i < 28; ++i)
        monsterDbc += (i == 0 ? QStringLiteral("新怪") : QStringLiteral("2")) + u';';
    QTest::newRow("item sqlite") << GameTable::Item << ImportDataType::SQLiteText << "item;新剑;5"
                                 << "Item_";
    QTest::newRow("monster sqlite")
        << GameTable::Monster << ImportDataType::SQLiteText << "monster;新怪;1"
        << "Mon_";
    QTest::newRow("skill sqlite") << GameTable::Skill << ImportDataType::SQLiteText
                                  << "skill;9;火;新技"
                                  << "Skill_";
    QTest::newRow("item dbc") << GameTable::Item << ImportDataType::DbcText << itemDbc << "item_";
    QTest::newRow("monster dbc") << GameTable::Monster << ImportDataType::DbcText << monsterDbc
                                 << "mon_";
}

void TestImport::numberingContinues()
{
    QFETCH(GameTable, table);
    QFETCH(ImportDataType, type);
    QFETCH(QString, line);
    QFETCH(QString, prefix);
    const QString name = gameTable(table).name;
    // The last row in table order decides, not the largest number.
    s->db().execute(
        QStringLiteral("UPDATE %1 SET ClassID = ClassID + 5000 WHERE rowid = 1").arg(name));
    const qint64 last =
        s->db()
            .scalar(QStringLiteral("SELECT ClassID FROM %1 ORDER BY rowid DESC LIMIT 1").arg(name))
            .toLongLong();
    const int before = s->count(name);
    ImportOptions o;
    o.dataType = type;
    // The same line twice, ending in CR LF; two rows must be added, so the empty text after the
    // last break adds none.
    QVERIFY(!runImport(table, line + "\r\n" + line + "\r\n", o).refused);
    QCOMPARE(s->count(name), before + 2);
    const QVector<QStringList> rows = s->rows(name);
    QCOMPARE(rows[before][0], QString::number(last + 1));
    QCOMPARE(rows[before][1], prefix + QString::number(last + 1));
    QCOMPARE(rows[before + 1][0], QString::number(last + 2));
    QCOMPARE(rows[before + 1][1], prefix + QString::number(last + 2));
}

void TestImport::emptyTableStartsAtFirstNumber()
{
    // With no rows left, the first monster must get 200000.
    s->db().exec(QStringLiteral("DELETE FROM monster"));
    QVERIFY(!runImport(GameTable::Monster, QStringLiteral("monster;鹿")).refused);
    QCOMPARE(s->rows(QStringLiteral("monster")).value(0).value(0), QStringLiteral("200000"));
}

void TestImport::refusedAndShiftedTokens()
{
    // Emptied so the three rows below are the only ones.
    s->db().exec(QStringLiteral("DELETE FROM item"));
    // StdMode gets "abc" (refused), Shape 300 (too large for a byte), Weight 7.
    // A blank splits "long sword": "sword" lands in StdMode and is refused too.
    const QString text = QStringLiteral("item;剑;abc;300;7\n"
                                        "item;long sword;5;6\n"
                                        "item;;;;8");
    QVERIFY(!runImport(GameTable::Item, text).refused);
    const QVector<QStringList> rows = s->rows(QStringLiteral("item"));
    QCOMPARE(rows.size(), 3);
    // In the first row both refused values are stored as NULL and Weight still gets 7: a refused
    // token keeps its place.
    QCOMPARE(rows[0].mid(2, 5), (QStringList {"item", "剑", "<null>", "<null>", "7"}));
    QCOMPARE(rows[0][7], QStringLiteral("<null>"));  // no tokens left: the new row's value
    QCOMPARE(rows[1].mid(2, 5), (QStringList {"item", "long", "<null>", "5", "6"}));
    // Empty tokens: empty text in a text column, no value in a number column.
    QCOMPARE(rows[2].mid(2, 5), (QStringList {"item", "", "<null>", "<null>", "8"}));
}

void TestImport::blankAndHeadingLines()
{
    s->db().exec(QStringLiteral("DELETE FROM skill"));
    // A heading line, an empty line, a line of blanks and tabs, and a line carrying ClassID in
    // another case and position: only the two skill lines become rows.
    const QString text = QStringLiteral("ClassID;ClassName;ClassType;SkillID\r\n"
                                        "\r\n"
                                        "skill;1;火;A\r\n"
                                        "  \t \r\n"
                                        "x;CLASSid;y\r\n"
                                        "skill;2;冰;B\r\n");
    QVERIFY(!runImport(GameTable::Skill, text).refused);
    const QVector<QStringList> rows = s->rows(QStringLiteral("skill"));
    QCOMPARE(rows.size(), 2);
    // Numbering starts at 100000 in the emptied skill table, and the name is the prefix plus that
    // number.
    QCOMPARE(rows[0].mid(0, 6), (QStringList {"100000", "Skill_100000", "skill", "1", "火", "A"}));
    QCOMPARE(rows[1].mid(0, 6), (QStringList {"100001", "Skill_100001", "skill", "2", "冰", "B"}));
}

void TestImport::commaDelimiterChoice()
{
    s->db().exec(QStringLiteral("DELETE FROM item"));
    // A comma among the first 29 characters: the whole paste is split at commas.
    QVERIFY(!runImport(GameTable::Item, QStringLiteral("item;a,b;c,5")).refused);
    // Once commas are the delimiter, semicolons stay inside the values.
    QCOMPARE(s->rows(QStringLiteral("item"))[0].mid(2, 3), (QStringList {"item;a", "b;c", "5"}));
}

void TestImport::emptySkillTypeStoresNul()
{
    s->db().exec(QStringLiteral("DELETE FROM skill"));
    // The empty third token is SkillType; it is stored as a single zero byte, and the name after
    // it still lands in SkillName.
    QVERIFY(!runImport(GameTable::Skill, QStringLiteral("skill;5;;火球")).refused);
    QCOMPARE(s->db().scalar(QStringLiteral("SELECT hex(SkillType) FROM skill")).toString(),
             QStringLiteral("00"));
    QCOMPARE(s->db().scalar(QStringLiteral("SELECT SkillName FROM skill")).toString(),
             QStringLiteral("火球"));
}

void TestImport::dbcRowErrorsAreReportedPerLine()
{
    s->db().exec(QStringLiteral("DELETE FROM item"));
    QStringList full, shortLine;
    // A full line has 46 values; the short one has only 20.
    for (int i = 0; i < 46; ++i)
        full << QString::number(i);
    for (int i = 0; i < 20; ++i)
        shortLine << QString::number(i);
    const QString text = full.join(u';') + u';' + "\n"  // the first line needs its trailing ";"
                         + shortLine.join(u';') + "\n"  // too few values
                         + full.join(u';') + "\n"  // later lines may leave it out
                         + shortLine.join(u';');
    ImportOptions o;
    o.dataType = ImportDataType::DbcText;
    const ImportResult r = runImport(GameTable::Item, text, o);
    QVERIFY(!r.refused);
    const QString error = QStringLiteral("物品BDE数据库导入错误");
    // One error message per incomplete line, then the completion message; the incomplete lines are
    // indices 1 and 3, the second and fourth lines of the text.
    QCOMPARE(r.messages, (QStringList {error, error, kDone}));
    QCOMPARE(r.dbcErrorLines, (QList<int> {1, 3}));
    const QVector<QStringList> rows = s->rows(QStringLiteral("item"));
    QCOMPARE(rows.size(), 4);  // incomplete rows are still stored and numbered
    // The short line still got a row and a number.
    QCOMPARE(rows[1][0], QStringLiteral("1"));
    QCOMPARE(rows[1][21], QStringLiteral("19"));  // token 19, stored before the failure
    QCOMPARE(rows[1][22], QStringLiteral("<null>"));  // token 20 was missing
    QCOMPARE(rows[2][55], QStringLiteral("45"));  // read in full without the trailing ";"
}

void TestImport::dbcFirstLineRefused()
{
    // A 28-value monster line without the trailing ";" that the first DBC line needs: the whole
    // import is refused, nothing is stored and no backup is taken.
    const int before = s->count(QStringLiteral("monster"));
    QStringList values;
    for (int i = 0; i < 28; ++i)
        values << QString::number(i);
    ImportOptions o;
    o.dataType = ImportDataType::DbcText;
    const ImportResult r = runImport(GameTable::Monster, values.join(u';'), o);
    QVERIFY(r.refused);
    QCOMPARE(r.messages, QStringList {QStringLiteral("您导入的文本非标准DBC怪物数据文本！")});
    QCOMPARE(s->count(QStringLiteral("monster")), before);
    QVERIFY(s->backups().isEmpty());
}

void TestImport::failingRowKeepsEarlierRows()
{
    s->db().exec(QStringLiteral("DELETE FROM item"));
    // Inserted in the order 12, then 10, so the last row in table order is 10 and the import
    // numbers its rows 11, 12, 13, with 12 already taken.
    s->db().exec(QStringLiteral("INSERT INTO item (ClassID, Name) VALUES (12, 'a'), (10, 'b')"));
    s->dm->UniStdItems.refresh();
    // A search on the view, to check it is restored after the failed import.
    s->dm->UniStdItems.setSearchText(QStringLiteral("b"));
    // Numbers 11, 12 (taken: the engine refuses it), 13.
    const QString text = QStringLiteral("item;c\nitem;d\nitem;e");
    try {
        runImport(GameTable::Item, text);
        QFAIL("the refused row must end the import with an error");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("UNIQUE")), qPrintable(e.text()));
    }
    // Rows a, b and c (number 11): the row refused at 12 ended the import, so nothing was stored
    // for 13.
    QCOMPARE(s->rows(QStringLiteral("item")).size(), 3);
    QCOMPARE(s->db().scalar(QStringLiteral("SELECT Name FROM item WHERE ClassID = 11")).toString(),
             QStringLiteral("c"));
    // The backup was taken before any row was written.
    QCOMPARE(s->backups().size(), 1);
    // The view is back as it was and shows what is stored.
    Dataset &view = s->dm->UniStdItems;
    QCOMPARE(view.searchText(), QStringLiteral("b"));
    // The view's controls are enabled again after the error.
    QVERIFY(!view.controlsDisabled());
    view.setSearchText(QString());
    QCOMPARE(view.recordCount(), 3);
    // No transaction is left open: a later bulk change can start its own.
    Transaction tx(s->db());
    tx.commit();
}

void TestImport::failedBackupChangesNothing_data()
{
    QTest::addColumn<bool>("copyFailsItsCheck");  // else there is no backup folder to be had
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("no backup folder") << false << "item;x"
                                      << "备份数据库失败：";
    QTest::newRow("copy fails its check") << true << "item;x"
                                          << "备份数据库失败：副本检查未通过：";
    // Number 11 is free, 12 taken: without the backup's failure row 11 would stay.
    QTest::newRow("copy fails its check, a row refused as well")
        << true << "item;c\nitem;d"
        << "备份数据库失败：副本检查未通过：";
}

void TestImport::failedBackupChangesNothing()
{
    QFETCH(bool, copyFailsItsCheck);
    QFETCH(QString, text);
    QFETCH(QString, error);
    s->db().exec(QStringLiteral("DELETE FROM item"));
    s->db().exec(QStringLiteral("INSERT INTO item (ClassID, Name) VALUES (12, 'a'), (10, 'b')"));
    s->dm->UniStdItems.refresh();
    // Either the copy is made to fail its check, or a plain file is put where the backup folder
    // belongs so no folder can be had.
    if (copyFailsItsCheck)
        orphanSparePages(s->db());
    else
        s->tree.writeFile(QStringLiteral("Mud2/DB/Back"), "a file where the backup folder belongs");
    try {
        runImport(GameTable::Item, text);
        QFAIL("imported without a backup");
    } catch (const AppError &e) {
        QVERIFY2(e.text().startsWith(error), qPrintable(e.text()));
    }
    // Only the two rows of the setup remain, even in the case where row 11 alone would have been
    // accepted.
    QCOMPARE(s->rows(QStringLiteral("item")).size(), 2);
    QCOMPARE(s->dm->UniStdItems.recordCount(), 2);
    // No transaction is left open after the backup fails.
    QVERIFY(!s->db().inTransaction());
    // When the copy fails its check, no backup is kept.
    if (copyFailsItsCheck)
        QVERIFY(s->backups().isEmpty());
    // The failure comes back only as an AppError; no message is shown.
    QVERIFY(messages->texts().isEmpty());
}

void TestImport::viewIsRestoredAndReread()
{
    Dataset &view = s->dm->UniStdItems;
    // The category filter comes from the settings, which runImport passes on to the import.
    Setup().ItemCategoryExpression = QStringLiteral("StdMode=77");
    view.applyFilter(Setup().ItemCategoryExpression);
    view.setSearchText(QStringLiteral("新"));
    // Nothing matches both filters before the import.
    QCOMPARE(view.recordCount(), 0);
    // The third token is StdMode: 新剑 gets 77 and passes the category filter, 新甲 gets 78 and does
    // not.
    QVERIFY(!runImport(GameTable::Item, QStringLiteral("item;新剑;77\nitem;新甲;78")).refused);
    QVERIFY(view.filtered());
    QCOMPARE(view.filter(), QStringLiteral("StdMode=77"));
    QCOMPARE(view.searchText(), QStringLiteral("新"));
    // The filter and search are back, and the view was read again: it shows 新剑 alone.
    QCOMPARE(view.recordCount(), 1);  // the new row that passes both filters
    QCOMPARE(view.textAt(0, 3), QStringLiteral("新剑"));
}

void TestImport::viewGetsOnlyWhatWasCommitted_data()
{
    QTest::addColumn<bool>("copyFailsItsCheck");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");  // the names the item grid shows afterwards
    QTest::addColumn<QString>("error");  // how the error starts; empty: none
    // Each row gives the grid's names afterwards, in table order, and the start of the expected
    // error, or none.
    QTest::newRow("imported") << false << "item;c" << QStringList {"a", "b", "c"} << QString();
    // Numbers 11, 12 (taken: the engine refuses it): row 11 is committed.
    QTest::newRow("a row refused")
        << false << "item;c\nitem;d\nitem;e" << QStringList {"a", "b", "c"} << "UNIQUE";
    // When the backup fails its check, nothing is imported and the grid keeps its two rows.
    QTest::newRow("the backup fails its check")
        << true << "item;c" << QStringList {"a", "b"} << "备份数据库失败：副本检查未通过：";
}

// The grid follows the rows the import committed, and nothing else: a row
// changed behind its back keeps what the grid holds (no table read again).
void TestImport::viewGetsOnlyWhatWasCommitted()
{
    QFETCH(bool, copyFailsItsCheck);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QFETCH(QString, error);
    s->db().exec(QStringLiteral("DELETE FROM item"));
    s->db().exec(QStringLiteral("INSERT INTO item (ClassID, Name) VALUES (12, 'a'), (10, 'b')"));
    Dataset &view = s->dm->UniStdItems;
    view.refresh();
    // Changed behind the view's back; since the expected names still begin with "a", the grid must
    // keep its own copy of row 12.
    s->db().exec(QStringLiteral("UPDATE item SET Name = 'outside' WHERE ClassID = 12"));
    if (copyFailsItsCheck)
        orphanSparePages(s->db());
    QString thrown;
    try {
        runImport(GameTable::Item, text);
    } catch (const AppError &e) {
        thrown = e.text();
    }
    // No error when none is expected; otherwise the error must contain the expected text.
    QVERIFY2(error.isEmpty() ? thrown.isEmpty() : thrown.contains(error), qPrintable(thrown));
    QStringList names;
    for (int r = 0; r < view.recordCount(); ++r)
        names << view.textAt(r, view.columnIndex(QStringLiteral("Name")));
    QCOMPARE(names, shown);
    // The table holds as many rows as the grid shows.
    QCOMPARE(s->rows(QStringLiteral("item")).size(), shown.size());
}

void TestImport::progressReachesTheLastLine()
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("item;n%1;%2").arg(i).arg(i % 50);
    ImportOptions o;
    o.clearFirst = true;
    // A report after every 64th line and after the last: 1000 / 64 = 15 reports at 63, 127, …,
    // 959, plus one at 999, which makes 16.
    o.progressInterval = 64;
    QList<int> positions;
    // ImportText is called on the table itself, not through a view, with a callback that gets the
    // position and the line count.
    ImportResult r = ImportText(s->dm->UniStdItems.table(), GameTable::Item, lines.join(u'\n'), o,
                                [&](int position, int maximum) {
                                    // The maximum is the number of lines, 1000, in every report.
                                    QCOMPARE(maximum, 1000);
                                    positions << position;
                                });
    QCOMPARE(r.rows, 1000);
    // nextNumber is checked after 1000 rows imported into the cleared table.
    QCOMPARE(r.nextNumber, 1000);
    QCOMPARE(positions.size(), 1000 / 64 + 1);
    QCOMPARE(positions.first(), 63);
    QCOMPARE(positions.last(), 999);
    // All 1000 lines were stored.
    QCOMPARE(s->count(QStringLiteral("item")), 1000);
}

int runImportTests(int argc, char **argv)
{
    TestImport t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_import.moc"
