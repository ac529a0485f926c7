// A game table read in the background: its first rows at once, the rest
// joined between events. It must end exactly as a whole read ends, whatever
// happened meanwhile, and stop cleanly whenever it is told to.
#include "bigtable.h"
#include "dataset.h"
#include "datasetmodel.h"
#include "errors.h"
#include "fixture.h"
#include "gamedatabase.h"
#include "guard.h"
#include "sampletree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <set>

namespace {

// Builds a server tree with an empty database file, gives it the sample schema and then fills the
// item table with `rows` rows. `file` is initialised from `tree`, which works only because `tree`
// is declared first; swapping the two member declarations would read `tree` before it is built.
struct BigDb {
    explicit BigDb(int rows) : tree(ServerTree::empty()), file(tree.database())
    {
        SampleTree::createDatabase(file);
        fillBigItemTable(file, rows);
    }
    ServerTree tree;
    QString file;
};

// A view of the item table that reads in the background, on a connection of its own.
struct BackgroundView {
    // Only opens the view's own connection, binds the view to the item table and turns background
    // reading on. Nothing is read yet; each test starts the read itself with openInBackground.
    explicit BackgroundView(const BigDb &fx)
    {
        db.open(fx.file);
        ds->setTable(&db, QStringLiteral("item"));
        ds->setReadsInBackground(true);
    }
    GameDatabase db;
    // The view is held by pointer so stopsCleanly can destroy it while its reader still runs and
    // keep `db` alive. Members are destroyed in reverse order, so `ds` always goes before the
    // connection it reads from.
    std::unique_ptr<Dataset> ds = std::make_unique<Dataset>(QStringLiteral("UniStdItems"));
};

// Polls with the event loop running, for up to 60 s, until loading ends. The remaining rows join
// only between events, so a loop that did not process events would never see the read finish.
void waitForRows(Dataset &ds)
{
    QTRY_VERIFY_WITH_TIMEOUT(!ds.loading(), 60000);
}

// Every shown row of a against b: rowids, values with their types, texts.
void compareViews(const Dataset &a, const Dataset &b)
{
    // First the whole table is compared by position, so rows that are hidden by a search or filter
    // are checked too. Then the shown records are compared cell by cell.
    QCOMPARE(a.table().rowCount(), b.table().rowCount());
    for (int p = 0; p < a.table().rowCount(); ++p)
        if (a.table().rowId(p) != b.table().rowId(p))
            QFAIL(qPrintable(QStringLiteral("row %1: rowid %2, read whole %3")
                                 .arg(p)
                                 .arg(a.table().rowId(p))
                                 .arg(b.table().rowId(p))));
    QCOMPARE(a.recordCount(), b.recordCount());
    for (int r = 0; r < a.recordCount(); ++r)
        for (int c = 0; c < a.columnCount(); ++c) {
            const QVariant x = a.valueAt(r, c), y = b.valueAt(r, c);
            // The type ids are compared separately because QVariant equality can accept values of
            // different numeric types. Text is compared as well, so a value that displays
            // differently also fails.
            if (x != y || x.typeId() != y.typeId() || a.textAt(r, c) != b.textAt(r, c))
                QFAIL(qPrintable(QStringLiteral("row %1, %2: %3 against %4 read whole")
                                     .arg(r)
                                     .arg(a.column(c).name, a.textAt(r, c), b.textAt(r, c))));
        }
    // The bookmarks of the shown records must all differ. A row that joined twice, or two rows
    // sharing a bookmark, would leave the set smaller than recordCount.
    std::set<Dataset::Bookmark> marks;
    for (int r = 0; r < a.recordCount(); ++r)
        marks.insert(a.bookmarkAt(r));
    QCOMPARE(int(marks.size()), a.recordCount());
}

}  // namespace

class TestBackgroundLoad : public QObject {
    Q_OBJECT
private slots:
    void endsAsAWholeRead_data();
    void endsAsAWholeRead();
    void waitsForEveryRow();
    void newRowComesAfterEveryRow();
    void editOfAShownRowIsWrittenAtOnce();
    void stopsCleanly_data();
    void stopsCleanly();
    void failedReadLeavesNoHalfTable();
};

// Exactly kFirstRows rows fit in the first read, so no background work happens. One more row
// forces a single background row. 30000 rows take several batches, and the last three cases search
// or filter while those batches are still arriving.
void TestBackgroundLoad::endsAsAWholeRead_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("filter");
    QTest::newRow("all in the first read") << Dataset::kFirstRows << QString() << QString();
    QTest::newRow("one row more") << Dataset::kFirstRows + 1 << QString() << QString();
    QTest::newRow("many batches") << 30000 << QString() << QString();
    QTest::newRow("searched meanwhile") << 30000 << QStringLiteral("物品7") << QString();
    QTest::newRow("number searched meanwhile") << 30000 << QStringLiteral("1000") << QString();
    QTest::newRow("filtered meanwhile") << 30000 << QString() << QStringLiteral("StdMode = 7");
}

