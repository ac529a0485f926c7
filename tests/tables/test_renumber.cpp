// Renumbering of the game tables: order, identifier spaces, filters and the
// search text, and the all-or-nothing rule on failure.
#include "brokencopy.h"
#include "categories.h"
#include "errors.h"
#include "renumber.h"
#include "tablesfixture.h"
#include "viewops.h"

#include <QFile>
#include <QSet>
#include <QTest>

// Test class for renumberView: new ClassIDs and ClassNames in view order, restored filters and
// search text, and a table left untouched whenever the run fails.
class TestRenumber : public QObject {
    Q_OBJECT
private slots:
    void anyOrderRenumbers_data();
    void anyOrderRenumbers();
    void categoryFilterIsLiftedAndRestored();
    void searchTextIsSetAsideAndRestored();
    void otherFilterRestrictsTheRows();
    void collisionChangesNothing();
    void hiddenRowsAndRefusals_data();
    void hiddenRowsAndRefusals();
    void refusalMidwayChangesNothing();
    void failedBackupStopsEverything_data();
    void failedBackupStopsEverything();
    void emptyTableStillBacksUp();
    void pendingEditIsSavedFirst();
    void progressIsReported();
};

namespace {

QString tableOf(int t)
{
    // Any value other than Item or Monster maps to "skill".
    return t == int(GameTable::Item)      ? QStringLiteral("item")
           : t == int(GameTable::Monster) ? QStringLiteral("monster")
                                          : QStringLiteral("skill");
}

Dataset &viewOf(TablesFixture &f, int t)
{
    return t == int(GameTable::Item)      ? f.items
           : t == int(GameTable::Monster) ? f.monsters
                                          : f.skills;
}

// Inserts rows with the given ClassIDs (a non-number is stored as text) and names n0, n1, …
void insertRows(TablesFixture &f, const QString &table, const QStringList &ids)
{
    // Skill rows keep their name in SkillName, the other tables in Name.
    const QString nameCol =
        table == QLatin1String("skill") ? QStringLiteral("SkillName") : QStringLiteral("Name");
    for (int i = 0; i < ids.size(); ++i) {
        bool number = false;
        const qint64 n = ids[i].toLongLong(&number);
        // "x" fails toLongLong and is stored as text; "200001" is stored as the integer 200001.
        // ClassName starts as old0, old1, …, so names begin wrong.
        const QVariant id = number ? QVariant(n) : QVariant(ids[i]);
        f.exec(QStringLiteral("insert into %1(ClassID, ClassName, %2) values(?, ?, ?)")
                   .arg(table, nameCol),
               {id, QStringLiteral("old%1").arg(i), QStringLiteral("n%1").arg(i)});
    }
}

QStringList sequence(qint64 first, int n, const QString &prefix = QString())
{
    // sequence(200000, 3) gives "200000", "200001", "200002"; a prefix is put before each number.
    QStringList s;
    for (int i = 0; i < n; ++i)
        s << prefix + QString::number(first + i);
    return s;
}

// The view's values of one column over its shown rows.
QStringList shownColumn(Dataset &ds, const QString &name)
{
    QStringList s;
    // Only shown rows are read, since recordCount counts what the view shows.
    const int c = ds.columnIndex(name);
    for (int r = 0; r < ds.recordCount(); ++r)
        s << ds.textAt(r, c);
    return s;
}

}  // namespace

// written counts rows whose ClassID or ClassName changes: in "monsters with text and duplicates"
// x, 200001, 200001, 9 become 200000..200003, and row 2 keeps its number yet gets a new name, so
// all four count.
void TestRenumber::anyOrderRenumbers_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("namesRight");
    QTest::addColumn<int>("written");
    const int item = int(GameTable::Item), mon = int(GameTable::Monster),
              skill = int(GameTable::Skill);
    QTest::newRow("items shuffled") << item << QStringList {"4", "0", "3", "1", "2"} << false << 5;
    QTest::newRow("items reversed")
        << item << QStringList {"5", "4", "3", "2", "1", "0"} << false << 6;
    QTest::newRow("items in two rings") << item << QStringList {"1", "0", "3", "2"} << false << 4;
    QTest::newRow("items with gaps and negatives")
        << item << QStringList {"100", "-7", "7", "0"} << false << 4;
    QTest::newRow("items in order, names wrong")
        << item << QStringList {"0", "1", "2"} << false << 3;
    // After the update below each ClassName is already prefix plus ClassID, so ids 0, 1, 2 leave
    // nothing to write.
    QTest::newRow("items in order, names right")
        << item << QStringList {"0", "1", "2"} << true << 0;
    QTest::newRow("monsters from 200000")
        << mon << QStringList {"3", "200001", "200000"} << false << 3;
    QTest::newRow("monsters with text and duplicates")
        << mon << QStringList {"x", "200001", "200001", "9"} << false << 4;
    QTest::newRow("skills from 100000")
        << skill << QStringList {"100002", "100000", "100001"} << false << 3;
}

