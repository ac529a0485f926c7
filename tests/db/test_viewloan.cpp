// A view lent to an operation comes back as the window had it: filter,
// search, current row, one reset, however the operation ends.
#include "dataset.h"
#include "dbtestutil.h"
#include "guard.h"
#include "viewloan.h"

#include <QSignalSpy>
#include <stdexcept>

namespace {

// Column positions follow the order setMemoryColumns is given below: Id is 0, Name is 1, and Kind,
// used only as the literal 2, is third.
constexpr int kId = 0;
constexpr int kName = 1;

// Six fruits; the window shows kind 1 whose name holds "a" (ids 0, 3, 4) with
// id 3 current. Id 5, the last row, is hidden by the filter.
struct Fruits {
    // The view holds the rows in memory, not in a database file, so the tests run without a file.
    Fruits() : view(QStringLiteral("fruits"))
    {
        const auto column = [](const char *name, const char *type) {
            DatasetColumn c;
            c.name = QString::fromLatin1(name);
            c.declaredType = QString::fromLatin1(type);
            return c;
        };
        view.setMemoryColumns({column("Id", "int"), column("Name", "text"), column("Kind", "int")});
        view.open();
        const QList<std::pair<const char *, int>> rows = {
            {"apple", 1}, {"banana", 2}, {"cherry", 1}, {"apricot", 1}, {"avocado", 1}, {"date", 2}};
        // One row buffer is refilled and appended for each fruit, so each pass must set every
        // column again.
        DatasetRow row(view);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            row.setInteger(kId, i);
            const QString name = QString::fromLatin1(rows[i].first);  // outlives appendRow
            row.setText(kName, name);
            row.setInteger(2, rows[i].second);
            view.appendRow(row);
            // The test cases read marks[N] as the row with id N, so this relies on appendRow
            // leaving the appended row current.
            marks[int(i)] = view.bookmark();
        }
        // Kind=1 keeps apple, cherry, apricot and avocado (ids 0, 2, 3, 4); the search "a" then
        // drops cherry, leaving 0,3,4.
        view.applyFilter(QStringLiteral("Kind=1"));
        view.setSearchText(QStringLiteral("a"));
        goToId(3);
    }

    // Reads ids through the view's records, so only rows that pass both filter and search appear,
    // in shown order.
    QString shownIds() const
    {
        QStringList ids;
        for (int r = 0; r < view.recordCount(); ++r)
            ids << view.textAt(r, kId);
        return ids.join(u',');
    }
    // Walks the table's physical rows and ignores filter and search, so an edit or delete that
    // reached the stored rows shows here even while the window hides that row.
    QString names() const
    {
        QStringList all;
        for (int p = 0; p < view.table().rowCount(); ++p)
            all << view.table().value(p, kName).toString();
        return all.join(u',');
    }
    // A negative recNo means no current row, reported as -1.
    int currentId() const { return view.recNo() < 0 ? -1 : view.value(kId).toInt(); }
    // A hidden id matches no shown record, so the cursor stays put; ids are unique, so at most one
    // move happens.
    void goToId(int id)
    {
        for (int r = 0; r < view.recordCount(); ++r)
            if (view.textAt(r, kId).toInt() == id)
                view.moveTo(r);
    }
    // Checks every part of the state the constructor set, plus enabled controls and Browse state;
    // the delete cases pass 0,4 because id 3 is gone.
    void verifyWindowsView(const QString &shown = QStringLiteral("0,3,4")) const
    {
        QCOMPARE(view.filter(), QStringLiteral("Kind=1"));
        QVERIFY(view.filtered());
        QCOMPARE(view.searchText(), QStringLiteral("a"));
        QCOMPARE(shownIds(), shown);
        QVERIFY(!view.controlsDisabled());
        QCOMPARE(view.state(), Dataset::State::Browse);
    }

    Dataset view;
    QMap<int, Dataset::Bookmark> marks;  // by id
};

}  // namespace

class TestViewLoan : public QObject {
    Q_OBJECT
private slots:
    void viewComesBack_data();
    void viewComesBack();
    void nestedLoansAreHeardOnce();
    void partThatCannotComeBackLeavesTheOthers_data();
    void partThatCannotComeBackLeavesTheOthers();
};

