// The renumbering plan without a database: the steps for known layouts, and for
// every case that following the steps never gives a row a number another row
// still holds, and leaves every row on its own number.
#include "renumberplan.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <limits>
#include <map>
#include <set>

using Ids = QList<qint64>;
// A row without a number (its ClassID is NULL or text).
constexpr qint64 X = std::numeric_limits<qint64>::min();
using Steps = QList<RenumberStep>;

Q_DECLARE_METATYPE(RenumberStep)

namespace QTest {
template <> char *toString(const RenumberStep &s)
{
    return qstrdup(
        QStringLiteral("%1%2→%3").arg(s.park ? "park " : "").arg(s.row).arg(s.number).toUtf8());
}
}  // namespace QTest

class TestRenumberPlan : public QObject {
    Q_OBJECT
private slots:
    void plans_data();
    void plans();
    // The two set statements: parked rows first, then every written row in
    // ascending rowid order, as the engine applies one UPDATE.
    void passes_data();
    void passes();
};

namespace {

std::vector<std::optional<qint64>> toIds(const Ids &ids)
{
    std::vector<std::optional<qint64>> out;
    for (qint64 id : ids)
        out.push_back(id == X ? std::nullopt : std::optional<qint64>(id));
    return out;
}

// The numbers the rows and the rows outside hold, followed through the writes.
struct NumberTable {
    NumberTable(const std::vector<std::optional<qint64>> &ids, const Ids &others, qint64 first)
    {
        for (size_t i = 0; i < ids.size(); ++i) {
            now[int(i)] = ids[i];
            if (ids[i])
                held.insert(*ids[i]);
        }
        for (qint64 o : others)
            if (o != X)
                held.insert(o);
        lowestHeld = held.empty() ? first : qMin(first, *held.begin());
    }
    void move(int row, qint64 number)
    {
        if (now[row])
            held.erase(held.find(*now[row]));
        now[row] = number;
        held.insert(number);
    }
    std::map<int, std::optional<qint64>> now;  // row → number now
    std::multiset<qint64> held;
    qint64 lowestHeld = 0;
};

RenumberStep fin(int row, qint64 number)
{
    return {row, number, false};
}
RenumberStep park(int row, qint64 number)
{
    return {row, number, true};
}

}  // namespace

void TestRenumberPlan::plans_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<Ids>("ids");  // the rows to renumber, in their new order
    QTest::addColumn<QList<bool>>("named");  // ClassName already right (default: no)
    QTest::addColumn<Ids>("others");  // rows of the table that are not renumbered
    QTest::addColumn<bool>("unique");  // whether the steps keep every number unique
    QTest::addColumn<Steps>("expected");  // empty: only the invariants are checked

    QTest::newRow("identity") << qint64(0) << Ids {0, 1, 2} << QList<bool> {true, true, true}
                              << Ids {} << true << Steps {};
    QTest::newRow("identity, names wrong")
        << qint64(0) << Ids {0, 1, 2} << QList<bool> {true, false, false} << Ids {} << true
        << Steps {fin(1, 1), fin(2, 2)};
    QTest::newRow("shift down") << qint64(0) << Ids {1, 2, 3} << QList<bool> {} << Ids {} << true
                                << Steps {fin(0, 0), fin(1, 1), fin(2, 2)};
    QTest::newRow("shift up waits for the row above")
        << qint64(1) << Ids {0, 1, 2} << QList<bool> {} << Ids {} << true
        << Steps {fin(2, 3), fin(1, 2), fin(0, 1)};
    QTest::newRow("swap ring") << qint64(0) << Ids {1, 0} << QList<bool> {} << Ids {} << true
                               << Steps {park(0, -1), fin(1, 1), fin(0, 0)};
    QTest::newRow("long ring") << qint64(0) << Ids {1, 2, 3, 0} << QList<bool> {} << Ids {} << true
                               << Steps {park(0, -1), fin(1, 1), fin(2, 2), fin(3, 3), fin(0, 0)};
    QTest::newRow("two rings") << qint64(0) << Ids {1, 0, 3, 2} << QList<bool> {} << Ids {} << true
                               << Steps {park(0, -1), fin(1, 1), fin(0, 0),
                                         park(2, -2), fin(3, 3), fin(2, 2)};
    QTest::newRow("gaps") << qint64(0) << Ids {5, 10, 20} << QList<bool> {} << Ids {} << true
                          << Steps {fin(0, 0), fin(1, 1), fin(2, 2)};
    QTest::newRow("temporary numbers below negatives")
        << qint64(0) << Ids {1, 0} << QList<bool> {} << Ids {-7} << true
        << Steps {park(0, -8), fin(1, 1), fin(0, 0)};
    QTest::newRow("monsters from 200000, reversed")
        << qint64(200000) << Ids {200003, 200002, 200001, 200000} << QList<bool> {} << Ids {}
        << true << Steps {};
    QTest::newRow("rows without numbers") << qint64(0) << Ids {X, 0, X} << QList<bool> {} << Ids {}
                                          << true << Steps {fin(1, 1), fin(2, 2), fin(0, 0)};
    QTest::newRow("a number held outside is written last")
        << qint64(0) << Ids {1, 5} << QList<bool> {} << Ids {0} << false
        << Steps {park(0, -1), fin(1, 1), fin(0, 0)};
    // The second row keeps 1 (its name is written first); the first then takes 0.
    QTest::newRow("a number held twice") << qint64(0) << Ids {1, 1} << QList<bool> {} << Ids {}
                                         << false << Steps {fin(1, 1), fin(0, 0)};
    QTest::newRow("empty") << qint64(0) << Ids {} << QList<bool> {} << Ids {7} << true << Steps {};
}

