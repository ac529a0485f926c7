#pragma once
// Inside of TableChange: how a sealed change holds its cells and rows. Only
// the tablechange*.cpp files include this.
#include "tablechange.h"

struct TableChange::Cell {
    qint64 rowId = 0;
    int column = 0;  // index into the change's columns
    QVariant before;
    QVariant after;
};

// The changed cells, one entry per row in ascending rowid order and, for each
// column any row changed, whether that row changed it and its values before
// and after (NULL where it did not). Typed per column like a view's rows, so a
// renumbering of a whole table keeps two small numbers and two short texts a row.
struct TableChange::Cells {
    std::vector<int> columns;  // indexes into the change's columns
    std::vector<qint64> rowIds;
    std::vector<std::vector<bool>> changed;  // [column entry][row]
    std::vector<ColumnStore> before;  // one per column entry
    std::vector<ColumnStore> after;
};

// The table and the change's columns as SQL names, quoted.
struct TableChange::Sql {
    QString table;
    QStringList columns;  // one per column of the change
};

// Whole rows, every column of the change, in the order they were described.
struct TableChange::Rows {
    explicit Rows(const std::vector<FieldType> &types)
    {
        cells.reserve(types.size());
        for (FieldType t : types)
            cells.emplace_back(t);
    }
    int size() const { return int(rowIds.size()); }
    void add(qint64 rowId, const QVector<QVariant> &values)
    {
        rowIds.push_back(rowId);
        for (size_t c = 0; c < cells.size(); ++c)
            cells[c].appendValue(values.value(qsizetype(c)));
    }
    QVector<QVariant> row(int i) const
    {
        QVector<QVariant> values(qsizetype(cells.size()));
        for (size_t c = 0; c < cells.size(); ++c)
            values[qsizetype(c)] = cells[c].get(i);
        return values;
    }
    // The row with this rowid, -1 when none.
    int find(qint64 rowId) const
    {
        for (size_t i = 0; i < rowIds.size(); ++i)
            if (rowIds[i] == rowId)
                return int(i);
        return -1;
    }

    std::vector<qint64> rowIds;
    std::vector<ColumnStore> cells;  // one per column
};

// Whether two stored values are the same value of the same kind (NULL only
// equals NULL): what decides that a cell changed at all.
bool sameStoredValue(const QVariant &a, const QVariant &b);
