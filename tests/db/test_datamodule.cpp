/*
 * Exercises GameData, which groups Dataset views on one GameDatabase connection, together with its
 * CaptionWorker objects. The tests check the fixed table and query each view uses, that the main
 * views open and close in one order, and that switching to another file or failing to open one
 * closes every view. They also check that openGameDatabase reads only UniStdItems at once and
 * leaves the other main views to be read on first use, and how a lone Dataset opened on demand
 * behaves. Finally, they check that a worker runs its update on the UI thread once per Start,
 * reports a thrown error and honours a stop. errorOf returns the error text a call raises, or an
 * empty string when there is none.
 */
#include "dbtestutil.h"
#include "gamedata.h"
#include "guard.h"

#include <QFileInfo>

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void viewsHaveTheirSources();
    void opensAndClosesTheMainViewsInOrder();
    void openingAMissingFileClosesEverything();
    void gameDatabaseReadsTheOtherViewsOnFirstUse();
    void viewOnDemandReadsOnceAndOnlyWhenUsed();
    void viewOnDemandFailures();
    void workerRunsTheUpdateOnTheUiThreadOnce();
};

void TestDataModule::viewsHaveTheirSources()
{
    GameData dm;
    QCOMPARE(dm.UniStdItems.tableName(), QStringLiteral("item"));
    QCOMPARE(dm.UniMonster.tableName(), QStringLiteral("monster"));
    QCOMPARE(dm.UniMagic.tableName(), QStringLiteral("skill"));
    QCOMPARE(dm.UniMonster1.tableName(), QStringLiteral("monster"));
    QCOMPARE(dm.UniQuery1.tableName(), QStringLiteral("monster"));
    // MemQuery and SuitesSkillQuery1 are both query views with the same SQL, not table views.
    QCOMPARE(dm.MemQuery.sql(), QStringLiteral("select SkillID,SkillName from skill"));
    QCOMPARE(dm.SuitesSkillQuery1.sql(), QStringLiteral("select SkillID,SkillName from skill"));
    // These three views must share the module's one connection, UniConnection1.
    for (Dataset *ds : {&dm.UniStdItems, &dm.UniMagic, &dm.MemQuery})
        QCOMPARE(ds->database(), &dm.UniConnection1);
    QCOMPARE(dm.UniStdItems.objectName(), QStringLiteral("UniStdItems"));
    QCOMPARE(dm.BMDThread2.objectName(), QStringLiteral("BMDThread2"));
}

void TestDataModule::opensAndClosesTheMainViewsInOrder()
{
    ItemDb fx;
    GameData dm;
    QStringList order;
    // Every activeChanged on a main view is recorded as "+Name" or "-Name", so the list shows the
    // exact order of opens and closes.
    for (Dataset *ds : dm.mainViews())
        connect(ds, &Dataset::activeChanged, this,
                [&order, ds](bool on) { order << (on ? "+" : "-") + ds->objectName(); });
    dm.openDatabase(fx.file);
    dm.openMainViews();
    // MemQuery is opened on its own; it is not among mainViews(), as the recorded order shows.
    dm.MemQuery.open();
    QCOMPARE(dm.UniStdItems.recordCount(), 4);
    QCOMPARE(dm.UniMagic.recordCount(), 2);
    QCOMPARE(dm.MemQuery.columnCount(), 2);
    dm.closeMainViews();
    // Closing follows the same order as opening: UniStdItems, UniMonster, UniMonster1, UniMagic.
    QCOMPARE(order, (QStringList {"+UniStdItems", "+UniMonster", "+UniMonster1", "+UniMagic",
                                  "-UniStdItems", "-UniMonster", "-UniMonster1", "-UniMagic"}));

    // Re-opening on another file closes every view of the old connection.
    dm.openMainViews();
    // A freshly created database has an empty item table, so the re-opened UniStdItems counts 0
    // rows.
    const QString other = fx.tree.path(QStringLiteral("other.db"));
    SampleTree::createDatabase(other);
    dm.openDatabase(other);
    // Opening the new file closes every view of the old connection, including MemQuery, which is
    // not a main view.
    QVERIFY(!dm.UniStdItems.isActive() && !dm.MemQuery.isActive());
    QCOMPARE(dm.UniConnection1.fileName(), other);
    dm.openMainViews();
    QCOMPARE(dm.UniStdItems.recordCount(), 0);
}

