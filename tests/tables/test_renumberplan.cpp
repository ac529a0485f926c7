// The renumbering plan without a database: the steps for known layouts, and for
// every case that following the steps never gives a row a number another row
// still holds, and leaves every row on its own number.
#include "renumberplan.h"

#include <QSet>
#include <QTest>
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
};

namespace {

std::vector<std::optional<qint64>> toIds(const Ids &ids)
{
    std::vector<std::optional<qint64>> out;
    for (qint64 id : ids)
        out.push_back(id == X ? std::nullopt : std::optional<qint64>(id));
    return out;
}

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
    std::map<int, std::optional<qint64>> now;
    std::multiset<qint64> held;
    for (int i = 0; i < ids.size(); ++i) {
        now[i] = in.ids[size_t(i)];
        if (now[i])
            held.insert(*now[i]);
    }
    for (qint64 o : others)
        if (o != X)
            held.insert(o);
    const qint64 lowestHeld = held.empty() ? first : qMin(first, *held.begin());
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
        if (now[s.row])
            held.erase(held.find(*now[s.row]));
        now[s.row] = s.number;
        held.insert(s.number);
    }
    // Every row ends on its number; only rows that already had number and name are left alone.
    for (int i = 0; i < ids.size(); ++i) {
        QVERIFY(now[i] == first + i);
        const bool untouched = ids[i] == first + i && named.value(i, false);
        QCOMPARE(written.contains(i), !untouched);
    }
}

QTEST_APPLESS_MAIN(TestRenumberPlan)
#include "test_renumberplan.moc"