void TestRenumberPlan::plans()
{
    QFETCH(qint64, first);
    QFETCH(Ids, ids);
    QFETCH(QList<bool>, named);
    QFETCH(Ids, others);
    QFETCH(bool, unique);
    QFETCH(Steps, expected);

    RenumberPlanInput in;
    in.first = first;
    in.ids = toIds(ids);
    for (int i = 0; i < ids.size(); ++i)
        in.nameRight.push_back(named.value(i, false));
    in.tableIds = toIds(ids + others);
    // What "select min(ClassID)" gives: the lowest number of the table.
    for (const auto &id : in.tableIds)
        if (id && (!in.lowest || *id < *in.lowest))
            in.lowest = *id;

    const std::vector<RenumberStep> steps = planRenumbering(in);
    if (!expected.isEmpty())
        QCOMPARE(Steps(steps.begin(), steps.end()), expected);

    // Follow the steps on a table of numbers: row → number now.
    NumberTable table(in.ids, others, first);
    auto &now = table.now;
    auto &held = table.held;
    const qint64 lowestHeld = table.lowestHeld;
    QSet<int> written;
    for (const RenumberStep &s : steps) {
        QVERIFY(s.row >= 0 && s.row < ids.size());
        if (unique) {
            const size_t own = now[s.row] == s.number ? 1 : 0;
            QVERIFY2(held.count(s.number) == own,
                     qPrintable(QStringLiteral("number %1 still held").arg(s.number)));
        }
        if (s.park) {
            QVERIFY(s.number < lowestHeld);
        } else {
            QCOMPARE(s.number, first + s.row);
            QVERIFY2(!written.contains(s.row), "a row is written twice");
            written.insert(s.row);
        }
        table.move(s.row, s.number);
    }
    // Every row ends on its number; only rows that already had number and name are left alone.
    for (int i = 0; i < ids.size(); ++i) {
        QVERIFY(now[i] == first + i);
        const bool untouched = ids[i] == first + i && named.value(i, false);
        QCOMPARE(written.contains(i), !untouched);
    }
}

