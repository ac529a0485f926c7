// The SQL console's logic: the presets as data and applied to a table, the
// backup before every run, the failures (syntax error, locked database), and
// what a text's transactions kept and what was rolled back.
#include "messages.h"
#include "sqlconsole.h"
#include "support.h"

#include <QtTest>
#include <sqlite3.h>

namespace {
// StdMode values the two "持久" presets touch.
bool durableMode(qint64 m)
{
    // For example, 20 counts through the 15–30 range and 51 through the list, but 14 and 31 do not
    // count.
    static const QList<qint64> listed {5, 6, 7, 10, 11, 12, 13, 51, 52, 53, 54, 62, 63, 64};
    return listed.contains(m) || (m >= 15 && m <= 30);
}
// One item row's three flag columns. Snapshots are read in rowid order, so index r is the same row
// in each.
struct FlagRow {
    qint64 stdMode, rareItem, pickMask;
};
}  // namespace

class TestSqlConsole : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void presetTexts();
    void presetsSetAndClear_data();
    void presetsSetAndClear();
    void viewsAreReread();
    void nothingWithoutConnectionOrText();
    void blanksAreRun();
    void failingStatementKeepsBackup();
    void lockedDatabase();
    void noTransactionIsLeftOpen_data();
    void noTransactionIsLeftOpen();
    void messagesSayWhatWasKept_data();
    void messagesSayWhatWasKept();
    void whereEachTransactionBegan_data();
    void whereEachTransactionBegan();

private:
    QList<FlagRow> flags();
    SqlRunResult run(const QString &sql);

    std::unique_ptr<DbSession> s;
};

