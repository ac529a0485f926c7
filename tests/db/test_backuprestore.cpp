/*
 * Tests ListBackups, CheckBackup and RestoreBackup. Folder names are read back into a reason code
 * and a time, and the list is ordered newest first with each file's size. Damaged or foreign
 * copies are reported as unusable and are never restored, and a restore first backs up the current
 * database under a "恢复_" folder. A locked database or a read-only connection refuses every change.
 * A helper process is killed at successive points of a restore, and each run must leave either the
 * old or the restored database, whole. The helpers build the rows text, the damaged files and
 * large tables these checks compare.
 */
#include "backup.h"
#include "backuprestore.h"
#include "brokencopy.h"
#include "clock.h"
#include "dbtestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// The default fixed instant. Its stamp, 2025年10月03日13时17分09秒, appears in the expected folder
// names.
const QDateTime kFirst(QDate(2025, 10, 3), QTime(13, 17, 9));

// Like the fixture in the other backup tests, but set can move the clock mid-test, so later
// backups get later folder names.
class FixedClock {
public:
    explicit FixedClock(const QDateTime &t = kFirst) { set(t); }
    ~FixedClock() { Clock::setSource({}); }
    void set(const QDateTime &t)
    {
        Clock::setSource([t] { return t; });
    }
};

// The item rows of a database file as one text, read on a connection of its own.
QString itemRows(const QString &file)
{
    GameDatabase db;
    db.openReadOnly(file);
    // Joins ClassID:Name pairs in ClassID order, with a null Name as empty text. For example, rows
    // (0, 'a') and (3, null) give "0:a,3:". The read-only connection keeps the reading itself from
    // changing the file.
    return db
        .scalar(QStringLiteral("select group_concat(ClassID || ':' || ifnull(Name, ''), ',') "
                               "from (select ClassID, Name from item order by ClassID)"))
        .toString();
}

QStringList backupFolders(const ServerTree &tree)
{
    return QDir(tree.path(QStringLiteral("Mud2/DB/Back")))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString backupFile(const ServerTree &tree, const QString &folder)
{
    return tree.path(QStringLiteral("Mud2/DB/Back/%1/DataTable_HeroDB.db").arg(folder));
}

// n monster rows, enough to spread a table over many pages.
QString addMonsters(int n)
{
    // The recursive CTE counts v from 1 to n. n = 2 inserts ClassID 200001 with Name 怪1 and
    // ClassID 200002 with Name 怪2, both with Race 1.
    return QStringLiteral(
               "with recursive k(v) as (select 1 union all select v + 1 from k where v < %1) "
               "insert into monster (ClassID, Name, Race) "
               "select 200000 + v, '怪' || v, 1 from k;")
        .arg(n);
}

// A database of some other program: sound, but none of the game's tables.
void writeForeignDatabase(const QString &file)
{
    // The parent folder and an empty file are created first, and then a notes table is written
    // into that file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile(file).open(QIODevice::WriteOnly);  // the engine never creates one for us
    GameDatabase db;
    db.open(file);
    db.exec(QStringLiteral("create table notes(id integer primary key, text);"
                           "insert into notes(text) values ('购物清单');"));
}

}  // namespace

class TestBackupRestore : public QObject {
    Q_OBJECT
private slots:
    void reasons_data();
    void reasons();
    void listedNewestFirstWithSize();
    void unusable_data();
    void unusable();
    void restoreBacksUpFirstAndCanItselfBeUndone();
    void lockedDatabaseRefusedAndUnchanged_data();
    void lockedDatabaseRefusedAndUnchanged();
    void readOnlyConnectionRefusesEveryWrite_data();
    void readOnlyConnectionRefusesEveryWrite();
    void killDuringRestoreLeavesOldOrRestored_data();
    void killDuringRestoreLeavesOldOrRestored();
};