void TestRenumberPlan::passes_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<Ids>("ids");  // the rows to renumber, in their new order
    QTest::addColumn<QList<bool>>("named");  // ClassName already right (default: no)
    QTest::addColumn<Ids>("rowIds");  // their rowids (default: 1, 2, 3, …)
    QTest::addColumn<Ids>("others");  // rows of the table that are not renumbered
    QTest::addColumn<bool>("unique");  // whether no write meets a number still held
    QTest::addColumn<bool>("exact");  // whether `parked` is the expected set
    QTest::addColumn<QList<int>>("parked");

    QTest::newRow("identity") << qint64(0) << Ids {0, 1, 2} << QList<bool> {true, true, true}
                              << Ids {} << Ids {} << true << true << QList<int> {};
    QTest::newRow("shift down: no row waits") << qint64(0) << Ids {1, 2, 3} << QList<bool> {}
                                              << Ids {} << Ids {} << true << true << QList<int> {};
    QTest::newRow("shift up: every held number is parked")
        << qint64(1) << Ids {0, 1, 2} << QList<bool> {} << Ids {} << Ids {} << true << true
        << QList<int> {1, 2};
    QTest::newRow("swap") << qint64(0) << Ids {1, 0} << QList<bool> {} << Ids {} << Ids {} << true
                          << true << QList<int> {1};
    QTest::newRow("swap, rowids descending")
        << qint64(0) << Ids {1, 0} << QList<bool> {} << Ids {9, 4} << Ids {} << true << true
        << QList<int> {0};
    QTest::newRow("two rings") << qint64(0) << Ids {1, 0, 3, 2} << QList<bool> {} << Ids {}
                               << Ids {} << true << true << QList<int> {1, 3};
    QTest::newRow("names wrong, numbers right")
        << qint64(0) << Ids {0, 1} << QList<bool> {true, false} << Ids {} << Ids {} << true << true
        << QList<int> {};
    QTest::newRow("rows without numbers") << qint64(0) << Ids {X, 0, X} << QList<bool> {} << Ids {}
                                          << Ids {} << true << true << QList<int> {1};
    QTest::newRow("numbers above the range stay out of the way")
        << qint64(0) << Ids {1, 0} << QList<bool> {} << Ids {} << Ids {2, 3} << true << true
        << QList<int> {1};
    QTest::newRow("a number held outside is not parked")
        << qint64(0) << Ids {1, 5} << QList<bool> {} << Ids {} << Ids {0} << false << true
        << QList<int> {};
    QTest::newRow("a number held twice is not parked")
        << qint64(0) << Ids {1, 1} << QList<bool> {} << Ids {} << Ids {} << true << true
        << QList<int> {};
    QTest::newRow("empty") << qint64(0) << Ids {} << QList<bool> {} << Ids {} << Ids {7} << true
                           << true << QList<int> {};
    // Shuffled numbers in shuffled rowid order, with rows outside the range.
    for (int seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random {quint32(seed)};
        const int n = 1 + seed % 17;
        const qint64 first = seed % 3 == 0 ? 200000 : 0;
        Ids ids, rowIds, others;
        for (int i = 0; i < n; ++i) {
            ids << first + i + (seed % 4 == 0 ? 1 : 0);
            rowIds << i * 3 + 1;
        }
        std::shuffle(rowIds.begin(), rowIds.end(), random);
        std::shuffle(ids.begin(), ids.end(), random);
        others << first + n + 5 << first - 9;
        QTest::addRow("shuffled %d", seed)
            << first << ids << QList<bool> {} << rowIds << others << true << false << QList<int> {};
    }
}

void TestRenumberPlan::passes()
{
    QFETCH(qint64, first);
    QFETCH(Ids, ids);
    QFETCH(QList<bool>, named);
    QFETCH(Ids, rowIds);
    QFETCH(Ids, others);
    QFETCH(bool, unique);
    QFETCH(bool, exact);
    QFETCH(QList<int>, parked);

    RenumberPlanInput in;
    in.first = first;
    in.ids = toIds(ids);
    for (int i = 0; i < ids.size(); ++i) {
        in.nameRight.push_back(named.value(i, false));
        in.rowIds.push_back(rowIds.isEmpty() ? i + 1 : rowIds[i]);
    }
    in.tableIds = toIds(ids + others);
    for (const auto &id : in.tableIds)
        if (id && (!in.lowest || *id < *in.lowest))
            in.lowest = *id;

    const RenumberPasses passes = planRenumberingPasses(in);
    QList<int> expectedWrite;
    for (int i = 0; i < ids.size(); ++i)
        if (!(ids[i] == first + i && named.value(i, false)))
            expectedWrite << i;
    QCOMPARE(QList<int>(passes.write.begin(), passes.write.end()), expectedWrite);
    QList<int> parkedRows;
    for (const auto &[row, temp] : passes.park)
        parkedRows << row;
    if (exact)
        QCOMPARE(parkedRows, parked);

    // Run both statements on a table of numbers: row → number now.
    NumberTable table(in.ids, others, first);
    auto &now = table.now;
    auto &held = table.held;
    const qint64 lowestHeld = table.lowestHeld;
    const auto move = [&table](int row, qint64 number) { table.move(row, number); };
    for (const auto &[row, temp] : passes.park) {
        QVERIFY(expectedWrite.contains(row));
        QVERIFY(temp < lowestHeld);
        QCOMPARE(held.count(temp), size_t(0));
        move(row, temp);
    }
    std::vector<int> order = passes.write;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return in.rowIds[size_t(a)] < in.rowIds[size_t(b)]; });
    bool collided = false;
    for (int row : order) {
        const qint64 number = first + row;
        const size_t own = now[row] == number ? 1 : 0;
        collided = collided || held.count(number) != own;
        move(row, number);
    }
    QCOMPARE(collided, !unique);
    for (int i = 0; i < ids.size(); ++i)
        QVERIFY(now[i] == first + i);
}

QTEST_APPLESS_MAIN(TestRenumberPlan)
#include "test_renumberplan.moc"