void TestViewLoan::viewComesBack_data()
{
    // Each flag says whether the loan lifts that part of the window's view while lent; lifting
    // both shows all six rows.
    QTest::addColumn<bool>("liftSearch");
    QTest::addColumn<bool>("liftFilter");
    // walk: visits every row it sees and stays on the last; fail: the same, then
    // edits the name of that row and throws; delete: deletes the current row.
    QTest::addColumn<QString>("operation");
    // remembered (no call), first, stay, to N (that id, where left otherwise),
    // to N or first.
    QTest::addColumn<QString>("cursor");
    QTest::addColumn<QString>("seen");  // the ids shown while lent
    QTest::addColumn<int>("currentAfter");

    // With nothing lifted the walk ends on id 4, but with no cursor call the loan returns the
    // remembered id 3.
    QTest::newRow("nothing lifted") << false << false << "walk" << "remembered" << "0,3,4" << 3;
    QTest::newRow("search lifted") << true << false << "walk" << "remembered" << "0,2,3,4" << 3;
    QTest::newRow("filter lifted") << false << true << "walk" << "remembered" << "0,1,3,4,5" << 3;
    QTest::newRow("both lifted") << true << true << "walk" << "remembered" << "0,1,2,3,4,5" << 3;
    QTest::newRow("both lifted, throw") << true << true << "fail" << "remembered" << "0,1,2,3,4,5"
                                        << 3;
    QTest::newRow("first") << true << true << "walk" << "first" << "0,1,2,3,4,5" << 0;
    QTest::newRow("first, throw") << true << true << "fail" << "first" << "0,1,2,3,4,5" << 0;
    // The search alone is lifted, so the walk ends on id 4, which is still shown once the search
    // is back.
    QTest::newRow("stay on a shown row") << true << false << "walk" << "stay" << "0,2,3,4" << 4;
    // With the filter lifted the walk ends on id 5, which Kind=1 hides afterwards, so the view
    // falls to its first row, id 0.
    QTest::newRow("stay on a row the filter hides: its first row")
        << true << true << "walk" << "stay" << "0,1,2,3,4,5" << 0;
    QTest::newRow("given row") << true << true << "walk" << "to 4" << "0,1,2,3,4,5" << 4;
    // Id 1 is hidden by both filter and search; WhereLeft keeps the row the walk ended on, id 4.
    QTest::newRow("given row hidden, where left") << false << false << "walk" << "to 1" << "0,3,4"
                                                  << 4;
    QTest::newRow("given row hidden, else first") << false << false << "walk" << "to 1 or first"
                                                  << "0,3,4" << 0;
    // Deleting id 3 leaves the cursor on id 4, which stays shown, so the remembered-row case lands
    // there.
    QTest::newRow("current row deleted: where the delete left it")
        << true << true << "delete" << "remembered" << "0,1,2,3,4,5" << 4;
    // The bookmark points at the deleted id 3, so First applies and the cursor goes to id 0.
    QTest::newRow("current row deleted, else first")
        << true << true << "delete" << "to 3 or first" << "0,1,2,3,4,5" << 0;
}

void TestViewLoan::viewComesBack()
{
    QFETCH(bool, liftSearch);
    QFETCH(bool, liftFilter);
    QFETCH(QString, operation);
    QFETCH(QString, cursor);
    QFETCH(QString, seen);
    QFETCH(int, currentAfter);
    Fruits f;
    const QString namesBefore = f.names();
    // The spies start after Fruits is built, so they count only what the loan and the operation
    // emit.
    QSignalSpy resets(&f.view, &Dataset::rowsReset);
    QSignalSpy moves(&f.view, &Dataset::currentChanged);
    bool threw = false;
    try {
        ViewLoan loan(f.view, {.search = liftSearch, .filter = liftFilter});
        QVERIFY(f.view.controlsDisabled());
        QCOMPARE(f.shownIds(), seen);
        // While lent the cursor is still on id 3 whatever was lifted; the cursor calls below
        // choose only where it lands when the loan ends.
        QCOMPARE(f.currentId(), 3);
        if (cursor == QLatin1String("first"))
            loan.returnToFirst();
        else if (cursor == QLatin1String("stay"))
            loan.stayWhereLeft();
        else if (cursor.startsWith(QLatin1String("to ")))
            loan.returnTo(f.marks.value(cursor.section(u' ', 1, 1).toInt()),
                          cursor.endsWith(QLatin1String("first")) ? ViewLoan::Otherwise::First
                                                                  : ViewLoan::Otherwise::WhereLeft);
        if (operation == QLatin1String("delete")) {
            f.view.deleteRow();
        } else {
            // Visits every record the loan shows and ends on the last one.
            for (int r = 0; r < f.view.recordCount(); ++r)
                f.view.moveTo(r);
        }
        if (operation == QLatin1String("fail")) {
            // The edit is left unposted and the throw ends the loan's scope, so its destructor
            // restores the view during unwinding.
            f.view.setValue(kName, QStringLiteral("half typed"));
            throw std::runtime_error("the operation failed");
        }
    } catch (const std::runtime_error &) {
        threw = true;
    }
    // Only the fail operation throws; walk and delete end the loan at the closing brace.
    QCOMPARE(threw, operation == QLatin1String("fail"));
    if (operation == QLatin1String("delete")) {
        f.verifyWindowsView(QStringLiteral("0,4"));
        QCOMPARE(f.names(), QStringLiteral("apple,banana,cherry,avocado,date"));
    } else {
        f.verifyWindowsView();
        QCOMPARE(f.names(), namesBefore);  // a failed operation's edit is not posted
    }
    QCOMPARE(f.currentId(), currentAfter);
    // The grid hears one reset and one move, when the loan ends.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(moves.count(), 1);
}