void TestDataModule::openingAMissingFileClosesEverything()
{
    ItemDb fx;
    GameData dm;
    dm.openDatabase(fx.file);
    dm.openMainViews();
    // The path lies under a directory that does not exist, so SQLite fails with its own message.
    const QString missing = fx.tree.path(QStringLiteral("Mud2/DB/nothere.db"));
    QCOMPARE(errorOf([&] { dm.openDatabase(missing); }),
             QStringLiteral("unable to open database file"));
    // The failed open must not leave a new file behind.
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(!dm.UniConnection1.isOpen());
    for (Dataset *ds : dm.mainViews())
        QVERIFY(!ds->isActive());
    // With no open connection, opening the main views raises an error.
    QVERIFY(!errorOf([&] { dm.openMainViews(); }).isEmpty());
}

void TestDataModule::gameDatabaseReadsTheOtherViewsOnFirstUse()
{
    ItemDb fx;
    GameData dm;
    QStringList opened;
    for (Dataset *ds : dm.mainViews())
        connect(ds, &Dataset::activeChanged, this, [&opened, ds](bool on) {
            if (on)
                opened << ds->objectName();
        });
    dm.openGameDatabase(fx.file);
    // Only UniStdItems is read at once; the other three main views are only marked as pending.
    QCOMPARE(opened, QStringList {"UniStdItems"});
    QVERIFY(dm.UniMagic.openPending() && dm.UniMonster.openPending() &&
            dm.UniMonster1.openPending());

    // Read when first used, with what the table holds then.
    fx.exec(QStringLiteral("insert into skill (ClassID, SkillName) values (100002, '雷电术')"));
    QCOMPARE(dm.UniMagic.recordCount(), 3);
    QCOMPARE(opened, (QStringList {"UniStdItems", "UniMagic"}));
    QVERIFY(!dm.UniMagic.openPending());
    QVERIFY(dm.UniMonster1.isActive());  // asking is a use
    // UniMonster1 opened because isActive() was asked, and the sample monster table is empty.
    QCOMPARE(dm.UniMonster1.recordCount(), 0);

    // Another file: the views not read yet read the new one.
    const QString other = fx.tree.path(QStringLiteral("other.db"));
    SampleTree::createDatabase(other);
    // Switching files marks the views pending again, so they read the new, empty file.
    dm.openGameDatabase(other);
    QVERIFY(dm.UniMagic.openPending());
    QCOMPARE(dm.UniMagic.recordCount(), 0);
    QCOMPARE(dm.UniStdItems.recordCount(), 0);
}

void TestDataModule::viewOnDemandReadsOnceAndOnlyWhenUsed()
{
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    Dataset ds(QStringLiteral("items"));
    ds.setTable(&db, QStringLiteral("item"));
    int opens = 0;
    connect(&ds, &Dataset::activeChanged, this, [&opens](bool on) { opens += on ? 1 : 0; });

    // refresh, checkBrowseMode and cancel act on nothing while the read is pending; none of them
    // triggers it, as opens is still 0 below.
    ds.openOnDemand();
    ds.refresh();  // nothing read yet: nothing to read again
    ds.checkBrowseMode();
    ds.cancel();
    // The columns come first; what is set on them is kept through the read.
    const int name = ds.columnIndex(QStringLiteral("name"));
    QCOMPARE(ds.column(name).name, QStringLiteral("Name"));
    QCOMPARE(ds.column(name).type, FieldType::Text);
    // A title and a visibility set before the read survive it, as the checks after the read show.
    ds.setColumnTitle(name, QStringLiteral("名称"));
    ds.setColumnVisible(0, false);
    QCOMPARE(opens, 0);
    QVERIFY(ds.openPending());
    // Deleting ClassID 3 before the read leaves 3 rows, proving the read sees the table as it is
    // at first use.
    fx.exec(QStringLiteral("delete from item where ClassID = 3"));
    // gotoBookmark is the first use that triggers the one read.
    QVERIFY(ds.gotoBookmark(ds.bookmarkAt(2)));
    QCOMPARE(ds.recordCount(), 3);
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("sword"));
    QCOMPARE(opens, 1);
    QCOMPARE(ds.column(name).displayLabel(), QStringLiteral("名称"));
    QVERIFY(!ds.column(0).visible);
    // Once read, openIfPending does nothing, so opens stays 1.
    ds.openIfPending();
    QCOMPARE(opens, 1);

    // Closed before any use: stays closed, reads nothing.
    ds.openOnDemand();
    // Closing while pending cancels the read: no columns, not active, no new activeChanged.
    ds.close();
    QVERIFY(!ds.openPending());
    QVERIFY(!ds.isActive());
    QCOMPARE(ds.columnCount(), 0);
    QCOMPARE(opens, 1);
}

