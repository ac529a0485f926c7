// TableChange: what a preview lists of a change before it is written.
#include "tablechange_p.h"

#include "tablestore.h"

#include <algorithm>

namespace {

// A whole row in one line: long enough to recognise it, short enough for a cell.
constexpr int kRowTextLimit = 200;

}  // namespace

// Seals the change before counting, so the count is of m_cells as seal() leaves it; a change with
// no cells gives 0.
int TableChange::changedRowCount()
{
    seal();
    return m_cells ? int(m_cells->rowIds.size()) : 0;
}

int TableChange::insertedRowCount() const
{
    return m_inserted ? m_inserted->size() : 0;
}

int TableChange::deletedRowCount() const
{
    return m_deleted ? m_deleted->size() : 0;
}

// Deleted rows come first, then changed cells, then inserted rows, and all three share one limit:
// with limit 10 and 12 deleted rows only 10 deleted lines come back and nothing else, and a limit
// of 0 or less gives an empty list.
QList<TableChange::Line> TableChange::lines(int limit)
{
    seal();
    QList<Line> out;
    addRowLines(m_deleted.get(), Line::Deleted, limit, out);
    addCellLines(limit, out);
    addRowLines(m_inserted.get(), Line::Inserted, limit, out);
    return out;
}

// The place of a column named exactly ClassID among the change's column names, or -1 when there is
// none.
int TableChange::idColumn() const
{
    return int(m_names.indexOf(QStringLiteral("ClassID")));
}

QString TableChange::rowText(const Rows &rows, int i) const
{
    // The columns that hold something, by name: a new row of a wide table is
    // mostly empty columns.
    QString text;
    // Stops taking columns once the text passes the limit; the cut below then keeps 200 characters
    // and adds an ellipsis, so a text of 230 comes back as 201.
    for (size_t c = 0; c < rows.cells.size() && text.size() <= kRowTextLimit; ++c) {
        const QString value = rows.cells[c].display(i);
        if (value.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += m_names[qsizetype(c)] + u'=' + value;
    }
    if (text.size() > kRowTextLimit)
        text = text.left(kRowTextLimit) + u'…';
    return text;
}

void TableChange::addRowLines(const Rows *rows, Line::Kind kind, int limit, QList<Line> &out) const
{
    const int id = idColumn();
    for (int i = 0; rows && i < rows->size() && out.size() < limit; ++i) {
        Line line;
        line.kind = kind;
        line.rowId = rows->rowIds[size_t(i)];
        // Without a ClassID column the key stays empty; a deleted row's text goes under before, an
        // inserted row's under after.
        line.key = id >= 0 ? rows->cells[size_t(id)].display(i) : QString();
        (kind == Line::Inserted ? line.after : line.before) = rowText(*rows, i);
        out << line;
    }
}

QString TableChange::keyBefore(size_t i) const
{
    // The key as the operator knows the row now: its ClassID before the change.
    const Cells &cells = *m_cells;
    const auto idEntry = std::find(cells.columns.begin(), cells.columns.end(), idColumn());
    // A ClassID changed in this very row gives its old value; otherwise the table's own ClassID
    // for that rowid is read, and the key is empty when the table has no such column or no longer
    // holds the row.
    if (idEntry != cells.columns.end() && cells.changed[size_t(idEntry - cells.columns.begin())][i])
        return cells.before[size_t(idEntry - cells.columns.begin())].display(int(i));
    const int viewId = m_table->columnIndex(QStringLiteral("ClassID"));
    if (viewId < 0)
        return QString();
    const int p = m_table->physicalOfRowId(cells.rowIds[i]);
    if (p < 0)
        return QString();
    const QVariant v = m_table->value(p, viewId);
    return v.isNull() ? QString() : v.toString();
}

void TableChange::addCellLines(int limit, QList<Line> &out) const
{
    if (!m_cells)
        return;
    const Cells &cells = *m_cells;
    for (size_t i = 0; i < cells.rowIds.size() && out.size() < limit; ++i) {
        // The key is looked up once per row and shared by each of its changed cells, with one line
        // per changed cell.
        const QString key = keyBefore(i);
        for (size_t j = 0; j < cells.columns.size() && out.size() < limit; ++j) {
            if (!cells.changed[j][i])
                continue;
            Line line;
            line.rowId = cells.rowIds[i];
            line.key = key;
            line.column = m_names[cells.columns[j]];
            line.before = cells.before[j].display(int(i));
            line.after = cells.after[j].display(int(i));
            out << line;
        }
    }
}