void TestBackupRestore::reasons_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("timeFromName");
    const QString stamp = QStringLiteral("2025年10月03日13时17分09秒");
    // The code is the word's position in this list, so 排序 is 4 and 恢复 is 9, matching the codes
    // used in the other tests.
    const QStringList words {"手动", "自动", "导入",   "替换",    "排序",
                             "生成", "转换", "关键字", "SQL执行", "恢复"};
    for (int code = 0; code < words.size(); ++code)
        QTest::newRow(qPrintable(words[code]))
            << words[code] + u'_' + stamp << code << words[code] << true;
    // An unknown prefix keeps code -1 and is reported as 其他： followed by the prefix. A name with
    // no parsable time, including an impossible date, takes its time from the file.
    QTest::newRow("second in the same second") << "排序_" + stamp + "_2" << 4 << "排序" << true;
    QTest::newRow("no prefix") << stamp << -1 << "未注明" << true;
    QTest::newRow("prefix of no reason") << "升级前_" + stamp << -1 << "其他：升级前_" << true;
    QTest::newRow("copied by hand") << "我的备份" << -1 << "未注明" << false;
    QTest::newRow("impossible date")
        << "排序_2025年13月40日25时00分00秒" << -1 << "未注明" << false;
}

void TestBackupRestore::reasons()
{
    QFETCH(QString, folder);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(bool, timeFromName);
    ItemDb fx;
    const QString file = backupFile(fx.tree, folder);
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QVERIFY(QFile::copy(fx.file, file));
    // The modification time is set to a known value, so the fallback time can be told apart from a
    // time read from the name.
    const QDateTime fileTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(fileTime, QFileDevice::FileModificationTime));
    }

    const QList<BackupEntry> list = ListBackups(fx.tree.root());
    QCOMPARE(list.size(), 1);
    const BackupEntry &e = list.first();
    QCOMPARE(e.name, folder);
    QCOMPARE(e.reasonCode, code);
    QCOMPARE(e.reason, reason);
    QCOMPARE(e.timeFromName, timeFromName);
    // When the name parses, its time is kFirst. Otherwise the time is the file's modification
    // time.
    QCOMPARE(e.time, timeFromName ? kFirst : fileTime);
    QCOMPARE(e.unusable, QString());
    QCOMPARE(QDir::fromNativeSeparators(e.file), file);
}

void TestBackupRestore::listedNewestFirstWithSize()
{
    FixedClock clock;
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    BackupDB(&db, fx.tree.root(), BackupSort);
    // Backups at the same second, an hour earlier and a day later. The list must order them by
    // time, newest first, and put "_2" before its unsuffixed sibling.
    BackupDB(&db, fx.tree.root(), BackupSort);  // the same second: "_2"
    clock.set(kFirst.addSecs(-3600));
    BackupDB(&db, fx.tree.root(), BackupImport);
    clock.set(kFirst.addDays(1));
    BackupDB(&db, fx.tree.root(), BackupSql);

    QStringList names;
    for (const BackupEntry &e : ListBackups(fx.tree.root())) {
        names << e.name;
        QCOMPARE(e.size, QFileInfo(e.file).size());
        QVERIFY(e.size > 0);
    }
    QCOMPARE(names, (QStringList {
                        "SQL执行_2025年10月04日13时17分09秒", "排序_2025年10月03日13时17分09秒_2",
                        "排序_2025年10月03日13时17分09秒", "导入_2025年10月03日12时17分09秒"}));
    // No backup area, no server root: nothing to list, nothing created.
    ServerTree empty = ServerTree::empty();
    QVERIFY(ListBackups(empty.root()).isEmpty());
    QVERIFY(!QFileInfo::exists(empty.path(QStringLiteral("Mud2"))));
    QVERIFY(ListBackups(QString()).isEmpty());
}

