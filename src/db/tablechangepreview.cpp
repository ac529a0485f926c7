// TableChange: what a preview lists of a change before it is written.
#include "tablechange_p.h"

#include "tablestore.h"

#include <algorithm>

namespace {

// A whole row in one line: long enough to recognise it, short enough for a cell.
constexpr int kRowTextLimit = 200;

}  // namespace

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

QList<TableChange::Line> TableChange::lines(int limit)
{
    seal();
    QList<Line> out;
    const int idColumn = int(m_names.indexOf(QStringLiteral("ClassID")));
    auto wholeRows = [&](const Rows *rows, Line::Kind kind) {
        for (int i = 0; rows && i < rows->size() && out.size() < limit; ++i) {
            // The columns that hold something, by name: a new row of a wide
            // table is mostly empty columns.
            QString text;
            for (size_t c = 0; c < rows->cells.size() && text.size() <= kRowTextLimit; ++c) {
                const QString value = rows->cells[c].display(i);
                if (value.isEmpty())
                    continue;
                if (!text.isEmpty())
                    text += QStringLiteral("; ");
                text += m_names[qsizetype(c)] + u'=' + value;
            }
            if (text.size() > kRowTextLimit)
                text = text.left(kRowTextLimit) + u'…';
            Line line;
            line.kind = kind;
            line.rowId = rows->rowIds[size_t(i)];
            line.key = idColumn >= 0 ? rows->cells[size_t(idColumn)].display(i) : QString();
            (kind == Line::Inserted ? line.after : line.before) = text;
            out << line;
        }
    };
    wholeRows(m_deleted.get(), Line::Deleted);
    if (m_cells) {
        const Cells &cells = *m_cells;
        // The key as the operator knows the row now: its ClassID before the change.
        const int viewId = m_table->columnIndex(QStringLiteral("ClassID"));
        const auto idEntry = std::find(cells.columns.begin(), cells.columns.end(), idColumn);
        for (size_t i = 0; i < cells.rowIds.size() && out.size() < limit; ++i) {
            QString key;
            if (idEntry != cells.columns.end() &&
                cells.changed[size_t(idEntry - cells.columns.begin())][i]) {
                key = cells.before[size_t(idEntry - cells.columns.begin())].display(int(i));
            } else if (viewId >= 0) {
                const int p = m_table->physicalOfRowId(cells.rowIds[i]);
                if (p >= 0) {
                    const QVariant v = m_table->value(p, viewId);
                    key = v.isNull() ? QString() : v.toString();
                }
            }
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
    wholeRows(m_inserted.get(), Line::Inserted);
    return out;
}