void TestRenumber::anyOrderRenumbers()
{
    QFETCH(int, table);
    QFETCH(QStringList, ids);
    QFETCH(bool, namesRight);
    QFETCH(int, written);

    TablesFixture f;
    const QString name = tableOf(table);
    const RenumberRange range = renumberRange(GameTable(table));
    insertRows(f, name, ids);
    if (namesRight)
        f.exec(QStringLiteral("update %1 set ClassName = '%2' || ClassID").arg(name, range.prefix));
    f.openViews();
    Dataset &view = viewOf(f, table);

    // The last argument says whether a category filter is in force; here none is.
    const RenumberResult r = renumberView(view, range, f.tree.root(), false);
    QCOMPARE(r.rows, ids.size());
    QCOMPARE(r.written, written);
    QVERIFY(QFile::exists(r.backup));
    QVERIFY(QFileInfo(r.backup).dir().dirName().startsWith(QStringLiteral("排序_")));

    // Row order is the view's order (rowid order here); other columns stay.
    QCOMPARE(f.column(name, QStringLiteral("ClassID")), sequence(range.first, ids.size()));
    QCOMPARE(f.column(name, QStringLiteral("ClassName")),
             sequence(range.first, ids.size(), range.prefix));
    QCOMPARE(f.column(name, table == int(GameTable::Skill) ? QStringLiteral("SkillName")
                                                           : QStringLiteral("Name")),
             sequence(0, ids.size(), QStringLiteral("n")));
    // The view shows what the table holds without being re-read.
    QCOMPARE(shownColumn(view, QStringLiteral("ClassID")), sequence(range.first, ids.size()));
    QCOMPARE(shownColumn(view, QStringLiteral("ClassName")),
             sequence(range.first, ids.size(), range.prefix));
    // Afterwards the view's cursor is on its first row.
    QCOMPARE(view.recNo(), 0);
}

void TestRenumber::categoryFilterIsLiftedAndRestored()
{
    TablesFixture f;
    // StdMode 5 and 6 are weapons.
    const QList<int> modes {5, 1, 6, 10, 5};
    for (int i = 0; i < modes.size(); ++i)
        f.exec(QStringLiteral("insert into item(ClassID, Name, StdMode) values(?, ?, ?)"),
               {10 - i, QStringLiteral("i%1").arg(i), modes[i]});
    f.openViews();
    ItemCategoryFilter categories;
    categories.Execute(QStringLiteral("武器"), f.items);
    QCOMPARE(f.items.recordCount(), 3);

    // Passing true lifts the category filter so all five rows are renumbered 0..4 in rowid order,
    // and the filter is then put back.
    renumberView(f.items, renumberRange(GameTable::Item), f.tree.root(),
                 !categories.expression().isEmpty());
    QCOMPARE(f.column("item", "ClassID"), sequence(0, 5));
    QVERIFY(f.items.filtered());
    QCOMPARE(f.items.filter(), categories.expression());
    QCOMPARE(shownColumn(f.items, "Name"), QStringList({"i0", "i2", "i4"}));
    QCOMPARE(shownColumn(f.items, "ClassID"), QStringList({"0", "2", "4"}));
}

void TestRenumber::searchTextIsSetAsideAndRestored()
{
    TablesFixture f;
    insertRows(f, "monster", {"9", "8", "7"});
    f.openViews();
    // The search shows only n2, yet all three rows are renumbered; the row n2, third in rowid
    // order, gets 200002.
    f.monsters.setSearchText(QStringLiteral("n2"));
    QCOMPARE(f.monsters.recordCount(), 1);
    renumberView(f.monsters, renumberRange(GameTable::Monster), f.tree.root(), false);
    QCOMPARE(f.column("monster", "ClassID"), sequence(200000, 3));
    QCOMPARE(f.monsters.searchText(), QStringLiteral("n2"));
    QCOMPARE(shownColumn(f.monsters, "ClassID"), QStringList({"200002"}));
}