void TestBackupRestore::unusable_data()
{
    QTest::addColumn<QString>("kind");
    // listed is what ListBackups reports, with empty meaning usable. checked is what CheckBackup
    // reports. Only the orphan case passes the list check and fails the deep check.
    QTest::addColumn<QString>("listed");  // what the list says; empty: looks usable
    QTest::addColumn<QString>("checked");  // what the deep check says
    QTest::newRow("folder without the file") << "no file"
                                             << "文件夹中没有 DataTable_HeroDB.db"
                                             << "文件夹中没有 DataTable_HeroDB.db";
    QTest::newRow("empty file") << "empty"
                                << "文件是空的"
                                << "文件是空的";
    QTest::newRow("not a database") << "text"
                                    << "不是 SQLite 数据库文件"
                                    << "不是 SQLite 数据库文件";
    QTest::newRow("cut inside the header") << "header"
                                           << "文件不完整"
                                           << "文件不完整";
    QTest::newRow("cut after some pages") << "pages"
                                          << "文件不完整"
                                          << "文件不完整";
    QTest::newRow("cut inside a page") << "mid-page"
                                       << "文件不完整"
                                       << "文件不完整";
    QTest::newRow("another program's database") << "foreign"
                                                << "不是游戏数据库：没有表 item、monster、skill"
                                                << "不是游戏数据库：没有表 item、monster、skill";
    QTest::newRow("pages no table owns") << "orphans"
                                         << ""
                                         << "完整性检查未通过";
}

