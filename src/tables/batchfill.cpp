/*
 * Checks whether a view's selection can be batch-filled, gathers its rows, makes a run of numbers
 * and writes them into one column. batchFillRefusal gives an empty string when the current column
 * is numeric and every selected cell lies in it. batchFillRows then lists the distinct selected
 * rows in ascending order, or else the current record. BatchFill converts every value for the
 * column before it opens one write, so a bad value or row stores nothing.
 */
#include "batchfill.h"

#include "dataset.h"
#include "errors.h"

#include <QVector>
#include <algorithm>

bool batchFillAccepts(FieldType type)
{
    switch (type) {
    case FieldType::UInt8:
    case FieldType::Int16:
    case FieldType::UInt16:
    case FieldType::Int32:
    case FieldType::Float: return true;
    default: return false;
    }
}

// Returns the message to show, or an empty string when the fill may go ahead.
QString batchFillRefusal(const Dataset &view, int currentColumn, const QModelIndexList &cells)
{
    if (currentColumn < 0 || currentColumn >= view.columnCount() ||
        !batchFillAccepts(view.column(currentColumn).type))
        return QStringLiteral("该功能仅可修改数值");
    for (const QModelIndex &i : cells) {
        // Whole rows or a block over several columns: the fill would leave its column.
        if (i.column() != currentColumn)
            return QStringLiteral("该功能仅可修改单列数据(需框选单列1个以上数据)");
    }
    return QString();
}

QList<int> batchFillRows(const Dataset &view, int currentColumn, const QModelIndexList &cells)
{
    QList<int> rows;
    for (const QModelIndex &i : cells)
        if (i.column() == currentColumn && i.row() >= 0 && i.row() < view.recordCount())
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // A selection with no usable cell falls back to the current record; with no current record
    // (recNo below zero) the list stays empty.
    if (rows.isEmpty() && view.recNo() >= 0)
        rows << view.recNo();
    return rows;
}

QString batchFillSelectionText(const Dataset &view, int column, const QList<int> &rows)
{
    QStringList lines;
    for (int r : rows)
        lines << view.textAt(r, column);
    return lines.join(QStringLiteral("\r\n"));
}

QStringList batchFillValues(qint64 base, qint64 step, int count)
{
    QStringList values;
    qint64 v = base;
    // For example, base 10, step 5 and count 3 give "10", "15", "20".
    for (int i = 0; i < count; ++i) {
        values << QString::number(v);
        v += step;
    }
    return values;
}

void BatchFill(TableStore &table, int column, const std::vector<int> &rows,
               const QStringList &values)
{
    // A column outside the table does nothing and raises no error.
    if (column < 0 || column >= table.columnCount())
        return;
    // Rows or values beyond the shorter of the two lists are left out.
    const int n = int(std::min(rows.size(), size_t(values.size())));
    const DatasetColumn &col = table.column(column);

    // Every value is checked before the first one is written.
    QVector<QVariant> typed(n);
    for (int i = 0; i < n; ++i) {
        if (rows[size_t(i)] < 0 || rows[size_t(i)] >= table.rowCount())
            throw AppError(
                QStringLiteral("批量修改未执行：记录序号 %1 超出范围").arg(rows[size_t(i)]));
        try {
            typed[i] = TableStore::coerce(col, values[i]);
        } catch (const AppError &e) {
            throw AppError(QStringLiteral("批量修改未执行：") + e.text());
        }
    }
    // One transaction; the views show the values once it has committed.
    TableStore::Write write(table, QStringLiteral("批量修改“%1”").arg(col.displayLabel()));
    write.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        write.update(rows[size_t(i)], column, typed[i]);
    write.commit();
}