void TestRenumber::otherFilterRestrictsTheRows()
{
    // A duplicates filter (no category) stays in force: only its rows are renumbered.
    TablesFixture f;
    insertRows(f, "monster", {"5", "6", "7", "8"});
    // HP is 0 only for ClassIDs 6 and 8, so only those two rows are renumbered, 6 to 200000 and 8
    // to 200001, while 5 and 7 keep theirs.
    f.exec("update monster set HP = case when ClassID in (6, 8) then 0 else 10 end");
    f.openViews();
    f.monsters.applyFilter(QStringLiteral("HP=0"));
    renumberView(f.monsters, renumberRange(GameTable::Monster), f.tree.root(), false);
    QCOMPARE(f.column("monster", "ClassID"), QStringList({"5", "200000", "7", "200001"}));
    QCOMPARE(f.monsters.filter(), QStringLiteral("HP=0"));
    QCOMPARE(f.monsters.recordCount(), 2);

    // For items the filter is lifted only when categories are ticked (the tab says so).
    insertRows(f, "item", {"3", "4", "0", "1"});
    f.items.open();
    f.items.applyFilter(QStringLiteral("ClassID>=3"));
    QVERIFY_THROWS_EXCEPTION(
        AppError, renumberView(f.items, renumberRange(GameTable::Item), f.tree.root(), false));
}

void TestRenumber::collisionChangesNothing()
{
    // Items 3 and 4 are shown; their new numbers 0 and 1 belong to rows that are
    // not renumbered, and item.ClassID is unique: the whole run is refused.
    TablesFixture f;
    insertRows(f, "item", {"3", "4", "0", "1"});
    f.openViews();
    f.items.applyFilter(QStringLiteral("ClassID>=3"));
    // Both a filter and a search text are in force, and both must survive the refusal.
    f.items.setSearchText(QStringLiteral("n"));
    const QStringList idsBefore = f.column("item", "ClassID");
    const QStringList namesBefore = f.column("item", "ClassName");
    try {
        renumberView(f.items, renumberRange(GameTable::Item), f.tree.root(), false);
        QFAIL("the collision was not refused");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("UNIQUE constraint failed: item.ClassID")),
                 qPrintable(e.text()));
    }
    QCOMPARE(f.column("item", "ClassID"), idsBefore);
    QCOMPARE(f.column("item", "ClassName"), namesBefore);
    QCOMPARE(shownColumn(f.items, "ClassID"), QStringList({"3", "4"}));
    QCOMPARE(f.items.searchText(), QStringLiteral("n"));
    QCOMPARE(f.items.filter(), QStringLiteral("ClassID>=3"));
    // The backup is taken before any write, so a refused run still leaves one.
    QCOMPARE(f.backups().size(), 1);
    QVERIFY(f.backups().first().startsWith(QStringLiteral("排序_")));
}

void TestRenumber::hiddenRowsAndRefusals_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QStringList>("ids");  // ClassID of rows 1, 2, … (rowid order)
    QTest::addColumn<QString>("filter");  // the view's filter ("" for none)
    QTest::addColumn<QString>("refused");  // a ClassName the table refuses ("" for none)
    QTest::addColumn<QStringList>("after");  // ClassIDs afterwards; empty: the run is refused
    const int item = int(GameTable::Item), mon = int(GameTable::Monster);
    // Each row's ClassIDs are in rowid order; a filter hides rows, which keep their number and
    // name.
    QTest::newRow("swapped") << item << QStringList {"1", "0"} << ""
                             << "" << QStringList {"0", "1"};
    QTest::newRow("swapped, a hidden row above the range keeps its number")
        << item << QStringList {"1", "9", "0"} << "ClassID<>9"
        << "" << QStringList {"0", "9", "1"};
    // Hidden row 3 holds -1, below every new number, so rows 1 and 2 swap freely.
    QTest::newRow("swapped, a hidden row below every number")
        << item << QStringList {"1", "0", "-1"} << "ClassID>=0"
        << "" << QStringList {"0", "1", "-1"};
    // Each new number is held by the next row when it is written, yet the run must succeed.
    QTest::newRow("rows moving up onto each other's numbers")
        << item << QStringList {"-1", "0", "1"} << ""
        << "" << QStringList {"0", "1", "2"};
    // Shown rows 1 and 2 want 0 and 1, but hidden row 3 holds 0 and item.ClassID is unique.
    QTest::newRow("a hidden row holds a wanted number")
        << item << QStringList {"2", "1", "0"} << "ClassID>0"
        << "" << QStringList {};
    // Rows get 0..3 in order, so the refused name is the one the fourth row would get.
    QTest::newRow("refused after rows were parked")
        << item << QStringList {"1", "0", "3", "2"} << ""
        << "Item_3" << QStringList {};
    QTest::newRow("refused at the last row") << item << QStringList {"9", "8", "7"} << ""
                                             << "Item_2" << QStringList {};
    // Only row 1 is shown and gets 200000, the number hidden row 2 already has.
    QTest::newRow("monsters have no unique number: a hidden row's number is shared")
        << mon << QStringList {"5", "200000"} << "Name<>'n1'"
        << "" << QStringList {"200000", "200000"};
}