void TestBackgroundLoad::endsAsAWholeRead()
{
    QFETCH(int, rows);
    QFETCH(QString, search);
    QFETCH(QString, filter);
    BigDb fx(rows);
    BackgroundView bg(fx);
    Dataset &ds = *bg.ds;
    DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy loadingSpy(&ds, &Dataset::loadingChanged);

    // On return the table holds min(rows, kFirstRows) rows, and loading is true only when rows
    // remain. For example, with kFirstRows + 1 rows the table holds kFirstRows rows and loading is
    // true.
    ds.openInBackground();
    QCOMPARE(ds.loading(), rows > Dataset::kFirstRows);
    QCOMPARE(ds.table().rowCount(), std::min(rows, int(Dataset::kFirstRows)));
    // The filter and search are applied while rows are still missing, so they must also take in
    // the rows that join later.
    if (!filter.isEmpty())
        ds.applyFilter(filter);
    ds.setSearchText(search);
    const int partial = ds.recordCount();
    waitForRows(ds);
    // loadingChanged fires twice, once on and once off, when a background read happens. It never
    // fires when the first read already held every row.
    QCOMPARE(loadingSpy.count(), rows > Dataset::kFirstRows ? 2 : 0);

    // The reference view uses its own connection, a plain synchronous open, and the same filter
    // and search. The background view must end up identical to it.
    GameDatabase db;
    db.open(fx.file);
    Dataset whole(QStringLiteral("whole"));
    whole.setTable(&db, QStringLiteral("item"));
    whole.open();
    if (!filter.isEmpty())
        whole.applyFilter(filter);
    whole.setSearchText(search);
    compareViews(ds, whole);
    QCOMPARE(model.rowCount(), ds.recordCount());
    // What a search or filter showed before the rows came was part of the answer.
    if (rows > Dataset::kFirstRows && (!search.isEmpty() || !filter.isEmpty()))
        QVERIFY2(partial < ds.recordCount(), qPrintable(QString::number(partial)));
    // When the read ends, the cursor rests on the first shown record, or at -1 if the search or
    // filter leaves none.
    QCOMPARE(ds.recNo(), ds.recordCount() > 0 ? 0 : -1);
}

void TestBackgroundLoad::waitsForEveryRow()
{
    BigDb fx(20000);
    BackgroundView bg(fx);
    Dataset &ds = *bg.ds;
    ds.openInBackground();
    QVERIFY(ds.loading());

    // Told to give up, the wait ends with the rows it has.
    QVERIFY(!ds.fetchAll([](int, int) { return false; }));
    QVERIFY(ds.loading());

    QList<int> done;
    int total = 0;
    // This time the callback never gives up, so fetchAll drives the read to the end. The progress
    // values it reports must never go down.
    QVERIFY(ds.fetchAll([&](int d, int t) {
        done << d;
        total = t;
        return true;
    }));
    QVERIFY(!ds.loading());
    QCOMPARE(ds.table().rowCount(), 20000);
    QCOMPARE(ds.recordCount(), 20000);
    QCOMPARE(total, 20000);  // counted while the rows came
    QVERIFY(std::is_sorted(done.begin(), done.end()));
    // The test requires that the last of the 20000 positions holds rowid 20000, so the joined rows
    // keep the order in which they were inserted.
    QCOMPARE(ds.table().rowId(19999), 20000);
}

void TestBackgroundLoad::newRowComesAfterEveryRow()
{
    BigDb fx(20000);
    BackgroundView bg(fx);
    Dataset &ds = *bg.ds;
    ds.openInBackground();
    QVERIFY(ds.loading());
    ds.append();  // waits for the rest first
    QVERIFY(!ds.loading());
    // The new record goes after all 20000 existing rows, at position 20000. It could land there
    // only once the rest had arrived.
    QCOMPARE(ds.recNo(), 20000);
    ds.setValue(QStringLiteral("ClassID"), 20000);
    ds.setValue(QStringLiteral("Name"), QStringLiteral("新物品"));
    ds.post();
    QCOMPARE(ds.table().rowCount(), 20001);
    QCOMPARE(ds.textAt(20000, ds.columnIndex(QStringLiteral("Name"))), QStringLiteral("新物品"));
    // post writes through the view's own connection, so the count on that connection already
    // includes the new row.
    QCOMPARE(bg.db.scalar(QStringLiteral("select count(*) from item")).toInt(), 20001);
}

