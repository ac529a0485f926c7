// Row copy (F1) and the logic of the batch fill.
#include "batchfill.h"
#include "errors.h"
#include "guard.h"
#include "messages.h"
#include "rowcopy.h"
#include "tablesfixture.h"
#include "viewloan.h"
#include "viewops.h"

#include <QAbstractTableModel>
#include <QTest>

// Qt Test cases for copying the current row with copyCurrentRow and for the batch fill helpers.
// Each test builds its own TablesFixture database and opens its views before acting on them.
class TestRowCopy : public QObject {
    Q_OBJECT
private slots:
    void copyNumbersAfterTheWholeTable_data();
    void copyNumbersAfterTheWholeTable();
    void copyKeepsQuotesAndNulls();
    void gapCollisionIsReported();
    void emptyViewCopiesNothing();
    void fillAccepts_data();
    void fillAccepts();
    void fillRefusals_data();
    void fillRefusals();
    void fillValues_data();
    void fillValues();
    void fillWritesOnlyTheSelectedCells();
    void fillRefusesValuesTheColumnCannotHold();
};

// The expected ClassID is the rule's offset plus the row count of the whole table. For example, 57
// monsters numbered 200000..200056 expect 200057 and the name mon_200057. The table is passed as
// an int holding a GameTable value.
void TestRowCopy::copyNumbersAfterTheWholeTable_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("classId");
    QTest::addColumn<QString>("className");
    QTest::newRow("items") << int(GameTable::Item) << 120 << ""
                           << "120"
                           << "Item_120";
    QTest::newRow("57 monsters") << int(GameTable::Monster) << 57 << ""
                                 << "200057"
                                 << "mon_200057";
    QTest::newRow("skills") << int(GameTable::Skill) << 4 << ""
                            << "100004"
                            << "Skill_100004";
    // The count is of the whole table, not of what the filter shows.
    QTest::newRow("items under a filter") << int(GameTable::Item) << 500 << "ClassID<3"
                                          << "500"
                                          << "Item_500";
}

// Fills the table with ClassIDs offset..offset+rows-1 and stands the view on record 1. It then
// checks the row appended at the highest rowid, which must carry that record's fields under a new
// number and name.
void TestRowCopy::copyNumbersAfterTheWholeTable()
{
    QFETCH(int, table);
    QFETCH(int, rows);
    QFETCH(QString, filter);
    QFETCH(QString, classId);
    QFETCH(QString, className);
    TablesFixture f;
    ScopedScriptedMessages messages;
    const GameTable t = GameTable(table);
    const RowCopyRule rule = rowCopyRule(t);
    const QString name = t == GameTable::Item      ? "item"
                         : t == GameTable::Monster ? "monster"
                                                   : "skill";
    const QString nameCol = t == GameTable::Skill ? "SkillName" : "Name";
    // The begin/commit pair commits the inserts together, so a 500-row fill is one transaction.
    f.db.exec("begin");
    for (int i = 0; i < rows; ++i)
        f.exec(QStringLiteral("insert into %1(ClassID, ClassName, %2) values(?, ?, ?)")
                   .arg(name, nameCol),
               {rule.offset + i, rule.prefix + QString::number(rule.offset + i),
                QStringLiteral("n%1").arg(i)});
    // Rowid 2 is the second insert: ClassID offset+1, name n1. Record 1 shows this row both
    // unfiltered and under ClassID<3, so ClassType 'T' (and Lvl 3 for monsters) checks that
    // columns beyond the name are copied.
    f.exec(QStringLiteral("update %1 set ClassType = 'T' where rowid = 2").arg(name));
    if (t == GameTable::Monster)
        f.exec("update monster set Lvl = 3 where rowid = 2");
    f.db.exec("commit");
    f.openViews();
    Dataset &view = t == GameTable::Item      ? f.items
                    : t == GameTable::Monster ? f.monsters
                                              : f.skills;
    if (!filter.isEmpty())
        view.applyFilter(filter);
    view.moveTo(1);

    QCOMPARE(copyCurrentRow(view, rule), RowCopyResult::Inserted);
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(f.count(name), rows + 1);
    // The copy is found as the row with the highest rowid, not by its ClassID.
    const QString last = "where rowid = (select max(rowid) from " + name + ")";
    QCOMPARE(f.column(name, "ClassID", last), QStringList {classId});
    QCOMPARE(f.column(name, "ClassName", last), QStringList {className});
    // The copy's name is the source name with "*" appended.
    QCOMPARE(f.column(name, nameCol, last), QStringList {"n1*"});
    QCOMPARE(f.column(name, "ClassType", last), QStringList {"T"});
    if (t == GameTable::Monster)
        QCOMPARE(f.column(name, "Lvl", last), QStringList {"3"});
    // The copy joined the table and the view, which stands on the copied row.
    QCOMPARE(view.recNo(), 1);
    QCOMPARE(view.text(view.columnIndex(nameCol)), QStringLiteral("n1"));
    // The table's row count grew by one, even when the filter shows only a few rows.
    QCOMPARE(view.table().rowCount(), rows + 1);
}