void TestRenumber::hiddenRowsAndRefusals()
{
    QFETCH(int, table);
    QFETCH(QStringList, ids);
    QFETCH(QString, filter);
    QFETCH(QString, refused);
    QFETCH(QStringList, after);

    TablesFixture f;
    const QString name = tableOf(table);
    const RenumberRange range = renumberRange(GameTable(table));
    insertRows(f, name, ids);
    // The trigger aborts any update setting this ClassName, failing the run at the row that would
    // get it.
    if (!refused.isEmpty())
        f.exec(QStringLiteral("create trigger refuse before update on %1 when new.ClassName = '%2' "
                              "begin select raise(abort, 'refused by the table'); end")
                   .arg(name, refused));
    f.openViews();
    Dataset &view = viewOf(f, table);
    if (!filter.isEmpty())
        view.applyFilter(filter);
    // Rowids of the shown rows, taken before the run; rows were inserted into an empty table, so
    // row i has rowid i + 1.
    QSet<qint64> shown;
    for (int r = 0; r < view.recordCount(); ++r)
        shown << view.table().rowId(view.physicalRow(r));
    const QStringList namesBefore = f.column(name, QStringLiteral("ClassName"));
    const QStringList shownBefore = shownColumn(view, QStringLiteral("ClassID"));

    bool done = true;
    try {
        renumberView(view, range, f.tree.root(), false);
    } catch (const AppError &e) {
        QVERIFY2(e.text().startsWith(QStringLiteral("排序失败，数据表未作任何修改")),
                 qPrintable(e.text()));
        done = false;
    }
    QCOMPARE(done, !after.isEmpty());
    if (!done) {
        // Not one row half-renumbered, in the table or the view.
        QCOMPARE(f.column(name, QStringLiteral("ClassID")), ids);
        QCOMPARE(f.column(name, QStringLiteral("ClassName")), namesBefore);
        QCOMPARE(shownColumn(view, QStringLiteral("ClassID")), shownBefore);
        return;
    }
    QCOMPARE(f.column(name, QStringLiteral("ClassID")), after);
    QStringList names;
    for (int i = 0; i < ids.size(); ++i)
        names << (shown.contains(i + 1) ? range.prefix + after[i] : namesBefore[i]);
    QCOMPARE(f.column(name, QStringLiteral("ClassName")), names);
    // After a successful run no temporary object remains in sqlite_temp_master.
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from sqlite_temp_master")).toInt(), 0);
    QStringList shownAfter;
    for (int i = 0; i < ids.size(); ++i)
        if (shown.contains(i + 1))
            shownAfter << after[i];
    QCOMPARE(shownColumn(view, QStringLiteral("ClassID")), shownAfter);
}