void TestViewLoan::nestedLoansAreHeardOnce()
{
    Fruits f;
    QSignalSpy resets(&f.view, &Dataset::rowsReset);
    {
        // The outer loan lifts only the search and the inner one only the filter, so inside both
        // all six rows show.
        ViewLoan outer(f.view, {.search = true});
        {
            ViewLoan inner(f.view, {.filter = true});
            QCOMPARE(f.shownIds(), QStringLiteral("0,1,2,3,4,5"));
            inner.returnToFirst();
        }
        // The inner loan's view is back, the outer one still lent.
        QCOMPARE(f.shownIds(), QStringLiteral("0,2,3,4"));
        // The inner loan's First lands on id 0, which the outer loan's view (search lifted) still
        // shows.
        QCOMPARE(f.currentId(), 0);
        QVERIFY(f.view.controlsDisabled());
        // The inner loan ends while the outer one still holds the view, and no reset is heard yet.
        QCOMPARE(resets.count(), 0);
    }
    f.verifyWindowsView();
    // The outer loan brings back its own remembered row, id 3, not where the inner loan left the
    // cursor.
    QCOMPARE(f.currentId(), 3);
    QCOMPARE(resets.count(), 1);
}

void TestViewLoan::partThatCannotComeBackLeavesTheOthers_data()
{
    QTest::addColumn<bool>("givenBack");  // ended by giveBack(), else by the destructor
    QTest::newRow("giveBack throws") << true;
    QTest::newRow("destructor reports") << false;
}

// The operation leaves the view without the column the filter names: the
// filter cannot come back, the search and the controls still do.
void TestViewLoan::partThatCannotComeBackLeavesTheOthers()
{
    QFETCH(bool, givenBack);
    Fruits f;
    // Clearing first makes ErrorHook::last hold only this loan's report; the silent hook keeps the
    // report from showing and is swapped back below.
    ErrorHook::clearLast();
    const auto previous = ErrorHook::install([](const QString &) {});
    QString thrown;
    {
        ViewLoan loan(f.view, {.search = true, .filter = true});
        DatasetColumn other;
        other.name = QStringLiteral("Other");
        // The new columns drop Kind, so the filter Kind=1 can no longer be applied when the loan
        // ends.
        f.view.setMemoryColumns({other});
        f.view.open();
        if (givenBack)
            thrown = errorOf([&] { loan.giveBack(); });
    }
    ErrorHook::install(previous);
    const QString expected = givenBack ? thrown : ErrorHook::last();
    QVERIFY2(expected.contains(QStringLiteral("Kind")), qPrintable(expected));
    // The search and the controls come back even though the filter could not.
    QCOMPARE(f.view.searchText(), QStringLiteral("a"));
    QVERIFY(!f.view.filtered());
    QVERIFY(!f.view.controlsDisabled());
}

// Runs every slot of TestViewLoan with the given arguments and returns what QTest::qExec returns,
// zero when all pass.
int runViewLoanTests(int argc, char **argv)
{
    TestViewLoan t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_viewloan.moc"
