/*
 * Tests BackupFolderName, BackupDB and CheckedBackup. The folder name is built from a reason code
 * and the clock time, and the copy is written to Mud2/DB/Back/<folder>/DataTable_HeroDB.db under
 * the server root. A backup taken in the same second gets a numbered suffix, a failed copy throws
 * a message and leaves no folder, and CheckedBackup copies while the caller's connection keeps
 * writing. FixedClock pins the clock so that each expected folder name can be written out in full.
 * The suite has no QTEST_MAIN; runBackupTests runs it through QTest::qExec with the given
 * arguments.
 */
#include "backup.h"
#include "brokencopy.h"
#include "clock.h"
#include "dbtestutil.h"
#include "gamedata.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Installs a fixed instant as the clock's source for as long as the object lives. When the scope
// ends, it hands Clock an empty callable as the source.
class FixedClock {
public:
    FixedClock()
    {
        Clock::setSource([] { return QDateTime(QDate(2025, 10, 3), QTime(13, 17, 9)); });
    }
    ~FixedClock() { Clock::setSource({}); }
};

// Counts the item rows on a fresh connection of its own, so the result reflects what the copied
// file holds.
int itemCount(const QString &file)
{
    GameDatabase db;
    db.open(file);
    return db.scalar(QStringLiteral("select count(*) from item")).toInt();
}

QStringList backupFolders(const ItemDb &fx)
{
    // Returns the backup subfolders sorted by name. With identical timestamps, this puts the "_2"
    // and "_3" folders right after their unsuffixed sibling.
    return QDir(fx.tree.path(QStringLiteral("Mud2/DB/Back")))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void folderNames_data();
    void folderNames();
    void copiesTheConnectionsDatabase();
    void copiesTheDatabaseTheConnectionHoldsEvenElsewhere();
    void withoutConnectionCopiesTheRootsFile();
    void sameSecondGetsNumberedFolders();
    void trailingSeparatorLandsInTheSameFolder();
    void failedCopyThrowsAndLeavesNoFolder();
    void dataModuleConnectionAndRootFile();
    void checkedWhileTheCallerWorks_data();
    void checkedWhileTheCallerWorks();
};

void TestBackup::folderNames_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("name");
    QTest::newRow("sort") << int(BackupSort) << "排序_2025年10月03日13时17分09秒";
    QTest::newRow("import") << int(BackupImport) << "导入_2025年10月03日13时17分09秒";
    QTest::newRow("keyword") << int(BackupKeyword) << "关键字_2025年10月03日13时17分09秒";
    QTest::newRow("sql") << int(BackupSql) << "SQL执行_2025年10月03日13时17分09秒";
    QTest::newRow("manual") << int(BackupManual) << "手动_2025年10月03日13时17分09秒";
    QTest::newRow("restore") << int(BackupRestore) << "恢复_2025年10月03日13时17分09秒";
    // Reason codes outside the known set, such as 10 or -1, give only the timestamp with no
    // prefix.
    QTest::newRow("outside the table") << 10 << "2025年10月03日13时17分09秒";
    QTest::newRow("negative") << -1 << "2025年10月03日13时17分09秒";
}

void TestBackup::folderNames()
{
    QFETCH(int, reason);
    QFETCH(QString, name);
    FixedClock clock;
    QCOMPARE(BackupFolderName(reason), name);
}

void TestBackup::copiesTheConnectionsDatabase()
{
    FixedClock clock;
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    // The sample database holds four items, so a full copy counts 4. The backup leaves the source
    // connection open.
    const QString copy = BackupDB(&db, fx.tree.root(), BackupSort);
    QCOMPARE(QDir::fromNativeSeparators(copy),
             fx.tree.path(QStringLiteral(
                 "Mud2/DB/Back/排序_2025年10月03日13时17分09秒/DataTable_HeroDB.db")));
    QCOMPARE(itemCount(copy), 4);
    QVERIFY(db.isOpen());
}

