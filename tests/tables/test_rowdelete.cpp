// The table's row delete: every named row goes or none, the view follows and
// keeps its filter, and the run is one change that undo puts back, on the
// database (a few rows, many rows) and in memory.
#include "errors.h"
#include "rowdelete.h"
#include "tablechange.h"
#include "tablesfixture.h"

#include <QTest>
#include <memory>
#include <vector>

// Each test slot builds its own TablesFixture and Dataset. Nothing carries over between rows of
// the data table or between slots.
class TestRowDelete : public QObject {
    Q_OBJECT
private slots:
    void deletesTheRowsAsOneChange_data();
    void deletesTheRowsAsOneChange();
    void refusedDeletesNothing();
};

namespace {

// The declared type is "text" for FieldType::Text and "int" for every other type, so the Int32
// ClassID column gets "int".
DatasetColumn column(const char *name, FieldType type)
{
    DatasetColumn c;
    c.name = QString::fromLatin1(name);
    c.type = type;
    c.declaredType = type == FieldType::Text ? QStringLiteral("text") : QStringLiteral("int");
    return c;
}

// ClassIDs 0..rows-1 in the table (database) or in the view itself (memory).
void fill(TablesFixture &f, Dataset &view, bool memory, int rows)
{
    // In memory the view has no table behind it. It gets its own two columns, and each row is
    // appended, given its ClassID and name, and posted one by one.
    if (memory) {
        view.setMemoryColumns(
            {column("ClassID", FieldType::Int32), column("Name", FieldType::Text)});
        view.open();
        for (int i = 0; i < rows; ++i) {
            view.append();
            view.setValue(0, i);
            view.setValue(1, QStringLiteral("n%1").arg(i));
            view.post();
        }
        return;
    }
    // The inserts run inside one begin/commit pair, so the 900-row case is one transaction rather
    // than one per insert.
    f.db.exec("begin");
    for (int i = 0; i < rows; ++i)
        f.exec("insert into item(ClassID, Name) values(?, ?)", {i, QStringLiteral("n%1").arg(i)});
    f.db.exec("commit");
    // The view is attached and opened only after the rows are committed, so open() loads every
    // filled row.
    view.setTable(&f.db, QStringLiteral("item"));
    view.open();
}

// Reads ClassID as text in the view's current record order, so a delete, filter or undo shows up
// directly in the list.
QStringList shownIds(const Dataset &view)
{
    QStringList ids;
    const int c = view.columnIndex(QStringLiteral("ClassID"));
    for (int r = 0; r < view.recordCount(); ++r)
        ids << view.textAt(r, c);
    return ids;
}

// Half-open range: numbers(0, 3) gives "0", "1", "2", and it is empty when to <= from.
QStringList numbers(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << QString::number(i);
    return out;
}

}  // namespace

void TestRowDelete::deletesTheRowsAsOneChange_data()
{
    QTest::addColumn<bool>("memory");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("named");  // stored rows given to the delete
    QTest::addColumn<int>("gone");
    // 0, 2, … 898: 450 positions, the even half of the 900-row case.
    QList<int> everyOther;
    for (int r = 0; r < 900; r += 2)
        everyOther << r;
    QTest::newRow("a few rows") << false << 9 << QList<int> {1, 2, 5} << 3;
    QTest::newRow("the last rows") << false << 6 << QList<int> {4, 5} << 2;
    QTest::newRow("many rows") << false << 900 << everyOther << 450;
    // Position 4 twice and 99 past the end of 6 rows: only one row goes. The duplicate counts once
    // and the out-of-range position is ignored.
    QTest::newRow("a row named twice, one out of range")
        << false << 6 << QList<int> {4, 4, 99} << 1;
    QTest::newRow("in memory") << true << 9 << QList<int> {1, 2, 5} << 3;
}

void TestRowDelete::deletesTheRowsAsOneChange()
{
    QFETCH(bool, memory);
    QFETCH(int, rows);
    QFETCH(QList<int>, named);
    QFETCH(int, gone);
    TablesFixture f;
    Dataset view(QStringLiteral("rows"));
    fill(f, view, memory, rows);
    // Collects every TableChange the table hands over, so the test can insist on exactly one per
    // delete run.
    std::vector<std::unique_ptr<TableChange>> changes;
    view.table().setChangeSink(
        [&](std::unique_ptr<TableChange> c) { changes.push_back(std::move(c)); });
    // The filter is set before the delete so the test can check that it survives. ClassID>=0
    // matches every row, so the shown list must equal the stored one.
    view.applyFilter(QStringLiteral("ClassID>=0"));
    // Expected survivors: named positions are blanked, skipped when >= rows, then removed.
    // Positions equal ClassIDs because fill inserts 0..rows-1 in order; rows 9 with {1, 2, 5}
    // leaves 0 3 4 6 7 8.
    QStringList left = numbers(0, rows);
    for (int p : named)
        if (p < rows)
            left[p].clear();
    left.removeAll(QString());

    // DeleteRows returns the number of rows actually removed, so duplicates and out-of-range
    // positions don't count.
    QCOMPARE(DeleteRows(view.table(), std::vector<int>(named.begin(), named.end())), gone);
    // Only the database case has a stored table to read back.
    if (!memory)
        QCOMPARE(f.column("item", "ClassID"), left);
    QCOMPARE(shownIds(view), left);
    QCOMPARE(view.filter(), QStringLiteral("ClassID>=0"));
    QVERIFY(view.filtered());

    // The whole run is one change: its text carries the count and its rowCount equals gone.
    QCOMPARE(changes.size(), size_t(1));
    QCOMPARE(changes[0]->text(), QStringLiteral("删除 %1 条记录").arg(gone));
    QCOMPARE(changes[0]->rowCount(), gone);
    // One undo puts every deleted row back, in the table and in the view, in the original order.
    changes[0]->undo();
    if (!memory)
        QCOMPARE(f.column("item", "ClassID"), numbers(0, rows));
    QCOMPARE(shownIds(view), numbers(0, rows));
}

void TestRowDelete::refusedDeletesNothing()
{
    TablesFixture f;
    Dataset view(QStringLiteral("rows"));
    fill(f, view, false, 6);
    // The trigger aborts the delete of ClassID 4, the last of the three named rows. Rows 1 and 2
    // must still be there afterwards, so the run is all or nothing.
    f.exec("create trigger keep before delete on item when old.ClassID = 4 "
           "begin select raise(abort, 'kept'); end");
    int handedOver = 0;
    view.table().setChangeSink([&](std::unique_ptr<TableChange>) { ++handedOver; });
    // The cursor sits on record 2, itself a named row, to show the failed delete leaves the
    // position unchanged.
    view.moveTo(2);
    QVERIFY_THROWS_EXCEPTION(AppError, DeleteRows(view.table(), {1, 2, 4}));
    QCOMPARE(f.column("item", "ClassID"), numbers(0, 6));
    QCOMPARE(shownIds(view), numbers(0, 6));
    QCOMPARE(view.recNo(), 2);
    // A refused delete hands no change to the sink, so there is nothing to undo.
    QCOMPARE(handedOver, 0);
}

QTEST_MAIN(TestRowDelete)
#include "test_rowdelete.moc"
