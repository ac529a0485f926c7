#pragma once
// Table export: the rows of one game table view, one line per row, in SQLite
// text, DBC text or as a name list, written to 物品/怪物/技能[_名字].TXT/.CSV in the
// code page (GBK) without a mark, CR LF between lines and no final break.
#include "textforms.h"

#include <QString>

class Dataset;

struct ExportOptions {
    GameTable table = GameTable::Item;
    bool dbc = false;  // data type: false SQLite text, true DBC text
    int outMode = 0;  // 0 "当前数据", 1 "名字", 2 "全部" (rows hidden by the search too)
    int outType = 0;  // 0 "Text" (";", .TXT), 1 "CSV" (",", .CSV)
    int addMode = 0;  // name list: 0 none, 1 head, 2 tail, 3 head and tail
    QString head;  // AddStart
    QString tail;  // Addend
    QString folder;  // empty: the folder beside the program (or its data folder)
};

QString exportSeparator(int outType);
QString exportExtension(int outType);
// 物品.TXT, 怪物_名字.CSV, ...
QString exportFileName(const ExportOptions &o);
// The folder text + file name, or the report folder + file name when the text is empty.
QString exportPath(const ExportOptions &o);

// The file's text: the view's rows in its order and filters (mode 2 lifts the
// search text for the run and puts it back), lines joined by CR LF. The view's
// current row is the same afterwards.
QString buildExportText(Dataset &view, const ExportOptions &o);
// Creates a missing folder (with its parents) and writes the text atomically.
// Throws AppError (the file is left as it was) on any failure, also when a
// character has no form in the code page.
void writeExportFile(const QString &path, const QString &text);

// Both steps; returns the file written.
QString ExportTable(Dataset &view, const ExportOptions &o);
