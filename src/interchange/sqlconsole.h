#pragma once
// The SQL console's logic: the 24 built-in statements and running a text
// against the game database after a backup "SQL执行_".
#include <QList>
#include <QString>
#include <QStringList>

class Dataset;
class GameDatabase;

struct SqlPreset {
    QString caption;
    QString sql;
    bool setsBit;  // presets 1..12 set a bit, 13..24 clear it
};
const QList<SqlPreset> &SqlPresets();

struct SqlRunResult {
    enum Status { NotRun, Done, Failed } status = NotRun;
    bool executed = false;  // every statement ran (a later re-read may still fail)
    bool rolledBack =
        false;  // a transaction was undone: left open by the text, or ended by a failure
    QString error;  // the error's own text when Failed
    int statements = 0;  // statements started, the failing one included (blank pieces do not count)
    int failedStatement = 0;  // 1-based number of the statement that failed, 0 when none did
    QString failedText;  // that statement's text
    // The statements the rollback undid: from the one that opened the
    // transaction to the last one run. Every statement before it was kept.
    int rolledBackFrom = 0;
    int rolledBackTo = 0;
    QString rolledBackFromText;
};

// Runs the text, unchanged, statement by statement as the engine's
// multi-statement execute would (no transaction of its own), after the backup
// "SQL执行_" under serverRoot, and notes where each transaction of the text
// began. A transaction the text leaves open (a BEGIN or SAVEPOINT without its
// end, also one a failing statement interrupted) is rolled back: the
// connection is shared with every later edit, and the game server would stay
// locked out. What ran before that transaction stays committed, and the result
// says which statements those were. Then re-reads the views (the active ones,
// in the order given), also after a failure, since the statements before the
// failing one may have changed rows. Nothing at all when the connection is
// closed or the text is empty. Shows no message.
SqlRunResult RunSqlText(GameDatabase &db, const QString &serverRoot, const QString &sql,
                        const QList<Dataset *> &views);

// What the console says when a transaction was rolled back: which statements
// were undone, which ones before them stayed committed (running the text again
// would repeat those), and, when the text only lacked its end, how to keep it.
QString sqlRolledBackMessage(const SqlRunResult &r);

// The boxes a run shows, in order: "提交SQL成功！！" once the text ran and kept
// all of its changes; "SQL执行错误" with the error's own text on the next line on
// any failure (naming the failing statement and the ones kept before it when it
// was not the first); the rollback message when a transaction was rolled back.
QStringList sqlRunMessages(const SqlRunResult &r);
