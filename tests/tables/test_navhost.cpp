// The host side of the navigator on a real file: batch deletion, all or none,
// for a few rows and for many.
#include "errors.h"
#include "guard.h"
#include "navhost.h"
#include "tablesfixture.h"

#include <QTest>

// Every test opens its own fixture, so rows, triggers and view state do not carry over between
// rows or slots.
class TestNavHost : public QObject {
    Q_OBJECT
private slots:
    void batchDelete_data();
    void batchDelete();
    void batchDeleteLeavesTheCursor_data();
    void batchDeleteLeavesTheCursor();
    void saveReportsARefusal();
};

void TestNavHost::batchDelete_data()
{
    QTest::addColumn<int>("rows");
    // Row r is selected when r % every == 0, so every 3 over 9 rows selects 0, 3 and 6.
    QTest::addColumn<int>("every");  // every n-th shown row is selected
    QTest::addColumn<bool>("refuse");
    QTest::newRow("a few rows") << 9 << 3 << false;
    QTest::newRow("many rows") << 900 << 2 << false;
    QTest::newRow("a few rows, one refused") << 9 << 3 << true;
    QTest::newRow("many rows, one refused") << 900 << 2 << true;
}

void TestNavHost::batchDelete()
{
    QFETCH(int, rows);
    QFETCH(int, every);
    QFETCH(bool, refuse);
    TablesFixture f;
    f.db.exec("begin");
    for (int i = 0; i < rows; ++i)
        f.exec("insert into item(ClassID, Name) values(?, ?)", {i, QStringLiteral("n%1").arg(i)});
    f.db.exec("commit");
    // The last selected row cannot go: nothing may go then.
    const int lastSelected = ((rows - 1) / every) * every;
    // The trigger refuses the last selected row, so the refusal comes after the earlier deletions.
    // The checks below expect none of them to remain.
    if (refuse)
        f.exec(QStringLiteral("create trigger keep before delete on item when old.ClassID = %1 "
                              "begin select raise(abort, 'kept'); end")
                   .arg(lastSelected));
    f.openViews();
    // The filter keeps every row visible, and the test then checks that it is still set after the
    // deletion.
    f.items.applyFilter(QStringLiteral("ClassID>=0"));
    QList<int> selected;
    QStringList left;
    // Rows were inserted with ClassID equal to their position, so shown row r has ClassID r. The
    // expected survivors are kept as text, because column returns text.
    for (int r = 0; r < rows; ++r) {
        if (r % every == 0)
            selected << r;
        else
            left << QString::number(r);
    }
    // The cursor is on a row that is not selected, away from the first row.
    f.items.moveTo(1);
    if (refuse) {
        // With a refused row, the call throws and both the table and the view still hold every
        // row.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 NavigatorHostAction(f.items, NavButton::Delete, selected, true));
        QCOMPARE(f.count("item"), rows);
        QCOMPARE(f.items.recordCount(), rows);
        return;
    }
    // With BatchDel on, the call deletes the selected rows and returns true.
    QVERIFY(NavigatorHostAction(f.items, NavButton::Delete, selected, true));
    QCOMPARE(f.column("item", "ClassID"), left);
    // The view is re-read after the deletion and shows only the survivors.
    QCOMPARE(f.items.recordCount(), left.size());
    QCOMPARE(f.items.filter(), QStringLiteral("ClassID>=0"));
    // Without BatchDel the selection deletes nothing.
    QVERIFY(!NavigatorHostAction(f.items, NavButton::Delete, {0, 1}, false));
    QCOMPARE(f.count("item"), left.size());
}

void TestNavHost::batchDeleteLeavesTheCursor_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("every");  // every n-th shown row from `from` on is selected
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("currentAfter");  // its ClassID
    // 9 rows, every 3 from 0, select 0, 3 and 6. Row 4 is not selected, so the cursor stays on
    // ClassID 4.
    QTest::newRow("a few rows, the current one stays") << 9 << 0 << 3 << 4 << "4";
    // The current row 3 is deleted, and the cursor moves to the next surviving row, ClassID 4.
    QTest::newRow("a few rows, the current one goes") << 9 << 0 << 3 << 3 << "4";
    QTest::newRow("many rows, the current one stays") << 900 << 0 << 2 << 5 << "5";
    QTest::newRow("many rows, the current one goes") << 900 << 0 << 2 << 4 << "5";
    // Rows 6, 7 and 8 go. No row follows the current one, so the cursor falls back to the nearest
    // earlier survivor, 5.
    QTest::newRow("the current row and every row after it go") << 9 << 6 << 1 << 7 << "5";
    // 901 rows, every 2, select the even rows up to 900. The current row 900 is the last row, so
    // the cursor moves back to 899.
    QTest::newRow("many rows, the last with the current one") << 901 << 0 << 2 << 900 << "899";
}

void TestNavHost::batchDeleteLeavesTheCursor()
{
    QFETCH(int, rows);
    QFETCH(int, from);
    QFETCH(int, every);
    QFETCH(int, current);
    QFETCH(QString, currentAfter);
    TablesFixture f;
    f.db.exec("begin");
    for (int i = 0; i < rows; ++i)
        f.exec("insert into item(ClassID, Name) values(?, ?)", {i, QStringLiteral("n%1").arg(i)});
    f.db.exec("commit");
    f.openViews();
    QList<int> selected;
    // The selection holds shown rows from `from` onward in steps of `every`.
    for (int r = from; r < rows; r += every)
        selected << r;
    f.items.moveTo(current);
    QVERIFY(NavigatorHostAction(f.items, NavButton::Delete, selected, true));
    // text reads the given column of the current row, which shows where the cursor landed.
    QCOMPARE(f.items.text(f.items.columnIndex(QStringLiteral("ClassID"))), currentAfter);
}

void TestNavHost::saveReportsARefusal()
{
    TablesFixture f;
    f.exec("insert into item(ClassID, Name) values(0, 'a'), (1, 'b')");
    f.openViews();
    ErrorHook::clearLast();
    // The first row gets ClassID 1, which the second row already has.
    f.items.setValue(QStringLiteral("ClassID"), 1);
    // SaveView reports the failure by returning false instead of throwing, and the error hook
    // records the database's UNIQUE message.
    QVERIFY(!SaveView(f.items));
    // After the refusal the row is still being edited, so the user can correct it.
    QCOMPARE(f.items.state(), Dataset::State::Edit);
    QVERIFY(ErrorHook::last().contains(QStringLiteral("UNIQUE")));
    // 5 is a free ClassID, so the same pending edit now saves.
    f.items.setValue(QStringLiteral("ClassID"), 5);
    QVERIFY(SaveView(f.items));
    // The edited first row now has ClassID 5, and the second row is unchanged.
    QCOMPARE(f.column("item", "ClassID"), QStringList({"5", "1"}));
    QVERIFY(!SaveView(f.items));  // nothing pending
}

QTEST_MAIN(TestNavHost)
#include "test_navhost.moc"