void TestRenumber::refusalMidwayChangesNothing()
{
    TablesFixture f;
    insertRows(f, "item", {"7", "3", "9", "1", "0", "5"});
    // The engine refuses the fourth row's new name after earlier rows were written.
    f.exec("create trigger refuse before update of ClassName on item when new.ClassName = 'Item_3' "
           "begin select raise(abort, 'refused by the table'); end");
    f.openViews();
    const QStringList idsBefore = f.column("item", "ClassID");
    const QStringList namesBefore = f.column("item", "ClassName");
    QVERIFY_THROWS_EXCEPTION(
        AppError, renumberView(f.items, renumberRange(GameTable::Item), f.tree.root(), false));
    QCOMPARE(f.column("item", "ClassID"), idsBefore);
    QCOMPARE(f.column("item", "ClassName"), namesBefore);
    // The view is restored along with the table.
    QCOMPARE(shownColumn(f.items, "ClassID"), idsBefore);
    QCOMPARE(f.backups().size(), 1);
    // The backup holds the state before the run.
    GameDatabase copy;
    copy.open(f.tree.path("Mud2/DB/Back/" + f.backups().first() + "/DataTable_HeroDB.db"));
    QCOMPARE(
        copy.scalar("select group_concat(ClassID) from (select ClassID from item order by rowid)")
            .toString(),
        idsBefore.join(','));
}

void TestRenumber::failedBackupStopsEverything_data()
{
    QTest::addColumn<bool>("copyFailsItsCheck");  // else there is no backup folder to be had
    QTest::addColumn<QString>("error");
    QTest::newRow("no backup folder") << false << QStringLiteral("备份数据库失败：");
    QTest::newRow("copy fails its check")
        << true << QStringLiteral("备份数据库失败：副本检查未通过：");
}

void TestRenumber::failedBackupStopsEverything()
{
    QFETCH(bool, copyFailsItsCheck);
    QFETCH(QString, error);
    TablesFixture f;
    insertRows(f, "item", {"2", "1"});
    f.openViews();
    if (copyFailsItsCheck)
        orphanSparePages(f.db);
    else
        f.tree.writeFile("Mud2/DB/Back", "a file where the backup folder should be");
    try {
        renumberView(f.items, renumberRange(GameTable::Item), f.tree.root(), false);
        QFAIL("ran without a backup");
    } catch (const AppError &e) {
        QVERIFY2(e.text().startsWith(error), qPrintable(e.text()));
    }
    QCOMPARE(f.column("item", "ClassID"), QStringList({"2", "1"}));
    QCOMPARE(f.items.textAt(0, f.items.columnIndex(QStringLiteral("ClassID"))),
             QStringLiteral("2"));
    // Nothing changed, the view still shows the old first ClassID, and no transaction is left
    // open.
    QVERIFY(!f.db.inTransaction());
    if (copyFailsItsCheck)
        QVERIFY(f.backups().isEmpty());
}

void TestRenumber::emptyTableStillBacksUp()
{
    TablesFixture f;
    f.openViews();
    // An empty table renumbers nothing but still gets its backup.
    const RenumberResult r =
        renumberView(f.skills, renumberRange(GameTable::Skill), f.tree.root(), false);
    QCOMPARE(r.rows, 0);
    QCOMPARE(f.backups().size(), 1);
}

void TestRenumber::pendingEditIsSavedFirst()
{
    TablesFixture f;
    insertRows(f, "item", {"1", "0"});
    f.openViews();
    // The edit on the current row is not yet posted; the run must post it first, so "typed" stays
    // on rowid 1 and the view ends in Browse.
    f.items.setValue(QStringLiteral("Name"), QStringLiteral("typed"));
    renumberView(f.items, renumberRange(GameTable::Item), f.tree.root(), false);
    QCOMPARE(f.column("item", "Name"), QStringList({"typed", "n1"}));
    QCOMPARE(f.column("item", "ClassID"), QStringList({"0", "1"}));
    QCOMPARE(f.items.state(), Dataset::State::Browse);
}

void TestRenumber::progressIsReported()
{
    TablesFixture f;
    // 3000 items with ClassIDs 2999 down to 0 in rowid order; afterwards each holds rowid - 1.
    f.exec("with recursive k(i) as (select 0 union all select i + 1 from k where i < 2999) "
           "insert into item(ClassID, Name) select 2999 - i, 'x' from k");
    f.openViews();
    QList<int> seen;
    // Progress must come at least twice, never go down, and end at 3000 of 3000.
    renumberView(f.items, renumberRange(GameTable::Item), f.tree.root(), false,
                 [&](int done, int total) {
                     QCOMPARE(total, 3000);
                     seen << done;
                 });
    QVERIFY(seen.size() >= 2);
    QCOMPARE(seen.last(), 3000);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(f.db.scalar("select count(*) from item where ClassID = rowid - 1").toInt(), 3000);
}

QTEST_MAIN(TestRenumber)
#include "test_renumber.moc"