void TestBackupRestore::unusable()
{
    QFETCH(QString, kind);
    QFETCH(QString, listed);
    QFETCH(QString, checked);
    FixedClock clock;
    ItemDb fx;
    // A sound copy of a database of several pages to damage.
    GameDatabase source;
    const QString sound = fx.tree.path(QStringLiteral("sound.db"));
    QVERIFY(QFile::copy(fx.file, sound));
    source.open(sound);
    // 300 monster rows make the file at least four 4096-byte blocks long. The cuts below can then
    // fall inside the header (the first 50 bytes), after two whole blocks, or 1000 bytes before
    // the end.
    source.exec(addMonsters(300));
    if (kind == u"orphans")
        orphanSparePages(source);
    source.close();
    const QByteArray bytes = fx.tree.readFile(QStringLiteral("sound.db"));
    QVERIFY(bytes.size() >= 4 * 4096);

    const QString folder = QStringLiteral("排序_2025年10月01日08时00分00秒");
    const QString file = backupFile(fx.tree, folder);
    const QString relative = QStringLiteral("Mud2/DB/Back/%1/DataTable_HeroDB.db").arg(folder);
    if (kind == u"no file")
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    else if (kind == u"empty")
        fx.tree.writeFile(relative, QByteArray());
    else if (kind == u"text")
        fx.tree.writeFile(relative, QByteArray("这不是数据库\r\n").repeated(200));
    else if (kind == u"header")
        fx.tree.writeFile(relative, bytes.left(50));
    else if (kind == u"pages")
        fx.tree.writeFile(relative, bytes.left(2 * 4096));
    else if (kind == u"mid-page")
        fx.tree.writeFile(relative, bytes.left(bytes.size() - 1000));
    else if (kind == u"foreign")
        writeForeignDatabase(file);
    else
        fx.tree.writeFile(relative, bytes);

    const QList<BackupEntry> list = ListBackups(fx.tree.root());
    QCOMPARE(list.size(), 1);
    QVERIFY2(listed.isEmpty() ? list.first().unusable.isEmpty()
                              : list.first().unusable.startsWith(listed),
             qPrintable(list.first().unusable));
    const QString found = CheckBackup(file);
    QVERIFY2(found.startsWith(checked), qPrintable(found));

    // Never restored: the database and the backup area stay as they were.
    const QString before = itemRows(fx.file);
    const QByteArray beforeBytes = fx.tree.readFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db"));
    GameDatabase db;
    db.open(fx.file);
    const QString error = errorOf([&] { RestoreBackup(db, fx.tree.root(), file); });
    // The refusal message is the fixed prefix followed by the same text that CheckBackup gives.
    QVERIFY2(error.startsWith(QStringLiteral("备份不可用，没有恢复：") + checked),
             qPrintable(error));
    db.close();
    QCOMPARE(fx.tree.readFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db")), beforeBytes);
    QCOMPARE(itemRows(fx.file), before);
    QCOMPARE(backupFolders(fx.tree), QStringList {folder});
}

void TestBackupRestore::restoreBacksUpFirstAndCanItselfBeUndone()
{
    FixedClock clock;
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    const QString original = itemRows(fx.file);
    const QString sorted = BackupDB(&db, fx.tree.root(), BackupSort);

    // The operator's change after that backup: a row gone, a name changed, a
    // table grown by many pages (the restore must shrink the file back).
    db.exec(QStringLiteral("delete from item where ClassID = 0; update item set Name = '改名' "
                           "where ClassID = 3;") +
            addMonsters(2000));
    const QString changed = itemRows(fx.file);
    QVERIFY(changed != original);

    // Moving the clock by 60 s puts the pre-restore backup in 恢复_2025年10月03日13时18分09秒.
    clock.set(kFirst.addSecs(60));
    const QString saved = RestoreBackup(db, fx.tree.root(), sorted);
    QCOMPARE(QDir::fromNativeSeparators(saved),
             backupFile(fx.tree, QStringLiteral("恢复_2025年10月03日13时18分09秒")));
    // What the connection and any other reader see is the backup's database.
    QCOMPARE(itemRows(fx.file), original);
    // The same connection sees the restored database without reopening. The 2000 monsters are gone
    // and the 4 items are back.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from monster")).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from item")).toInt(), 4);
    QCOMPARE(CheckBackup(fx.file), QString());
    // What it replaced is in the "恢复_" backup, checked and listed.
    QCOMPARE(itemRows(saved), changed);
    // The pre-restore backup holds exactly the state that was replaced and passes the deep check.
    QCOMPARE(CheckBackup(saved), QString());
    QCOMPARE(itemRows(sorted), original);  // the backup itself is left as it was

    // The connection goes on working on the restored database.
    db.exec(QStringLiteral("insert into item (ClassID, Name) values (9, '新')"));
    const QString afterRestore = itemRows(fx.file);

    // Undoing the restore is restoring its own backup, which backs up again.
    clock.set(kFirst.addSecs(120));
    // This restore takes the database back to the changed state, 2000 monsters included. Its own
    // new backup holds the state after the first restore, including the row with ClassID 9.
    const QString savedAgain = RestoreBackup(db, fx.tree.root(), saved);
    QCOMPARE(itemRows(fx.file), changed);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from monster")).toInt(), 2000);
    QCOMPARE(itemRows(savedAgain), afterRestore);

    QStringList listed;
    for (const BackupEntry &e : ListBackups(fx.tree.root()))
        listed << e.reason + u' ' + e.name.right(9) + u' ' + e.unusable;
    QCOMPARE(listed,
             (QStringList {"恢复 13时19分09秒 ", "恢复 13时18分09秒 ", "排序 13时17分09秒 "}));

    // Restoring the database onto itself is refused.
    QVERIFY(errorOf([&] {
                RestoreBackup(db, fx.tree.root(), fx.file);
            }).startsWith(QStringLiteral("所选备份就是当前打开的数据库")));
}

void TestBackupRestore::lockedDatabaseRefusedAndUnchanged_data()
{
    QTest::addColumn<QString>("lock");
    QTest::newRow("another program writing") << "BEGIN IMMEDIATE";
    QTest::newRow("another program holding it alone") << "BEGIN EXCLUSIVE";
    // Even a plain read transaction on another connection is enough to refuse the restore.
    QTest::newRow("another program reading") << "BEGIN; select count(*) from item;";
}

void TestBackupRestore::lockedDatabaseRefusedAndUnchanged()
{
    QFETCH(QString, lock);
    FixedClock clock;
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    db.setBusyTimeout(100);
    // The backup still has 4 items. The live database is then emptied, so a restore that happened
    // would be visible at once.
    const QString sorted = BackupDB(&db, fx.tree.root(), BackupSort);
    db.exec(QStringLiteral("delete from item"));
    const QByteArray before = fx.tree.readFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db"));

    clock.set(kFirst.addSecs(60));
    GameDatabase server;
    server.open(fx.file);
    server.exec(lock);
    // The 100 ms busy timeout makes the attempt give up quickly against each kind of lock.
    const QString error = errorOf([&] { RestoreBackup(db, fx.tree.root(), sorted); });
    QVERIFY2(error.startsWith(QStringLiteral("数据库被其他程序锁定")), qPrintable(error));
    server.exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(fx.tree.readFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db")), before);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from item")).toInt(), 0);
    // Nothing was replaced, so no "恢复_" backup of it is left either.
    QCOMPARE(backupFolders(fx.tree), QStringList {"排序_2025年10月03日13时17分09秒"});

    // Once the lock is gone the same restore goes through.
    RestoreBackup(db, fx.tree.root(), sorted);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from item")).toInt(), 4);
}