void TestSqlConsole::init()
{
    // Each test starts from a new session with a freshly filled item table.
    s = std::make_unique<DbSession>(true);
    // Every StdMode from 0 to 70, with flag words that already carry other bits.
    Transaction tx(s->db());
    for (int m = 0; m <= 70; ++m)
        s->db().execute(
            QStringLiteral("INSERT INTO item (ClassID, Name, StdMode, RareItem, PickMask) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {m, QStringLiteral("i%1").arg(m), m, (m * 37) & 0x3FF, (m * 5) & 7});
    tx.commit();
    s->refreshViews();
}

void TestSqlConsole::cleanup()
{
    // Ends the session, so no test sees another test's changes.
    s.reset();
}

QList<FlagRow> TestSqlConsole::flags()
{
    QList<FlagRow> out;
    auto st = s->db().prepare(
        QStringLiteral("SELECT StdMode, RareItem, PickMask FROM item ORDER BY rowid"));
    while (st->step())
        out << FlagRow {st->int64(0), st->int64(1), st->int64(2)};
    return out;
}

// Hands the three main views to the console, which is expected to reread them after a run (see
// viewsAreReread).
SqlRunResult TestSqlConsole::run(const QString &sql)
{
    return RunSqlText(s->db(), s->tree.root(), sql,
                      {&s->dm->UniStdItems, &s->dm->UniMonster, &s->dm->UniMagic});
}

void TestSqlConsole::presetTexts()
{
    const QList<SqlPreset> &p = SqlPresets();
    QCOMPARE(p.size(), 24);
    QCOMPARE(p[0].caption, QStringLiteral("所有“物品”怪物掉落通知"));
    QCOMPARE(p[0].sql, QStringLiteral("UPDATE item SET RareItem = RareItem | 1"));
    QCOMPARE(p[7].caption, QStringLiteral("所有“物品”产出时触发附加注释、来源等"));
    QCOMPARE(p[8].caption, QStringLiteral("所有“装备”持久0不消失"));
    QCOMPARE(p[8].sql,
             QStringLiteral("UPDATE item SET RareItem = RareItem | 256 WHERE (StdMode IN "
                            "(5,6,7,10,11,12,13,51,52,53,54,62,63,64)) OR ((StdMode >= 15) "
                            "AND (StdMode <= 30))"));
    QCOMPARE(p[11].caption, QStringLiteral("所有“物品”假人、宠物允许拾取"));
    QCOMPARE(p[12].sql, QStringLiteral("UPDATE item SET RareItem = RareItem & ~1"));
    QCOMPARE(p[20].caption, QStringLiteral("所有“物品”持久0时会消失"));
    QCOMPARE(p[20].sql,
             QStringLiteral("UPDATE item SET RareItem = RareItem & (~256) WHERE (StdMode IN "
                            "(5,6,7,10,11,12,13,51,52,53,54,62,63,64)) OR ((StdMode >= 15) "
                            "AND (StdMode <= 30))"));
    QCOMPARE(p[23].caption, QStringLiteral("所有“物品”假人、宠物禁止拾取"));
    QCOMPARE(p[23].sql, QStringLiteral("UPDATE item SET PickMask = PickMask & ~4"));
    for (int i = 0; i < 24; ++i)
        QCOMPARE(p[i].setsBit, i < 12);
}

// Presets 1–9 set RareItem bits 1 to 256, and only preset 9 is limited to durable StdModes.
// Presets 10–12 set PickMask bits 1, 2 and 4.
void TestSqlConsole::presetsSetAndClear_data()
{
    QTest::addColumn<int>("preset");  // 1..12; its counterpart is preset + 12
    QTest::addColumn<bool>("pickMask");
    QTest::addColumn<qint64>("bit");
    QTest::addColumn<bool>("durableOnly");
    const qint64 rareBits[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    for (int i = 0; i < 9; ++i)
        QTest::newRow(qPrintable(QStringLiteral("preset %1").arg(i + 1)))
            << i + 1 << false << rareBits[i] << (i == 8);
    for (int i = 0; i < 3; ++i)
        QTest::newRow(qPrintable(QStringLiteral("preset %1").arg(i + 10)))
            << i + 10 << true << (qint64(1) << i) << false;
}

void TestSqlConsole::presetsSetAndClear()
{
    QFETCH(int, preset);
    QFETCH(bool, pickMask);
    QFETCH(qint64, bit);
    QFETCH(bool, durableOnly);
    const QList<FlagRow> start = flags();
    const auto word = [&](const FlagRow &r) { return pickMask ? r.pickMask : r.rareItem; };
    const auto other = [&](const FlagRow &r) { return pickMask ? r.rareItem : r.pickMask; };

    // Running the preset twice shows that setting a bit already set changes nothing.
    QCOMPARE(run(SqlPresets()[preset - 1].sql).status, SqlRunResult::Done);
    QCOMPARE(run(SqlPresets()[preset - 1].sql).status, SqlRunResult::Done);
    QList<FlagRow> set = flags();
    for (int r = 0; r < start.size(); ++r) {
        // For example, with preset 9 a row with StdMode 14 keeps its word, while StdMode 20 gains
        // bit 256.
        const bool touched = !durableOnly || durableMode(start[r].stdMode);
        QCOMPARE(word(set[r]), touched ? (word(start[r]) | bit) : word(start[r]));
        QCOMPARE(other(set[r]), other(start[r]));
    }
    // preset + 11 is the zero-based index of preset + 12, the counterpart that clears the bit.
    QCOMPARE(run(SqlPresets()[preset + 11].sql).status, SqlRunResult::Done);
    const QList<FlagRow> cleared = flags();
    for (int r = 0; r < start.size(); ++r) {
        const bool touched = !durableOnly || durableMode(start[r].stdMode);
        // Touched rows end as their start value without the bit, not as the start value itself,
        // because init may have set that bit already.
        QCOMPARE(word(cleared[r]), touched ? (word(start[r]) & ~bit) : word(start[r]));
        QCOMPARE(other(cleared[r]), other(start[r]));
    }
    // Three runs made three backups, each with the console's prefix.
    QCOMPARE(s->backups().size(), 3);
    for (const QString &b : s->backups())
        QVERIFY(b.startsWith(QStringLiteral("SQL执行_")));
}

void TestSqlConsole::viewsAreReread()
{
    Dataset &items = s->dm->UniStdItems;
    const int rare = items.columnIndex(QStringLiteral("RareItem"));
    // The DELETE keeps StdModes 0–9, leaving 10 rows, and view row 3 must show the new RareItem
    // value.
    const SqlRunResult r =
        run(QStringLiteral("UPDATE item SET RareItem = 4096; DELETE FROM item WHERE StdMode > 9"));
    QCOMPARE(r.status, SqlRunResult::Done);  // several statements in one text
    QCOMPARE(sqlRunMessages(r), QStringList {QStringLiteral("提交SQL成功！！")});
    QCOMPARE(items.recordCount(), 10);
    QCOMPARE(items.textAt(3, rare), QStringLiteral("4096"));
}

void TestSqlConsole::nothingWithoutConnectionOrText()
{
    // An empty text is not run and produces no message.
    QCOMPARE(run(QString()).status, SqlRunResult::NotRun);
    QVERIFY(sqlRunMessages(run(QString())).isEmpty());
    s->dm->closeMainViews();
    s->db().close();
    // With the connection closed, even a real statement is not run, and no backup is made.
    QCOMPARE(run(QStringLiteral("DELETE FROM item")).status, SqlRunResult::NotRun);
    QVERIFY(s->backups().isEmpty());
}

void TestSqlConsole::blanksAreRun()
{
    // A text of only blanks still counts as a run, with one backup.
    QCOMPARE(run(QStringLiteral("  \n ")).status, SqlRunResult::Done);
    QCOMPARE(s->backups().size(), 1);
}

void TestSqlConsole::failingStatementKeepsBackup()
{
    // The syntax error stops the run before anything executes, yet the backup was already made and
    // all 71 rows remain.
    const SqlRunResult r = run(QStringLiteral("UPDATE item SET RareItem = RareItem | WHERE"));
    QCOMPARE(r.status, SqlRunResult::Failed);
    QVERIFY(!r.executed);
    const QStringList texts = sqlRunMessages(r);
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts[0].startsWith(QStringLiteral("SQL执行错误\n")));
    QVERIFY2(texts[0].contains(QStringLiteral("syntax error")), qPrintable(texts[0]));
    QCOMPARE(s->backups().size(), 1);
    QVERIFY(s->backups().first().startsWith(QStringLiteral("SQL执行_")));
    QCOMPARE(s->count(QStringLiteral("item")), 71);
}

void TestSqlConsole::lockedDatabase()
{
    // Another program (the game server) holds the write lock.
    sqlite3 *other = nullptr;
    // A second raw connection takes the write lock with BEGIN IMMEDIATE, so the console's UPDATE
    // meets a locked database.
    QCOMPARE(sqlite3_open(QFile::encodeName(s->tree.database()).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const SqlRunResult r = run(QStringLiteral("UPDATE item SET RareItem = 0"));
    // The lock is released before the checks, so the other connection is closed whether or not
    // they pass.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QCOMPARE(r.status, SqlRunResult::Failed);
    QVERIFY2(r.error.contains(QStringLiteral("locked")), qPrintable(r.error));
    QCOMPARE(s->backups().size(), 1);
    // Only m = 0 gives (m * 37) & 0x3FF equal to 0, so a count of 1 shows the UPDATE changed
    // nothing.
    QCOMPARE(s->db().scalar(QStringLiteral("SELECT count(*) FROM item WHERE RareItem = 0")).toInt(),
             1);
}

void TestSqlConsole::noTransactionIsLeftOpen_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("kept");  // Price of rowid 2 is 1 afterwards
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("rolledBack");
    const QString update = QStringLiteral("UPDATE item SET Price=1 WHERE rowid=2;");
    // A transaction still open when the text ends is rolled back, so the update is lost.
    QTest::newRow("begin without commit") << "BEGIN; " + update << false << false << true;
    QTest::newRow("begin immediate, lower case")
        << "begin immediate; " + update << false << false << true;
    QTest::newRow("savepoint") << "SAVEPOINT s; " + update << false << false << true;
    QTest::newRow("commit keeps it") << "BEGIN; " + update + " COMMIT;" << true << false << false;
    QTest::newRow("failure inside")
        << "BEGIN; " + update + " UPDATE nosuchtable SET x=1;" << false << true << true;
    // Without a transaction of its own each statement keeps what it did, as
    // before; the views show it although a later statement failed.
    QTest::newRow("failure without transaction")
        << update + " UPDATE nosuchtable SET x=1;" << true << true << false;
}

void TestSqlConsole::noTransactionIsLeftOpen()
{
    QFETCH(QString, sql);
    QFETCH(bool, kept);
    QFETCH(bool, failed);
    QFETCH(bool, rolledBack);
    Dataset &items = s->dm->UniStdItems;
    const int price = items.columnIndex(QStringLiteral("Price"));
    // Price of rowid 2 starts as NULL, which quote() renders as "NULL".
    const QString before =
        s->db().scalar(QStringLiteral("SELECT quote(Price) FROM item WHERE rowid=2")).toString();
    QCOMPARE(before, QStringLiteral("NULL"));

    const SqlRunResult r = run(sql);
    QCOMPARE(r.status, failed ? SqlRunResult::Failed : SqlRunResult::Done);
    QCOMPARE(r.rolledBack, rolledBack);
    // Whatever the text did, no transaction is left open on the connection.
    QVERIFY(!s->db().inTransaction());
    const QString after =
        s->db().scalar(QStringLiteral("SELECT quote(Price) FROM item WHERE rowid=2")).toString();
    QCOMPARE(after, kept ? QStringLiteral("1") : before);
    QCOMPARE(items.textAt(1, price), kept ? QStringLiteral("1") : QString());

    const QStringList texts = sqlRunMessages(r);
    // A clean run gives one success message. Otherwise there is one message for the failure and
    // one for the rollback; for example, "failure inside" gives two.
    QCOMPARE(texts.size(), int(!failed && !rolledBack) + int(failed) + int(rolledBack));
    if (!failed && !rolledBack)
        QCOMPARE(texts[0], QStringLiteral("提交SQL成功！！"));
    if (failed)
        QVERIFY2(texts[0].startsWith(QStringLiteral("SQL执行错误\nno such table: nosuchtable")),
                 qPrintable(texts[0]));
    if (rolledBack)
        QCOMPARE(texts.last(), sqlRolledBackMessage(r));
    // A text that only lacked its end is told how to keep its changes.
    QCOMPARE(texts.last().contains(QStringLiteral("COMMIT;")), rolledBack && !failed);

    // A grid edit afterwards is written at once, a bulk change can start its
    // own transaction, and the game server is not locked out.
    items.moveTo(0);
    items.setValue(price, 77);
    items.post();
    Transaction tx(s->db());
    tx.commit();
    GameDatabase server;
    server.open(s->tree.database());
    server.setBusyTimeout(50);
    QCOMPARE(server.execute(QStringLiteral("UPDATE item SET Price=5 WHERE rowid=3")), 1);
    // View row 0 is rowid 1, so the 77 posted through the grid must already be in the file.
    QCOMPARE(server.scalar(QStringLiteral("SELECT Price FROM item WHERE rowid=1")).toInt(), 77);
}

void TestSqlConsole::messagesSayWhatWasKept_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QList<int>>("kept");  // rowids whose Price their statement set
    QTest::addColumn<QStringList>("messages");
    // set(n) writes n into Price of rowid n, so each kept change can be recognized by its value.
    const auto set = [](int rowid) {
        return QStringLiteral("UPDATE item SET Price=%1 WHERE rowid=%1; ").arg(rowid);
    };
    const QString again =
        QStringLiteral("已执行完毕，其修改已提交，不会回滚；再次执行会把这些修改重复一遍。");
    const QString addCommit = QStringLiteral("\n要保存事务中的修改，请在语句末尾加上 COMMIT;");
    // Statements count from 1, so here BEGIN is statement 2 and only statement 1 is reported as
    // kept.
    QTest::newRow("committed, then a transaction left open")
        << set(1) + "BEGIN;" << QList<int> {1}
        << QStringList {QStringLiteral(
                            "SQL语句结束时事务仍未提交，已回滚第 2 条语句（从“BEGIN”开始的事务），"
                            "其中的修改都没有保存。\n在此之前的第 1 条语句") +
                        again + addCommit};
    QTest::newRow("the whole text in the open transaction")
        << "BEGIN; " + set(2) << QList<int> {}
        << QStringList {
               QStringLiteral(
                   "SQL语句结束时事务仍未提交，已回滚第 1 至 2 条语句（从“BEGIN”开始的事务），"
                   "其中的修改都没有保存。") +
               addCommit};
    // The transaction begins at statement 2 and fails at 4. set(3) never runs, and only statement
    // 1's change stays.
    QTest::newRow("an error inside the transaction")
        << set(1) + "begin immediate; " + set(2) + "UPDATE nosuchtable SET x=1; " + set(3)
        << QList<int> {1}
        << QStringList {
               QStringLiteral("SQL执行错误\nno such table: nosuchtable\n"
                              "出错的是第 4 条语句：UPDATE nosuchtable SET x=1"),
               QStringLiteral(
                   "第 4 条语句出错，已回滚第 2 至 4 条语句（从“begin immediate”开始的事务），"
                   "其中的修改都没有保存。\n在此之前的第 1 条语句") +
                   again};
    // Without a transaction, statements 1 and 2 stay, and the failure at 3 stops the run.
    QTest::newRow("an error without a transaction")
        << set(1) + set(2) + "UPDATE nosuchtable SET x=1; " + set(3) << QList<int> {1, 2}
        << QStringList {
               QStringLiteral("SQL执行错误\nno such table: nosuchtable\n"
                              "出错的是第 3 条语句：UPDATE nosuchtable SET x=1\n第 1 至 2 条语句") +
               again};
}

void TestSqlConsole::messagesSayWhatWasKept()
{
    QFETCH(QString, sql);
    QFETCH(QList<int>, kept);
    QFETCH(QStringList, messages);
    QCOMPARE(sqlRunMessages(run(sql)), messages);
    QVERIFY(!s->db().inTransaction());
    // Each of rowids 1–3 must hold its own number if kept, and NULL otherwise.
    for (int rowid = 1; rowid <= 3; ++rowid)
        QCOMPARE(s->db()
                     .scalar(QStringLiteral("SELECT quote(Price) FROM item WHERE rowid=?"), {rowid})
                     .toString(),
                 kept.contains(rowid) ? QString::number(rowid) : QStringLiteral("NULL"));
}

void TestSqlConsole::whereEachTransactionBegan_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QList<int>>("kept");  // rowids whose Price their statement set
    QTest::addColumn<int>("statements");
    // statements counts up to and including the one that failed. For example, "an error inside"
    // reaches 4 of its 5 statements.
    QTest::addColumn<int>("failedAt");  // 0: nothing failed
    QTest::addColumn<int>("rolledBackFrom");  // 0: nothing rolled back
    QTest::addColumn<int>("rolledBackTo");
    const auto set = [](int rowid) {
        return QStringLiteral("UPDATE item SET Price=%1 WHERE rowid=%1; ").arg(rowid);
    };
    const QString fail = QStringLiteral("UPDATE nosuchtable SET x=1; ");
    QTest::newRow("before an open BEGIN")
        << set(1) + "BEGIN;" << QList<int> {1} << 2 << 0 << 2 << 2;
    QTest::newRow("before and inside")
        << set(1) + "BEGIN; " + set(2) << QList<int> {1} << 3 << 0 << 2 << 3;
    // Statements are BEGIN, set(1), COMMIT, BEGIN, set(2). The first transaction is kept, and only
    // 4–5 are rolled back.
    QTest::newRow("committed, then opened again")
        << "BEGIN; " + set(1) + "COMMIT; BEGIN; " + set(2) << QList<int> {1} << 5 << 0 << 4 << 5;
    // The text's own ROLLBACK closes its transaction, so the console rolls nothing back and set(2)
    // after it stays.
    QTest::newRow("rolled back by the text itself")
        << "BEGIN; " + set(1) + "ROLLBACK; " + set(2) << QList<int> {2} << 4 << 0 << 0 << 0;
    QTest::newRow("after a COMMIT") << set(1) + "BEGIN; " + set(2) + "COMMIT; " + set(3)
                                    << QList<int> {1, 2, 3} << 5 << 0 << 0 << 0;
    QTest::newRow("a savepoint opens one")
        << set(1) + "SAVEPOINT a; " + set(2) << QList<int> {1} << 3 << 0 << 2 << 3;
    // Releasing the outermost savepoint commits, so nothing is left open.
    QTest::newRow("releasing the outer savepoint commits")
        << "SAVEPOINT a; " + set(1) + "RELEASE a; " + set(2) << QList<int> {1, 2} << 4 << 0 << 0
        << 0;
    // ROLLBACK TO undoes set(2) but leaves the transaction open, and the COMMIT then keeps set(1).
    QTest::newRow("rolling back to a savepoint keeps it open")
        << "BEGIN; " + set(1) + "SAVEPOINT a; " + set(2) + "ROLLBACK TO a; COMMIT;"
        << QList<int> {1} << 6 << 0 << 0 << 0;
    // The inner RELEASE leaves the BEGIN's transaction open, so statements 2–5 are rolled back.
    QTest::newRow("an inner savepoint released, the outer left open")
        << set(1) + "BEGIN; SAVEPOINT a; " + set(2) + "RELEASE a;" << QList<int> {1} << 5 << 0 << 2
        << 5;
    QTest::newRow("an error inside")
        << set(1) + "BEGIN; " + set(2) + fail + set(3) << QList<int> {1} << 4 << 4 << 2 << 4;
    QTest::newRow("an error without a transaction")
        << set(1) + fail + set(3) << QList<int> {1} << 2 << 2 << 0 << 0;
    QTest::newRow("an error after a COMMIT")
        << "BEGIN; " + set(1) + "COMMIT; " + set(2) + fail << QList<int> {1, 2} << 5 << 5 << 0 << 0;
    // init already put ClassID 0 in the table, so the INSERT fails at statement 3 and the open
    // transaction, statements 1–3, is rolled back.
    QTest::newRow("a refused row inside")
        << "BEGIN; " + set(1) + "INSERT INTO item (ClassID) VALUES (0); " + set(2) << QList<int> {}
        << 3 << 3 << 1 << 3;
    // The engine itself ends the transaction on this conflict.
    QTest::newRow("the engine rolls back")
        << set(1) + "BEGIN; " + set(2) + "INSERT OR ROLLBACK INTO item (ClassID) VALUES (0); " +
               set(3)
        << QList<int> {1} << 4 << 4 << 2 << 4;
    // Comments and empty pieces between semicolons are not counted, so set(1) is statement 1 and
    // BEGIN is statement 2.
    QTest::newRow("comments and empty pieces are no statements")
        << "-- first\n;; " + set(1) + "/* then */ ; BEGIN;" << QList<int> {1} << 2 << 0 << 2 << 2;
}

void TestSqlConsole::whereEachTransactionBegan()
{
    QFETCH(QString, sql);
    QFETCH(QList<int>, kept);
    QFETCH(int, statements);
    QFETCH(int, failedAt);
    QFETCH(int, rolledBackFrom);
    QFETCH(int, rolledBackTo);
    const SqlRunResult r = run(sql);
    // The run reports Failed exactly when a failing statement is expected.
    QCOMPARE(r.status, failedAt ? SqlRunResult::Failed : SqlRunResult::Done);
    QCOMPARE(r.statements, statements);
    QCOMPARE(r.failedStatement, failedAt);
    QCOMPARE(r.rolledBack, rolledBackFrom > 0);
    QCOMPARE(r.rolledBackFrom, rolledBackFrom);
    QCOMPARE(r.rolledBackTo, rolledBackTo);
    QVERIFY(!s->db().inTransaction());
    for (int rowid = 1; rowid <= 3; ++rowid)
        QCOMPARE(s->db()
                     .scalar(QStringLiteral("SELECT quote(Price) FROM item WHERE rowid=?"), {rowid})
                     .toString(),
                 kept.contains(rowid) ? QString::number(rowid) : QStringLiteral("NULL"));
}

// Runs every test slot of this class and returns the result of QTest::qExec.
int runSqlConsoleTests(int argc, char **argv)
{
    TestSqlConsole t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_sqlconsole.moc"