void TestBackgroundLoad::editOfAShownRowIsWrittenAtOnce()
{
    BigDb fx(100000);
    BackgroundView bg(fx);
    Dataset &ds = *bg.ds;
    ds.openInBackground();
    const int name = ds.columnIndex(QStringLiteral("Name"));
    // Position 3 lies within the first read, so it can be edited while the rest is still loading.
    // The SQL check below expects that row to have ClassID 3.
    ds.moveTo(3);
    ds.setValue(name, QStringLiteral("改名"));
    ds.post();
    // Written without waiting for the rest (the rows join between events only).
    QVERIFY(ds.loading());
    QCOMPARE(bg.db.scalar(QStringLiteral("select Name from item where ClassID = 3")).toString(),
             QStringLiteral("改名"));
    waitForRows(ds);
    QCOMPARE(ds.table().rowCount(), 100000);
    // The rows that join later must not overwrite the edited row with the value read before the
    // edit.
    QCOMPARE(ds.textAt(3, name), QStringLiteral("改名"));
}

void TestBackgroundLoad::stopsCleanly_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("view closed") << QStringLiteral("close");
    QTest::newRow("connection closed") << QStringLiteral("connection");
    QTest::newRow("view destroyed") << QStringLiteral("destroy");
    QTest::newRow("opened again") << QStringLiteral("reopen");
    QTest::newRow("read again") << QStringLiteral("refresh");
}

// 100000 rows keep the reader busy past the 20 ms wait. The spy is attached only after that wait,
// so it counts only rows appended after the stop.
void TestBackgroundLoad::stopsCleanly()
{
    QFETCH(QString, how);
    BigDb fx(100000);
    BackgroundView bg(fx);
    bg.ds->openInBackground();
    QVERIFY(bg.ds->loading());
    QTest::qWait(20);  // some batches in, the reader well under way
    QSignalSpy appended(bg.ds.get(), &Dataset::rowsAppended);

    if (how == u"close") {
        bg.ds->close();
    } else if (how == u"connection") {
        bg.db.close();
    } else if (how == u"destroy") {
        bg.ds.reset();
        QTest::qWait(50);  // a call the reader posted must find nothing
        return;
    } else if (how == u"reopen") {
        bg.ds->openInBackground();
    } else {
        // refresh returns with every row already present, so no background read is left running
        // afterwards.
        bg.ds->refresh();
        QCOMPARE(bg.ds->table().rowCount(), 100000);
    }
    Dataset &ds = *bg.ds;
    // Closing the view or its connection must end loading at once and leave the view inactive.
    // Fifty milliseconds later, no batch from the stopped reader may have arrived.
    if (how == u"close" || how == u"connection") {
        QVERIFY(!ds.loading());
        QVERIFY(!ds.isActive());
        QTest::qWait(50);
        QCOMPARE(appended.count(), 0);
        QVERIFY(!ds.isActive());
        return;
    }
    // After a reopen or refresh, the table must hold exactly 100000 distinct rowids. Any row from
    // the abandoned read that was added as well would show up as a duplicate or as an extra row.
    waitForRows(ds);
    QCOMPARE(ds.table().rowCount(), 100000);
    std::set<qint64> ids;
    for (int p = 0; p < ds.table().rowCount(); ++p)
        ids.insert(ds.table().rowId(p));
    QCOMPARE(int(ids.size()), 100000);
}

void TestBackgroundLoad::failedReadLeavesNoHalfTable()
{
    BigDb fx(100000);
    BackgroundView bg(fx);
    bg.db.setBusyTimeout(200);  // the reader waits as long as the view's connection would
    Dataset &ds = *bg.ds;
    ds.openInBackground();
    QVERIFY(ds.loading());
    // Another program takes the database for itself while the rows are read.
    GameDatabase server;
    server.open(fx.file);
    // An exclusive transaction on a second connection blocks the reader until its 200 ms busy
    // timeout runs out.
    server.exec(QStringLiteral("begin exclusive"));
    ErrorHook::clearLast();
    // The no-op handler keeps the failure from reaching the handler installed before it. The test
    // still expects ErrorHook::last to hold the message. The handler that install returns is put
    // back afterwards.
    const auto previous = ErrorHook::install([](const QString &) {});
    QTRY_VERIFY_WITH_TIMEOUT(!ds.loading(), 20000);
    ErrorHook::install(previous);
    server.exec(QStringLiteral("rollback"));
    // The failed read leaves the view closed instead of holding only the rows that arrived before
    // the failure.
    QVERIFY(!ds.isActive());
    QVERIFY2(ErrorHook::last().startsWith(QStringLiteral("“UniStdItems”读取失败：")),
             qPrintable(ErrorHook::last()));
    QVERIFY2(ErrorHook::last().contains(QStringLiteral("locked")), qPrintable(ErrorHook::last()));
}

QTEST_MAIN(TestBackgroundLoad)
#include "test_backgroundload.moc"