// The name mixes quotes with SQL text and must come back verbatim, plus "*" on the copy. quote()
// and typeof() show each storage class is kept: the integer 5, the real 1.5, a value past 32 bits,
// and NULL.
void TestRowCopy::copyKeepsQuotesAndNulls()
{
    TablesFixture f;
    f.exec("insert into item(ClassID, ClassName, Name, StdMode, IncExp, Crit) values(0, 'Item_0', "
           "?, 5, 1.5, 9000000000)",
           {QStringLiteral("O'Hara's ');drop table item;--")});
    f.openViews();
    QCOMPARE(copyCurrentRow(f.items, rowCopyRule(GameTable::Item)), RowCopyResult::Inserted);
    QCOMPARE(f.column("item", "Name"),
             QStringList({"O'Hara's ');drop table item;--", "O'Hara's ');drop table item;--*"}));
    QCOMPARE(f.column("item", "quote(StdMode)"), QStringList({"5", "5"}));
    QCOMPARE(f.column("item", "quote(IncExp)"), QStringList({"1.5", "1.5"}));
    QCOMPARE(f.column("item", "quote(Crit)"), QStringList({"9000000000", "9000000000"}));
    // An empty cell stays empty (NULL), it does not become text.
    QCOMPARE(f.column("item", "quote(Shape)"), QStringList({"NULL", "NULL"}));
    QCOMPARE(f.column("item", "typeof(ClassID)"), QStringList({"integer", "integer"}));
}

void TestRowCopy::gapCollisionIsReported()
{
    // Items 0..9 and 11: eleven rows, the copy tries 11, which is taken.
    TablesFixture f;
    ScopedScriptedMessages messages;
    // ClassID 10 is missing, so eleven rows make the copy try 11, which row 11 already holds.
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11})
        f.exec("insert into item(ClassID, Name) values(?, 'x')", {id});
    f.openViews();
    f.items.moveTo(4);
    QString refusal;
    // On refusal the engine's message goes to the out-parameter instead of a message box.
    QCOMPARE(copyCurrentRow(f.items, rowCopyRule(GameTable::Item), &refusal),
             RowCopyResult::Refused);
    // The engine's text comes back; the window says "请检查ClassID值是否连贯".
    QVERIFY2(refusal.contains(QStringLiteral("UNIQUE")), qPrintable(refusal));
    QVERIFY(messages.shown.isEmpty());
    // No row was added, and the view stays on record 4.
    QCOMPARE(f.count("item"), 11);
    QCOMPARE(f.items.recNo(), 4);
}

// The filter ClassID=5 hides the only item and the monster table has no rows. Both calls return
// Nothing and insert no row.
void TestRowCopy::emptyViewCopiesNothing()
{
    TablesFixture f;
    ScopedScriptedMessages messages;
    f.exec("insert into item(ClassID, Name) values(0, 'x')");
    f.openViews();
    f.items.applyFilter("ClassID=5");
    QCOMPARE(copyCurrentRow(f.items, rowCopyRule(GameTable::Item)), RowCopyResult::Nothing);
    QCOMPARE(copyCurrentRow(f.monsters, rowCopyRule(GameTable::Monster)), RowCopyResult::Nothing);
    QCOMPARE(f.count("item"), 1);
    QCOMPARE(f.count("monster"), 0);
    QVERIFY(messages.shown.isEmpty());
}

