#pragma once
// Table import: appends one row per pasted line (SQLite text or DBC text) to a
// game table, numbering the rows itself. All rows go in through one bulk write
// of the table inside one transaction; when a row fails, what was stored before
// it is committed and the error is passed on.
#include "confirmchange.h"
#include "textforms.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TableStore;

enum class ImportDataType { SQLiteText = 0, DbcText = 1 };

struct ImportOptions {
    ImportDataType dataType = ImportDataType::SQLiteText;
    bool clearFirst = false;  // "导入前清空": delete every row of the table first
    int progressInterval = 500;  // lines between two progress calls
    QString serverRoot;  // where the backup "导入_" goes
};

// Called every progressInterval lines and after the last one with the 0-based
// index of the line just done and the number of lines.
using ImportProgress = std::function<void(int position, int maximum)>;

// A value a column refused: the row keeps the new row's value in that column.
struct ImportRefusal {
    int line = 0;  // 1-based line of the text where the row starts
    qint64 classId = 0;  // the number the row was given
    int column = -1;
    QString columnName;
    QString text;  // the value as read
    QString reason;  // the refusal's own words
};

struct ImportResult {
    bool refused = false;  // the DBC first-line test refused the text: nothing changed
    QStringList messages;  // what the window shows afterwards, in order
    int rows = 0;  // rows stored
    qint64 firstNumber = 0;  // ClassID of the first row stored
    qint64 nextNumber = 0;  // the number the next row would have taken
    QList<int> dbcErrorLines;  // 0-based lines whose DBC row could not be completed
    QList<ImportRefusal> refusedValues;  // every value a column refused, in order
    bool cancelled = false;  // the operator did not want the plan written: nothing was
};

// The window's report of the refused values: a heading and one line per value
// (line, number, column, text and why; long texts cut with "…", control
// characters shown as escapes), at most `maxListed` of them and then how many
// more there are. Empty when nothing was refused.
QString refusedValuesMessage(const QList<ImportRefusal> &refused, int maxListed = 20);

// Splits pasted text at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitImportText(const QString &text);

// The import without a backup or message, into `table` (a game table of the
// database, of kind `kind`): empties the table when asked, continues from the
// ClassID of the table's last row (+1) or the table's first number, reads the
// text record by record (a quoted value may span lines), skips blank and
// heading records. The rows go in through one TableStore::Write: the table's
// rows (and its views) change when it commits, as one step on its undo
// stack. Progress counts the text's lines. Throws AppError (engine's text)
// when a row cannot be stored; the rows before it are committed.
ImportResult ImportText(TableStore &table, GameTable kind, const QString &text,
                        const ImportOptions &options, const ImportProgress &progress = {});

// The import as the dialog runs it, once the window has lent its view (the
// search and, for the item table, the filter set aside; every row read) and
// posted any edit: the DBC first-line test (refused: its message, and nothing
// changes), the backup "导入_" under options.serverRoot (a failed backup throws
// and nothing changes; the copy's check runs while the rows are stored and
// nothing is committed before it passes), then ImportText. The messages for
// the window: one per DBC line that could not be completed, the report of
// refused values, then "导入完成！". When a row cannot be stored the error goes
// on with the report of the values refused before it. Shows nothing itself.
//
// With confirm, the rows are first stored and read back inside a transaction
// that is taken back (progress counts that pass), and the change they make
// (the rows cleared, the rows added, as the table would hold them) goes to
// confirm with notes on a row that cannot be stored and on values refused.
// No: nothing at all is done (no backup either), the result says cancelled.
// Yes: the backup, then exactly that change is written (refused as a whole,
// with nothing written, when the table changed meanwhile).
ImportResult ImportTable(TableStore &table, GameTable kind, const QString &text,
                         const ImportOptions &options, const ImportProgress &progress = {},
                         const ConfirmChange &confirm = {});