void TestDataModule::viewOnDemandFailures()
{
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    Dataset missing(QStringLiteral("missing"));
    missing.setTable(&db, QStringLiteral("nosuch"));
    // A missing table is reported at openOnDemand itself, not deferred to the first use.
    QCOMPARE(errorOf([&] { missing.openOnDemand(); }), QStringLiteral("no such table: nosuch"));
    QVERIFY(!missing.openPending());

    // The table goes between the check and the first use: reported, the view stays closed.
    Dataset ds(QStringLiteral("items"));
    ds.setTable(&db, QStringLiteral("item"));
    ds.openOnDemand();
    fx.exec(QStringLiteral("drop table item"));
    ErrorHook::clearLast();
    // install returns the hook it replaces. The no-op hook keeps the message from being shown
    // while ErrorHook::last() still records it, and the previous hook is put back after.
    const auto previous = ErrorHook::install([](const QString &) {});
    QCOMPARE(ds.recordCount(), 0);
    ErrorHook::install(previous);
    // The reported message wraps SQLite's error with the view's name.
    QCOMPARE(ErrorHook::last(), QStringLiteral("“items”打开失败：no such table: item"));
    QVERIFY(!ds.isActive());

    // A connection closing ends what was to be read on it.
    Dataset skills(QStringLiteral("skills"));
    skills.setTable(&db, QStringLiteral("skill"));
    skills.openOnDemand();
    // Closing the connection drops the pending read of every view on it.
    db.close();
    QVERIFY(!skills.openPending());
    QVERIFY(!skills.isActive());
}

void TestDataModule::workerRunsTheUpdateOnTheUiThreadOnce()
{
    GameData dm;
    CaptionWorker &w = dm.BMDThread1;
    int runs = 0;
    bool onUiThread = true;
    // The update counts its runs and keeps onUiThread true only while every run happens on the
    // application's main thread.
    w.setUpdate([&] {
        ++runs;
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    });
    w.Start();
    QVERIFY(w.running());
    // A Start while the worker is still running is ignored, so runs ends at 1, not 2.
    w.Start();  // still running: ignored
    // QTRY_VERIFY keeps processing events while it waits, which the worker needs to hand its
    // update to the UI thread.
    QTRY_VERIFY(!w.running());
    QCOMPARE(runs, 1);
    QVERIFY(onUiThread);

    w.Start();
    QTRY_VERIFY(!w.running());
    QCOMPARE(runs, 2);

    // An update that throws is reported, and the worker still returns to idle.
    ErrorHook::clearLast();
    const auto previous = ErrorHook::install([](const QString &) {});
    // The thrown AppError goes to the error hook, whose last message must be "boom".
    w.setUpdate([] { throw AppError(QStringLiteral("boom")); });
    w.Start();
    QTRY_VERIFY(!w.running());
    ErrorHook::install(previous);
    QCOMPARE(ErrorHook::last(), QStringLiteral("boom"));

    // A stop requested before the hand-over skips the update.
    CaptionWorker own(QStringLiteral("own"));
    int ownRuns = 0;
    own.setUpdate([&] { ++ownRuns; });
    own.Start();
    // requestStop comes right after Start, before any event is processed, so the update never
    // runs.
    own.requestStop();
    QTRY_VERIFY(!own.running());
    QCOMPARE(ownRuns, 0);

    // Destroying the module while a worker waits for the UI thread does not hang.
    w.setUpdate([&] { ++runs; });
    // This Start is not awaited: dm is destroyed at the end of the test while the worker is still
    // waiting for the UI thread.
    w.Start();
}

// Runs every TestDataModule slot and returns QTest::qExec's result.
int runDataModuleTests(int argc, char **argv)
{
    TestDataModule t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_datamodule.moc"
