#pragma once
// Table export: the given rows of one game table, one line per row, in SQLite
// text, DBC text or as a name list, written to 物品/怪物/技能[_名字].TXT/.CSV in the
// code page (GBK) without a mark, CR LF between lines and no final break.
#include "textforms.h"

#include <QString>
#include <vector>

class TableStore;

struct ExportOptions {
    GameTable table = GameTable::Item;
    bool dbc = false;  // data type: false SQLite text, true DBC text
    int outMode = 0;  // 0 "当前数据", 1 "名字", 2 "全部" (rows hidden by the search too)
    int outType = 0;  // 0 "Text" (";", .TXT), 1 "CSV" (",", .CSV)
    int addMode = 0;  // name list: 0 none, 1 head, 2 tail, 3 head and tail
    QString head;  // AddStart
    QString tail;  // Addend
    QString folder;  // empty: the folder beside the program (or its data folder)
    // The server root: a file under it is not written through a link that
    // leads out of it.
    QString serverRoot;
};

QString exportSeparator(int outType);
QString exportExtension(int outType);
// 物品.TXT, 怪物_名字.CSV, ...
QString exportFileName(const ExportOptions &o);
// The folder text + file name, or the report folder + file name when the text is empty.
QString exportPath(const ExportOptions &o);

// The stored rows `rows` of the table (every row read) as export text, a
// block of lines at a time, in their order, lines joined by CR LF. The window
// lends its view and passes the rows it shows (mode 2: with its search text
// set aside). Made before the first line: a table without the DBC columns and
// a row that is not there are refused here.
class ExportRows {
public:
    ExportRows(const TableStore &table, std::vector<int> rows, const ExportOptions &o);
    ~ExportRows();
    ExportRows(const ExportRows &) = delete;
    ExportRows &operator=(const ExportRows &) = delete;

    // Appends the next lines (each but the file's first after its CR LF) until
    // out holds at least minChars characters or the rows end; false when no
    // row was left.
    bool next(QString &out, qsizetype minChars);

    const ExportOptions &options() const { return m_o; }

private:
    const TableStore &m_table;
    std::vector<int> m_stored;
    ExportOptions m_o;
    QString m_sep;
    QString m_head;
    QString m_tail;
    int m_columns = 0;
    int m_nameColumn = -1;
    int m_rows = 0;
    int m_row = 0;
    qsizetype m_emitted = 0;  // characters of the text given out by the blocks so far
    QString m_scratch;
};

// The whole file's text at once (ExportRows read to the end).
QString buildExportText(const TableStore &table, std::vector<int> rows, const ExportOptions &o);
// Creates a missing folder (with its parents) and writes the rows atomically
// as they are read, blockChars characters of text at a time in the code page
// (the bytes do not depend on the block size). Throws AppError (the file is left
// as it was) on any failure, also when a character has no form in the code page
// and when the file under the rows' server root leads out of it (a link, or a
// folder on its way that is one).
void writeExportFile(const QString &path, ExportRows &rows,
                     qsizetype blockChars = qsizetype(1) << 20);

// Both steps, the rows streamed; returns the file written.
QString ExportTable(const TableStore &table, std::vector<int> rows, const ExportOptions &o);
