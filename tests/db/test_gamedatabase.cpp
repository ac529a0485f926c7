/*
 * Exercises GameDatabase on real files: opening a missing, non-database, locked or write-protected
 * file, multi-statement exec, execute with bound values, scalar, tableColumns, Transaction and
 * backupTo. Failures are caught by errorOf, and the comparisons expect the engine's own message
 * text, such as "database is locked" or "UNIQUE constraint failed: item.ClassID". Most tests start
 * from an ItemDb fixture whose item table holds four rows. They read results back through the
 * fixture's scalar rather than through the connection under test.
 */
#include "dbtestutil.h"

#include <QFile>
#include <QTemporaryDir>

class TestGameDatabase : public QObject {
    Q_OBJECT
private slots:
    void openMissingFileNeverCreatesIt();
    void nonDatabaseFileFailsAtOpenAndStaysUnchanged();
    void lockedDatabaseFailsWithEnginesText();
    void execRunsSeveralStatementsAndReportsEngineText();
    void bindKeepsNullEmptyTextAndBlobApart();
    void transactionCommitsOrRollsBack();
    void backupToMakesCheckedCopyAndNeverOverwrites();
    void writeProtectedFileOpensReadOnly();
};

void TestGameDatabase::writeProtectedFileOpensReadOnly()
{
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    QVERIFY(!db.isReadOnly());
    // openReadOnly switches the already open connection to read-only, and close clears the flag
    // again.
    db.openReadOnly(fx.file);
    QVERIFY(db.isReadOnly());
    db.close();
    QVERIFY(!db.isReadOnly());

    // The protection lasts while this object lives; when binds() is false the process cannot drop
    // write access here, so the test is skipped.
    WriteProtectedFile protect(fx.file);
    if (!protect.binds())
        QSKIP("the file cannot be write-protected for this process here");
    db.open(fx.file);  // asked read-write, the engine falls back to reading
    QVERIFY(db.isReadOnly());
    QVERIFY(db.scalar(QStringLiteral("select count(*) from item")).toInt() > 0);
    // Reads still work on the fallback connection, while a write fails with an engine text that
    // contains "readonly".
    QVERIFY(errorOf([&] {
                db.exec(QStringLiteral("delete from item"));
            }).contains(QStringLiteral("readonly")));
    db.close();
}

void TestGameDatabase::openMissingFileNeverCreatesIt()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("DataTable_HeroDB.db"));
    GameDatabase db;
    // Opening a missing path fails with the engine's text, leaves the object closed and must not
    // create the file.
    QCOMPARE(errorOf([&] { db.open(missing); }), QStringLiteral("unable to open database file"));
    QVERIFY(!db.isOpen());
    QVERIFY(!QFile::exists(missing));
    // An empty path must fail as well, with some non-empty text.
    QVERIFY(!errorOf([&] { db.open(QString()); }).isEmpty());
    QVERIFY(!db.isOpen());
}

void TestGameDatabase::nonDatabaseFileFailsAtOpenAndStaysUnchanged()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.db"));
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "this is a text file, not a database\r\n";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    GameDatabase db;
    // The engine rejects the file at open, not at a later query.
    QCOMPARE(errorOf([&] { db.open(file); }), QStringLiteral("file is not a database"));
    QVERIFY(!db.isOpen());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Comparing the bytes and the absent "-journal" file shows the failed open wrote nothing.
    QCOMPARE(f.readAll(), bytes);
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

void TestGameDatabase::lockedDatabaseFailsWithEnginesText()
{
    ItemDb fx;
    GameDatabase server;
    server.open(fx.file);
    // A new connection starts with a busy timeout of 5000 ms.
    QCOMPARE(server.busyTimeout(), 5000);

    GameDatabase editor;
    editor.open(fx.file);
    // With 50 ms the locked statement below gives up quickly instead of waiting the default 5
    // seconds.
    editor.setBusyTimeout(50);
    // The exclusive lock lasts until the ROLLBACK below, so every other connection meets it until
    // then.
    server.exec(QStringLiteral("BEGIN EXCLUSIVE"));

    // A statement on an open connection and a fresh open both give the engine's text.
    QCOMPARE(errorOf([&] {
                 editor.execute(QStringLiteral("update item set Name='x' where ClassID=0"));
             }),
             QStringLiteral("database is locked"));
    GameDatabase late;
    // The timeout is set before open because opening itself meets the lock.
    late.setBusyTimeout(50);
    QCOMPARE(errorOf([&] { late.open(fx.file); }), QStringLiteral("database is locked"));
    QVERIFY(!late.isOpen());

    server.exec(QStringLiteral("ROLLBACK"));
    // After the rollback the same statement succeeds, and execute returns the changed row count of
    // 1.
    QCOMPARE(editor.execute(QStringLiteral("update item set Name='x' where ClassID=0")), 1);
    QCOMPARE(fx.scalar(QStringLiteral("select Name from item where ClassID=0")).toString(),
             QStringLiteral("x"));
}

