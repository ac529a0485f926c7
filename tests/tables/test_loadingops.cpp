// The table operations on a view whose rows are still read in the background:
// each waits for the rest and then works on every row, never on the first ones.
#include "bigtable.h"
#include "keywordreplace.h"
#include "renumber.h"
#include "tablesfixture.h"
#include "viewops.h"

#include <QtTest>
#include <functional>

// Each row of the _data slot pairs an operation with a check; both run against a fixture whose
// item view is still being read in the background.
class TestLoadingOps : public QObject {
    Q_OBJECT
private slots:
    void operationSeesEveryRow_data();
    void operationSeesEveryRow();
};

namespace {
// The row count is large enough that the view is still loading when the operation starts, which
// the loading check before the operation confirms.
constexpr int kRows = 20000;
using Operation = std::function<void(TablesFixture &)>;
using Check = std::function<void(TablesFixture &)>;
}  // namespace

// QTest table columns can only hold registered metatypes; without this declaration, the
// std::function column would not compile.
Q_DECLARE_METATYPE(Operation)

void TestLoadingOps::operationSeesEveryRow_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Operation>("check");
    // renumberView is run on the items over the item renumbering range, with the last argument
    // false.
    QTest::newRow("renumbering") << Operation([](TablesFixture &f) {
        renumberView(f.items, renumberRange(GameTable::Item), f.tree.root(), false);
    }) << Operation([](TablesFixture &f) {
        // Every row must end up with ClassID = rowid - 1 and ClassName 'Item_' || ClassID. Because
        // the rows were filled from 100, every row has to change, so a row that was skipped would
        // show.
        QCOMPARE(f.db.scalar("select count(*) from item where ClassID = rowid - 1 and "
                             "ClassName = 'Item_' || ClassID")
                     .toInt(),
                 kRows);
    });
    QTest::newRow("keyword replace") << Operation([](TablesFixture &f) {
        repItemView(f.items, {{QStringLiteral("物品"), QStringLiteral("道具")}}, f.tree.root(),
                    false);
    }) << Operation([](TablesFixture &f) {
        QCOMPARE(f.db.scalar("select count(*) from item where Name like '%物品%'").toInt(), 0);
        // Every row with a name starts with 道具, and none still contains 物品.
        QCOMPARE(f.db.scalar("select count(*) from item where Name like '道具%'").toInt(),
                 f.db.scalar("select count(*) from item where Name is not null").toInt());
    });
}

void TestLoadingOps::operationSeesEveryRow()
{
    QFETCH(Operation, operation);
    QFETCH(Operation, check);
    TablesFixture f;
    // Rows are numbered from 100, so renumbering from 0 must rewrite every ClassID.
    fillBigItemTable(f.tree.database(), kRows,
                     100);  // numbered from 100: renumbering moves every row
    f.items.setReadsInBackground(true);
    f.items.openInBackground();
    // The precondition: the view is still reading rows when the operation begins.
    QVERIFY(f.items.loading());
    operation(f);
    // The operation waited for the read to finish.
    QVERIFY(!f.items.loading());
    // The view holds every row of the table, not just the part read before the operation began.
    QCOMPARE(f.items.table().rowCount(), f.count("item"));
    check(f);
}

QTEST_MAIN(TestLoadingOps)
#include "test_loadingops.moc"
