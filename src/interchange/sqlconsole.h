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
    bool executed = false;  // the statement text ran (a later re-read may still fail)
    bool rolledBack = false;  // the text left a transaction open: it was rolled back
    QString error;  // the error's own text when Failed
};

// Runs the whole text, unchanged, as the engine's multi-statement execute (no
// transaction of its own), after the backup "SQL执行_" under serverRoot. A
// transaction the text leaves open (a BEGIN without COMMIT, also one a failing
// statement interrupted) is rolled back: the connection is shared with every
// later edit, and the game server would stay locked out. Then re-reads the
// views (the active ones, in the order given), also after a failure, since the
// statements before the failing one may have changed rows. Nothing at all when
// the connection is closed or the text is empty. Shows no message.
SqlRunResult RunSqlText(GameDatabase &db, const QString &serverRoot, const QString &sql,
                        const QList<Dataset *> &views);

// What the console says when it rolled back a transaction the text left open.
QString sqlRolledBackMessage();

// The boxes a run shows, in order: "提交SQL成功！！" once the text ran and kept
// its changes; "SQL执行错误" with the error's own text on the next line on any
// failure; the rollback message when a transaction left open was rolled back.
QStringList sqlRunMessages(const SqlRunResult &r);