// Integer columns up to 32 bits and float columns are accepted. The bigint column Crit and the
// text column Name are not.
void TestRowCopy::fillAccepts_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("tinyint") << "Shape" << true;
    QTest::newRow("smallint") << "Weight" << true;
    QTest::newRow("word") << "Looks" << true;
    QTest::newRow("int") << "StdMode" << true;
    QTest::newRow("float") << "IncExp" << true;
    QTest::newRow("bigint") << "Crit" << false;
    QTest::newRow("text") << "Name" << false;
}

void TestRowCopy::fillAccepts()
{
    QFETCH(QString, column);
    QFETCH(bool, accepted);
    TablesFixture f;
    f.exec("insert into item(ClassID, Name) values(0, 'x')");
    f.openViews();
    const int c = f.items.columnIndex(column);
    QCOMPARE(batchFillAccepts(f.items.column(c).type), accepted);
    // With an empty selection, batchFillRefusal returns an empty string exactly for the accepted
    // types. So a numeric column with nothing selected is not refused on type grounds.
    QCOMPARE(batchFillRefusal(f.items, c, {}).isEmpty(), accepted);
}

// An empty refusal means the fill may go ahead. A text column gets the numeric-only message even
// when the selection spans two columns, so the type check wins over the one-column check.
void TestRowCopy::fillRefusals_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QList<QPoint>>("cells");  // (row, column name index into {StdMode, Shape})
    QTest::addColumn<QString>("refusal");
    QTest::newRow("text column") << "Name" << QList<QPoint> {} << "该功能仅可修改数值";
    QTest::newRow("one column block") << "StdMode" << QList<QPoint> {{0, 0}, {1, 0}, {2, 0}} << "";
    QTest::newRow("two columns") << "StdMode" << QList<QPoint> {{0, 0}, {0, 1}, {1, 0}, {1, 1}}
                                 << "该功能仅可修改单列数据(需框选单列1个以上数据)";
    QTest::newRow("text column spanning two")
        << "Name" << QList<QPoint> {{0, 0}, {0, 1}} << "该功能仅可修改数值";
}

void TestRowCopy::fillRefusals()
{
    QFETCH(QString, current);
    QFETCH(QList<QPoint>, cells);
    QFETCH(QString, refusal);
    TablesFixture f;
    for (int i = 0; i < 3; ++i)
        f.exec("insert into item(ClassID, Name) values(?, 'x')", {i});
    f.openViews();
    const int cols[2] = {f.items.columnIndex("StdMode"), f.items.columnIndex("Shape")};
    QModelIndexList list;
    // Indexes of a plain model carry the (row, column) pairs of the selection.
    struct Model : QAbstractTableModel {
        int rowCount(const QModelIndex & = {}) const override { return 10; }
        int columnCount(const QModelIndex & = {}) const override { return 100; }
        QVariant data(const QModelIndex &, int) const override { return {}; }
    } m;
    for (const QPoint &p : cells)
        list << m.index(p.x(), cols[p.y()]);
    QCOMPARE(batchFillRefusal(f.items, f.items.columnIndex(current), list), refusal);
}

// Each value is base + step × i. The extremes row gives 9999999999999 + 9999999999999 =
// 19999999999998, past 32 bits. A count of 1 yields only the base.
void TestRowCopy::fillValues_data()
{
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("base and step")
        << qint64(100) << qint64(5) << 4 << QStringList {"100", "105", "110", "115"};
    QTest::newRow("step 0") << qint64(7) << qint64(0) << 3 << QStringList {"7", "7", "7"};
    QTest::newRow("negative step") << qint64(2) << qint64(-3) << 3 << QStringList {"2", "-1", "-4"};
    QTest::newRow("extremes") << qint64(9999999999999) << qint64(9999999999999) << 2
                              << QStringList {"9999999999999", "19999999999998"};
    QTest::newRow("one cell") << qint64(-5) << qint64(1) << 1 << QStringList {"-5"};
}

void TestRowCopy::fillValues()
{
    QFETCH(qint64, base);
    QFETCH(qint64, step);
    QFETCH(int, count);
    QFETCH(QStringList, values);
    QCOMPARE(batchFillValues(base, step, count), values);
}