void TestBackup::copiesTheDatabaseTheConnectionHoldsEvenElsewhere()
{
    FixedClock clock;
    ItemDb fx;
    // The connection holds a database outside the usual location. The backup must copy that file
    // and not the root's default one, which the inserted row proves.
    const QString chosen = fx.tree.path(QStringLiteral("elsewhere/chosen.db"));
    SampleTree::createDatabase(chosen);
    GameDatabase db;
    db.open(chosen);
    db.exec(QStringLiteral("insert into item (ClassID, Name) values (500, '别处')"));
    const QString copy = BackupDB(&db, fx.tree.root(), BackupSql);
    QVERIFY(QDir::fromNativeSeparators(copy).startsWith(
        fx.tree.path(QStringLiteral("Mud2/DB/Back/SQL执行_"))));
    GameDatabase check;
    check.open(copy);
    QCOMPARE(check.scalar(QStringLiteral("select Name from item")).toString(),
             QStringLiteral("别处"));
}

void TestBackup::withoutConnectionCopiesTheRootsFile()
{
    FixedClock clock;
    ItemDb fx;
    GameDatabase closed;
    // A connection that is not open, or a null one, falls back to the database file under the
    // server root.
    const QString copy = BackupDB(&closed, fx.tree.root(), BackupImport);
    QCOMPARE(itemCount(copy), 4);
    QCOMPARE(BackupDB(nullptr, fx.tree.root(), BackupImport).isEmpty(), false);

    // No connection and no file: nothing to back up, nothing created.
    ServerTree empty = ServerTree::empty();
    // If the root has no database file, the result is an empty string and no Mud2 folder is
    // created. An empty root gives the same empty result.
    QCOMPARE(BackupDB(nullptr, empty.root(), BackupImport), QString());
    QVERIFY(!QFileInfo::exists(empty.path(QStringLiteral("Mud2"))));
    QCOMPARE(BackupDB(nullptr, QString(), BackupImport), QString());
}

void TestBackup::sameSecondGetsNumberedFolders()
{
    FixedClock clock;
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    const QString first = BackupDB(&db, fx.tree.root(), BackupSort);
    db.exec(QStringLiteral("delete from item where ClassID=0"));
    // Taking a second and third backup for the same reason in the same second adds the suffixes _2
    // and _3. A different reason gets its own folder without a suffix.
    const QString second = BackupDB(&db, fx.tree.root(), BackupSort);
    const QString third = BackupDB(&db, fx.tree.root(), BackupSort);
    const QString other = BackupDB(&db, fx.tree.root(), BackupKeyword);
    QCOMPARE(
        backupFolders(fx),
        (QStringList {"关键字_2025年10月03日13时17分09秒", "排序_2025年10月03日13时17分09秒",
                      "排序_2025年10月03日13时17分09秒_2", "排序_2025年10月03日13时17分09秒_3"}));
    // The first copy was taken before the delete and keeps 4 rows. Every later copy has 3.
    QCOMPARE(itemCount(first), 4);  // the earlier copy is not replaced
    QCOMPARE(itemCount(second), 3);
    QCOMPARE(itemCount(third), 3);
    QCOMPARE(itemCount(other), 3);
}

void TestBackup::trailingSeparatorLandsInTheSameFolder()
{
    FixedClock clock;
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    // With a trailing separator on the root, the backup must still resolve to the same single
    // folder.
    const QString copy = BackupDB(&db, fx.tree.root() + QDir::separator(), BackupSort);
    QVERIFY(QFileInfo(copy).isFile());
    QCOMPARE(backupFolders(fx), QStringList {"排序_2025年10月03日13时17分09秒"});
}

void TestBackup::failedCopyThrowsAndLeavesNoFolder()
{
    FixedClock clock;
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    // The 50 ms busy timeout makes the copy give up quickly against the exclusive lock. The
    // expected error is the backup prefix followed by the SQLite message.
    db.setBusyTimeout(50);
    GameDatabase server;
    server.open(fx.file);
    server.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    QCOMPARE(errorOf([&] { BackupDB(&db, fx.tree.root(), BackupSort); }),
             QStringLiteral("备份数据库失败：database is locked"));
    QVERIFY(backupFolders(fx).isEmpty());
    server.exec(QStringLiteral("ROLLBACK"));

    // Without a server root there is no backup area.
    QVERIFY(errorOf([&] {
                BackupDB(&db, QString(), BackupSort);
            }).startsWith(QStringLiteral("备份数据库失败：")));
}