void TestGameDatabase::execRunsSeveralStatementsAndReportsEngineText()
{
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    // Both statements separated by the semicolon run, giving Shape 9 for ClassID 0 and 8 for
    // ClassID 1.
    db.exec(QStringLiteral(
        "update item set Shape=9 where ClassID=0; update item set Shape=8 where ClassID=1"));
    QCOMPARE(fx.scalar(QStringLiteral("select group_concat(Shape) from item where ClassID<2"))
                 .toString(),
             QStringLiteral("9,8"));
    QCOMPARE(errorOf([&] { db.exec(QStringLiteral("update nosuch set a=1")); }),
             QStringLiteral("no such table: nosuch"));
    QCOMPARE(
        errorOf([&] { db.execute(QStringLiteral("update item set ClassID=1 where ClassID=0")); }),
        QStringLiteral("UNIQUE constraint failed: item.ClassID"));

    // Columns come back in table order, each with its name and declared type.
    const auto cols = db.tableColumns(QStringLiteral("item"));
    QVERIFY(cols.size() > 50);
    QCOMPARE(cols[0].name, QStringLiteral("ClassID"));
    QCOMPARE(cols[5].declaredType.toLower(), QStringLiteral("tinyint"));
}

void TestGameDatabase::bindKeepsNullEmptyTextAndBlobApart()
{
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    const QString upd = QStringLiteral("update item set \"Desc\"=? where ClassID=?");
    auto typeOf = [&](int id) {
        return fx
            .scalar(QStringLiteral("select typeof(\"Desc\") from item where ClassID=%1").arg(id))
            .toString();
    };
    db.execute(upd, {QVariant(), 0});
    db.execute(upd, {QString(""), 1});
    db.execute(upd, {QByteArray("\x01\x02", 2), 2});
    db.execute(upd, {qint64(5), 3});
    QCOMPARE(typeOf(0), QStringLiteral("null"));
    QCOMPARE(typeOf(1), QStringLiteral("text"));
    QCOMPARE(typeOf(2), QStringLiteral("blob"));
    // qint64 5 is bound as an integer but stored as text because of Desc's column affinity, while
    // NULL, empty text and the blob keep their own classes.
    QCOMPARE(typeOf(3), QStringLiteral("text"));  // the column's text affinity
    QCOMPARE(db.scalar(QStringLiteral("select \"Desc\" from item where ClassID=2")).toByteArray(),
             QByteArray("\x01\x02", 2));
    // A query that returns no row gives an invalid QVariant.
    QVERIFY(!db.scalar(QStringLiteral("select 1 from item where ClassID=99")).isValid());
}

void TestGameDatabase::transactionCommitsOrRollsBack()
{
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    {
        // Leaving the scope without commit rolls back, so Shape stays 0.
        Transaction t(db);
        db.execute(QStringLiteral("update item set Shape=50 where ClassID=0"));
    }  // no commit: rolled back
    QCOMPARE(fx.scalar(QStringLiteral("select Shape from item where ClassID=0")).toInt(), 0);
    {
        Transaction t(db);
        db.execute(QStringLiteral("update item set Shape=51 where ClassID=0"));
        t.commit();
    }
    QCOMPARE(fx.scalar(QStringLiteral("select Shape from item where ClassID=0")).toInt(), 51);
    // A failed statement inside leaves the rest to the rollback.
    try {
        Transaction t(db);
        db.execute(QStringLiteral("update item set Shape=52 where ClassID=0"));
        // This duplicate ClassID throws, and unwinding the Transaction also undoes the Shape=52
        // update, so Shape stays 51.
        db.execute(QStringLiteral("update item set ClassID=1 where ClassID=0"));
        t.commit();
        QFAIL("the duplicate ClassID was accepted");
    } catch (const AppError &) {
    }
    QCOMPARE(fx.scalar(QStringLiteral("select Shape from item where ClassID=0")).toInt(), 51);
}

void TestGameDatabase::backupToMakesCheckedCopyAndNeverOverwrites()
{
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    db.execute(QStringLiteral("update item set Name='改过' where ClassID=3"));
    const QString copy = fx.tree.path(QStringLiteral("copy.db"));
    // The copy is checked through a second connection: 4 rows, with the changed name included.
    db.backupTo(copy);

    GameDatabase check;
    check.open(copy);
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from item")).toInt(), 4);
    QCOMPARE(check.scalar(QStringLiteral("select Name from item where ClassID=3")).toString(),
             QStringLiteral("改过"));
    check.close();

    QFile f(copy);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // A second backup onto an existing file must fail and leave its bytes as they were.
    QVERIFY(!errorOf([&] { db.backupTo(copy); }).isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);

    // A target the engine cannot create fails with its text and leaves nothing.
    const QString bad = fx.tree.path(QStringLiteral("no/such/folder/x.db"));
    // When the folder is missing, the engine's open text comes back and no file is left behind.
    QCOMPARE(errorOf([&] { db.backupTo(bad); }), QStringLiteral("unable to open database file"));
    QVERIFY(!QFile::exists(bad));
}

// Runs this test class with the given arguments and returns QTest::qExec's result.
int runGameDatabaseTests(int argc, char **argv)
{
    TestGameDatabase t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_gamedatabase.moc"
