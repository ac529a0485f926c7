#pragma once
// Table import: appends one row per pasted line (SQLite text or DBC text) to a
// game table, numbering the rows itself. All rows go in through one prepared
// INSERT inside one transaction; when a row fails, what was stored before it is
// committed and the error is passed on.
#include "textforms.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class GameDatabase;
class TDataModule1;
class Dataset;

enum class ImportDataType { SQLiteText = 0, DbcText = 1 };

struct ImportOptions {
    ImportDataType dataType = ImportDataType::SQLiteText;
    bool clearFirst = false;  // "导入前清空": delete every row of the table first
    int progressInterval = 500;  // lines between two progress calls
    QString serverRoot;  // where the backup "导入_" goes
    QString categoryFilter;  // the item view's category filter, put back after the run
};

// Called every progressInterval lines and after the last one with the 0-based
// index of the line just done and the number of lines.
using ImportProgress = std::function<void(int position, int maximum)>;

struct ImportResult {
    bool refused = false;  // the DBC first-line test refused the text: nothing changed
    QStringList messages;  // what the window shows afterwards, in order
    int rows = 0;  // rows stored
    qint64 firstNumber = 0;  // ClassID of the first row stored
    qint64 nextNumber = 0;  // the number the next row would have taken
    QList<int> dbcErrorLines;  // 0-based lines whose DBC row could not be completed
};

// Splits pasted text at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitImportText(const QString &text);

// The import without any view or message: empties the table when asked,
// continues from the ClassID of the table's last row (+1) or the table's first
// number, skips blank and heading lines. Throws AppError (engine's text) when a
// row cannot be stored; the rows before it remain.
ImportResult ImportLines(GameDatabase &db, GameTable table, const QStringList &lines,
                         const ImportOptions &options, const ImportProgress &progress = {});

// The import as the dialog runs it: the DBC first-line test (refused: its
// message, and nothing changes), the backup "导入_" under options.serverRoot (a
// failed backup throws and nothing changes), the view lifted from its filters,
// ImportLines, the view restored (the item view gets options.categoryFilter
// back) and re-read. The messages for the window: one per DBC line that could
// not be completed, then "导入完成！". Shows nothing itself.
ImportResult ImportTable(TDataModule1 &dm, GameTable table, const QString &text,
                         const ImportOptions &options, const ImportProgress &progress = {});