void TestBackup::dataModuleConnectionAndRootFile()
{
    FixedClock clock;
    ItemDb fx;
    QCOMPARE(BackupDB(nullptr, fx.tree.root(), BackupSql).isEmpty(),
             false);  // no connection: the root's file
    {
        // The copy taken through GameData's connection must already reflect the delete made on
        // that connection, so it counts 0 items. That backup follows the earlier no-connection one
        // in the same second and gets the _2 suffix.
        GameData dm;
        dm.openDatabase(fx.file);
        dm.UniConnection1.exec(QStringLiteral("delete from item"));
        const QString copy = BackupDB(&dm.UniConnection1, fx.tree.root(), BackupSql);
        QCOMPARE(itemCount(copy), 0);
    }
    QCOMPARE(backupFolders(fx), (QStringList {"SQL执行_2025年10月03日13时17分09秒",
                                              "SQL执行_2025年10月03日13时17分09秒_2"}));
}

void TestBackup::checkedWhileTheCallerWorks_data()
{
    QTest::addColumn<bool>("broken");
    QTest::addColumn<bool>("waited");
    QTest::newRow("sound copy") << false << true;
    QTest::newRow("sound copy, left without waiting") << false << false;
    QTest::newRow("broken copy") << true << true;
    QTest::newRow("broken copy, left without waiting") << true << false;
}

// orphanSparePages damages the source so that the check of the copy fails. Each case combines a
// sound or broken source with waiting for the result or not.
void TestBackup::checkedWhileTheCallerWorks()
{
    QFETCH(bool, broken);
    QFETCH(bool, waited);
    FixedClock clock;
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    if (broken)
        orphanSparePages(db);
    QString error;
    QString copy;
    {
        // The update runs inside a transaction that is opened after the backup object is built.
        // The copy must hold the names from before the update, and wait either returns the copy's
        // path or throws.
        CheckedBackup backup(&db, fx.tree.root(), BackupKeyword);
        // The connection goes on writing while the copy is checked.
        Transaction tx(db);
        db.exec(QStringLiteral("update item set Name = Name || '改'"));
        if (waited) {
            error = errorOf([&] { copy = backup.wait(); });
            // The commit happens only when the backup succeeded. Otherwise the transaction leaves
            // scope uncommitted, and the test then requires that the connection is no longer in a
            // transaction.
            if (error.isEmpty())
                tx.commit();
        }
    }
    QVERIFY(!db.inTransaction());
    const QString folder = QStringLiteral("关键字_2025年10月03日13时17分09秒");
    if (broken) {
        if (waited)
            QVERIFY2(error.startsWith(QStringLiteral("备份数据库失败：副本检查未通过：")),
                     qPrintable(error));
        // A broken copy leaves no folder, even when the CheckedBackup object is destroyed without
        // wait ever being called.
        QVERIFY(backupFolders(fx).isEmpty());
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(backupFolders(fx), QStringList {folder});
        const QString file =
            fx.tree.path(QStringLiteral("Mud2/DB/Back/%1/DataTable_HeroDB.db").arg(folder));
        if (waited)
            QCOMPARE(QDir::fromNativeSeparators(copy), file);
        // The copy holds the rows from before the change.
        GameDatabase check;
        check.open(file);
        QCOMPARE(check.scalar(QStringLiteral("select Name from item where ClassID = 0")).toString(),
                 QStringLiteral("木剑"));
    }
    // The live file shows the changed name only when the transaction was committed, that is, when
    // the test waited and the backup was sound.
    QCOMPARE(fx.scalar(QStringLiteral("select Name from item where ClassID = 0")).toString(),
             waited && !broken ? QStringLiteral("木剑改") : QStringLiteral("木剑"));
}

int runBackupTests(int argc, char **argv)
{
    TestBackup t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_backup.moc"