void TestBackupRestore::readOnlyConnectionRefusesEveryWrite_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("refusal");
    const QString view = QStringLiteral("“UniStdItems”是只读的，不能修改");
    const QString bulk = QStringLiteral("数据库以只读方式打开，不能修改：");
    QTest::newRow("edit a row") << "edit" << view;
    QTest::newRow("type into a cell") << "set" << view;
    QTest::newRow("append a row") << "append" << view;
    QTest::newRow("delete a row") << "delete" << view;
    QTest::newRow("bulk change (backup first)") << "backup" << bulk;
    QTest::newRow("bulk change checked meanwhile") << "checked" << bulk;
    // Edits through the view give the view's own read-only message. Backups that come before a
    // bulk change, and restores, give connection-level messages.
    QTest::newRow("restore into it") << "restore"
                                     << "当前数据库以只读方式打开，无法恢复：";
}

void TestBackupRestore::readOnlyConnectionRefusesEveryWrite()
{
    QFETCH(QString, write);
    QFETCH(QString, refusal);
    FixedClock clock;
    ItemDb fx;
    QString sorted;
    {
        GameDatabase live;
        live.open(fx.file);
        // The backup is taken on a writable connection that closes at the end of the scope. The
        // test then opens the backup file itself read-only, so the "current database" is that
        // backup.
        sorted = BackupDB(&live, fx.tree.root(), BackupSort);
    }
    const QByteArray before = fx.tree.readFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db"));
    // Looking at the backup: the grids' view over a connection that only reads.
    GameDatabase db;
    db.openReadOnly(sorted);
    Dataset ds(QStringLiteral("UniStdItems"));
    ds.setTable(&db, QStringLiteral("item"));
    ds.open();
    QCOMPARE(ds.recordCount(), 4);
    QVERIFY(!ds.canModify());

    clock.set(kFirst.addSecs(60));
    const QString error = errorOf([&] {
        if (write == u"edit")
            ds.edit();
        else if (write == u"set")
            ds.setValue(QStringLiteral("Name"), QStringLiteral("改"));
        else if (write == u"append")
            ds.append();
        else if (write == u"delete")
            ds.deleteRow();
        else if (write == u"backup")
            BackupDB(&db, fx.tree.root(), BackupSql);
        else if (write == u"checked")
            CheckedBackup(&db, fx.tree.root(), BackupKeyword).wait();
        else
            RestoreBackup(db, fx.tree.root(), sorted);
    });
    QVERIFY2(error.startsWith(refusal), qPrintable(error));
    // After the refusal the view stays in Browse, with no edit or insert left pending.
    QCOMPARE(ds.state(), Dataset::State::Browse);
    db.close();
    // The backup still matches the live file and still passes the check. No new backup folder
    // appeared, so a refused bulk change made no copy either.
    QCOMPARE(itemRows(sorted), itemRows(fx.file));
    QCOMPARE(fx.tree.readFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db")), before);
    QCOMPARE(CheckBackup(sorted), QString());
    QCOMPARE(backupFolders(fx.tree), QStringList {"排序_2025年10月03日13时17分09秒"});
}

void TestBackupRestore::killDuringRestoreLeavesOldOrRestored_data()
{
    QTest::addColumn<bool>("backupLarger");
    QTest::addColumn<QString>("when");
    QTest::newRow("larger backup, killed before a write") << true << "before";
    QTest::newRow("larger backup, killed after a write") << true << "after";
    QTest::newRow("smaller backup, killed before a write") << false << "before";
    QTest::newRow("smaller backup, killed after a write") << false << "after";
}

void TestBackupRestore::killDuringRestoreLeavesOldOrRestored()
{
    QFETCH(bool, backupLarger);
    QFETCH(QString, when);
    // The two databases, made once: the backup and the one it replaces.
    FixedClock clock;
    ItemDb fx;
    // Only one of the two states holds the 300 monster rows. In the larger case it is the backup,
    // and otherwise it is the live database. The delete makes the item rows differ in both cases.
    const QString sorted = [&] {
        GameDatabase db;
        db.open(fx.file);
        const QString grow = addMonsters(300);
        if (backupLarger)
            db.exec(grow);
        const QString copy = BackupDB(&db, fx.tree.root(), BackupSort);
        db.exec(QStringLiteral("delete from monster; delete from item where ClassID < 2;"));
        if (!backupLarger)
            db.exec(grow);
        return copy;
    }();
    const QString oldRows = itemRows(fx.file), restoredRows = itemRows(sorted);
    const QByteArray oldBytes = fx.tree.readFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db"));
    const QString backupRelative =
        QStringLiteral("Mud2/DB/Back/排序_2025年10月03日13时17分09秒/DataTable_HeroDB.db");
    const QByteArray backupBytes = fx.tree.readFile(backupRelative);

    bool sawOld = false, sawRestoredAfterKill = false, sawKillInTheRestore = false;
    bool finished = false;
    // Each try restores fresh copies of both files into a new tree and runs the helper with n one
    // higher than before. The test takes a crash exit or exit code 137 as a kill and exit code 3
    // as a finished restore. The loop stops at the first finished run, or after 1999 tries.
    for (int n = 1; n < 2000 && !finished; ++n) {
        ServerTree tree = ServerTree::empty();
        tree.writeFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db"), oldBytes);
        tree.writeFile(backupRelative, backupBytes);
        QProcess p;
        p.start(
            QStringLiteral(KILLRUN_PATH),
            {tree.database(), tree.root(), tree.path(backupRelative), when, QString::number(n)});
        QVERIFY(p.waitForFinished(60000));
        const bool killed = p.exitStatus() == QProcess::CrashExit || p.exitCode() == 137;
        finished = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 3;
        QVERIFY2(killed || finished, p.readAllStandardError().constData());

        // The next open rolls a half-written change back; what is left is one
        // of the two databases, whole.
        {
            GameDatabase next;
            next.open(tree.database());
        }
        // Whatever the kill point, the database must pass the deep check and hold either the old
        // rows or the restored rows.
        QCOMPARE(CheckBackup(tree.database()), QString());
        const QString rows = itemRows(tree.database());
        QVERIFY2(rows == oldRows || rows == restoredRows, qPrintable(rows));
        if (finished)
            QCOMPARE(rows, restoredRows);
        else if (rows == oldRows)
            sawOld = true;
        else
            sawRestoredAfterKill = true;
        // The backup of what the restore replaces: any copy the check passes
        // holds that database; a torn one is listed as unusable.
        for (const BackupEntry &e : ListBackups(tree.root())) {
            // Only "恢复_" backups are checked. Any of them that passes the check must hold the old
            // rows, and a failing one is allowed only when the run was killed.
            if (e.reasonCode != BackupRestore)
                continue;
            if (CheckBackup(e.file).isEmpty()) {
                QCOMPARE(itemRows(e.file), oldRows);
                sawKillInTheRestore = sawKillInTheRestore || !finished;
            } else {
                QVERIFY(!finished);
            }
        }
        // By the finishing run, at least one killed run must already have left a usable
        // pre-restore backup.
        if (finished)
            QVERIFY(sawKillInTheRestore);
    }
    QVERIFY(finished);
    // At least one run must have been killed before anything changed. With "after", at least one
    // killed run must already show the restored rows.
    QVERIFY(sawOld);
    // Killed right after the engine's last step, the restore is already whole.
    if (when == u"after")
        QVERIFY(sawRestoredAfterKill);
}

QTEST_GUILESS_MAIN(TestBackupRestore)
#include "test_backuprestore.moc"