// The filter hides ClassID 0, so shown row r is ClassID r+1.
void TestRowCopy::fillWritesOnlyTheSelectedCells()
{
    TablesFixture f;
    for (int i = 0; i < 6; ++i)
        f.exec("insert into item(ClassID, Name, StdMode, Shape, IncExp) values(?, 'x', 1, 1, 0)",
               {i});
    f.openViews();
    // Shown rows {1, 2, 4} are ClassIDs 2, 3 and 5, which take 100, 105 and 110.
    f.items.applyFilter("ClassID>=1");  // shown rows 0.. are ClassID 1..
    const int c = f.items.columnIndex("StdMode");
    f.items.moveTo(0);
    // The unsaved Name edit on shown row 0 (ClassID 1) must reach the table before the fill
    // writes.
    f.items.setValue(f.items.columnIndex("Name"), "pending");  // saved first
    {
        // As the fill's dialog lends the view: the pending edit is posted first.
        ViewLoan loan(f.items);
        BatchFill(f.items.table(), c, f.items.storedRows({1, 2, 4}), batchFillValues(100, 5, 3));
    }
    // Only the selected StdMode cells changed. Shape and the other Name values keep their old
    // contents.
    QCOMPARE(f.column("item", "StdMode"), QStringList({"1", "1", "100", "105", "1", "110"}));
    QCOMPARE(f.column("item", "Shape"), QStringList({"1", "1", "1", "1", "1", "1"}));
    QCOMPARE(f.column("item", "Name"), QStringList({"x", "pending", "x", "x", "x", "x"}));
    // The view reads the filled value back at shown row 2, which is ClassID 3.
    QCOMPARE(f.items.textAt(2, c), QStringLiteral("105"));
    // A floating-point column takes integers too.
    const int e = f.items.columnIndex("IncExp");
    // Shown rows 0 and 1 (ClassIDs 1 and 2) take -2 and 1, and the column stores them as reals.
    BatchFill(f.items.table(), e, f.items.storedRows({0, 1}), batchFillValues(-2, 3, 2));
    QCOMPARE(f.column("item", "IncExp"), QStringList({"0.0", "-2.0", "1.0", "0.0", "0.0", "0.0"}));
}

// Out-of-range values raise AppError, and the column keeps every old value, including cells whose
// new value would have fit.
void TestRowCopy::fillRefusesValuesTheColumnCannotHold()
{
    TablesFixture f;
    for (int i = 0; i < 4; ++i)
        f.exec("insert into item(ClassID, Name, Shape, Weight) values(?, 'x', 9, 9)", {i});
    f.openViews();
    const int shape = f.items.columnIndex("Shape");  // 0..255
    const int weight = f.items.columnIndex("Weight");  // -32768..32767
    // 200, 220, 240, 260: only the fourth passes 255, yet none of the four cells is written.
    QVERIFY_THROWS_EXCEPTION(AppError,
                             BatchFill(f.items.table(), shape, f.items.storedRows({0, 1, 2, 3}),
                                       batchFillValues(200, 20, 4)));
    QCOMPARE(f.column("item", "Shape"), QStringList({"9", "9", "9", "9"}));
    // The step of -2 gives 1 and then -1, below Shape's range.
    QVERIFY_THROWS_EXCEPTION(AppError, BatchFill(f.items.table(), shape, f.items.storedRows({0, 1}),
                                                 batchFillValues(1, -2, 2)));
    QCOMPARE(f.column("item", "Shape"), QStringList({"9", "9", "9", "9"}));
    try {
        // 32767 fits but the second value, 32768, does not, and the error text names that value.
        BatchFill(f.items.table(), weight, f.items.storedRows({0, 1}),
                  batchFillValues(32767, 1, 2));
        QFAIL("32768 went into a 16-bit column");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("32768")), qPrintable(e.text()));
    }
    QCOMPARE(f.column("item", "Weight"), QStringList({"9", "9", "9", "9"}));
    // The view still shows the old value after the refused fill.
    QCOMPARE(f.items.textAt(0, weight), QStringLiteral("9"));
}

QTEST_MAIN(TestRowCopy)
#include "test_rowcopy.moc"
