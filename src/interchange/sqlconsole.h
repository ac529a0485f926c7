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
    QString error;          // the error's own text when Failed
};

// Runs the whole text, unchanged, as the engine's multi-statement execute (no
// transaction of its own), after the backup "SQL执行_" under serverRoot; then
// re-reads the views (the active ones, in the order given). Nothing at all when
// the connection is closed or the text is empty. Shows no message.
SqlRunResult RunSqlText(GameDatabase &db, const QString &serverRoot, const QString &sql,
                        const QList<Dataset *> &views);

// The boxes a run shows, in order: "提交SQL成功！！" once the text ran, and
// "SQL执行错误" with the error's own text on the next line on any failure.
QStringList sqlRunMessages(const SqlRunResult &r);
