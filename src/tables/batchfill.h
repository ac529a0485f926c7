#pragma once
// Batch fill: a block of cells of one numeric column gets an arithmetic
// sequence (base, base+step, …) from top to bottom. The cells are written in
// one transaction, and only after every value has been checked against the
// column, so a value the column cannot hold leaves every cell as it was.
#include "fieldtype.h"

#include <QList>
#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <vector>

class Dataset;
class TableStore;

// 8-bit unsigned, 16-bit signed and unsigned, 32-bit signed and floating point.
bool batchFillAccepts(FieldType type);

// The refusal of the menu part, or an empty text when the fill may start:
// "该功能仅可修改数值" for a column of another type,
// "该功能仅可修改单列数据(需框选单列1个以上数据)" when the selected cells span more than one
// column.
QString batchFillRefusal(const Dataset &view, int currentColumn, const QModelIndexList &cells);

// The rows the fill writes: the rows of the selected cells in the current column,
// top to bottom; the current row alone when no cell is selected.
QList<int> batchFillRows(const Dataset &view, int currentColumn, const QModelIndexList &cells);

// The selected cells as text: one line per row, top to bottom, CR LF between lines.
QString batchFillSelectionText(const Dataset &view, int column, const QList<int> &rows);

// count values: base, base+step, … in the shortest decimal form.
QStringList batchFillValues(qint64 base, qint64 step, int count);

// Writes values[i] into column `column` of stored row rows[i] (the table's
// physical rows; Dataset::storedRows gives them for shown rows), in one
// transaction. Throws AppError naming the first value the column cannot hold
// (nothing written then) or the engine's error (rolled back).
void BatchFill(TableStore &table, int column, const std::vector<int> &rows,
               const QStringList &values);
