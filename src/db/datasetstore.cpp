// Dataset: the row view the filter reads and the stored rows as the view puts them.
#include "dataset_p.h"

#include "errors.h"
#include "gamedatabase.h"
#include "tablechange.h"

#include <algorithm>

// ---- RowView -----------------------------------------------------------------

bool Dataset::RowView::isNull(int c) const
{
    // Each accessor reads column c of the one stored row whose physical index the view holds. It
    // uses the column's cell store, so a filter or search sees stored values, not any edit buffer.
    return m_table.cells(c).isNullForComparison(physical);
}

double Dataset::RowView::number(int c) const
{
    return m_table.cells(c).number(physical);
}

QString Dataset::RowView::text(int c) const
{
    return m_table.cells(c).display(physical);
}

// The caller owns scratch and keeps it alive while it uses the returned view, as Node::eval does
// with a local QString.
QStringView Dataset::RowView::textView(int c, QString &scratch) const
{
    return m_table.cells(c).displayView(physical, scratch);
}

// ---- cells -------------------------------------------------------------------

void Dataset::putCell(int physical, int c, const QVariant &v)
{
    // Every change to stored rows (put, append, remove) clears m_shownCurrent first, so it can
    // only be true while the stored rows are unchanged since it was set.
    m_shownCurrent = false;
    m_table->put(physical, c, v);
}

int Dataset::appendPhysical()
{
    m_shownCurrent = false;
    return m_table->appendEmpty();
}

void Dataset::removePhysical(int physical)
{
    m_shownCurrent = false;
    m_table->remove(physical);
    // m_shown holds physical indices in ascending order, which lower_bound relies on; the removed
    // row is dropped if shown, and every later index moves down by one with the store's rows.
    auto it = std::lower_bound(m_shown.begin(), m_shown.end(), physical);
    if (it != m_shown.end() && *it == physical)
        it = m_shown.erase(it);
    // E.g. shown {2,5,7}, remove physical 5: 5 is erased and 7 becomes 6, giving {2,6}; removing a
    // hidden 4 instead gives {2,4,6}.
    for (; it != m_shown.end(); ++it)
        --*it;
    if (m_insertPhysical > physical)
        --m_insertPhysical;
}

int Dataset::shownIndexOf(int physical) const
{
    // Binary search of the sorted m_shown: the shown row of a physical row, or -1 when the filter
    // or search hides it.
    auto it = std::lower_bound(m_shown.begin(), m_shown.end(), physical);
    if (it == m_shown.end() || *it != physical)
        return -1;
    return int(it - m_shown.begin());
}

std::vector<int> Dataset::storedRows(const QList<int> &shownRows) const
{
    // Reading a pending view first makes recordCount and m_shown cover its rows. Rows map in the
    // given order, and any number out of range throws before a list is returned, with the message
    // counting rows from 1.
    openIfPending();
    std::vector<int> rows;
    rows.reserve(size_t(shownRows.size()));
    for (int r : shownRows) {
        if (r < 0 || r >= recordCount())
            throw AppError(QStringLiteral("“%1”没有第 %2 行").arg(objectName()).arg(r + 1));
        rows.push_back(m_shown[size_t(r)]);
    }
    return rows;
}

QVariant Dataset::storedValue(int physical, int c) const
{
    openIfPending();
    // Unlike setStoredValue, a physical row out of range gives an invalid QVariant rather than
    // throwing; a bad column still goes through requireColumn.
    if (physical < 0 || physical >= m_table->rowCount())
        return QVariant();
    requireColumn(c);
    return cell(physical, c);
}

void Dataset::setStoredValue(int physical, int c, const QVariant &v)
{
    openIfPending();
    if (physical < 0 || physical >= m_table->rowCount())
        throw AppError(QStringLiteral("记录序号 %1 超出范围").arg(physical));
    requireColumn(c);
    std::unique_ptr<TableChange> own;
    // The old value is read before putCell overwrites it; when describe returns null no change is
    // recorded, but the cell is still written and own is still handed over.
    if (TableChange *change = describe(own, QStringLiteral("修改记录")))
        change->addCell(m_table->rowId(physical), c, cell(physical, c), v);
    putCell(physical, c, v);
    handOver(std::move(own));
    // A row hidden by the filter or search is written without a row-changed notice; stored is
    // emitted either way.
    const int row = shownIndexOf(physical);
    if (row >= 0)
        notifyRowChanged(row);
    emit stored();
}

// ---- DatasetRow --------------------------------------------------------------

DatasetRow::DatasetRow(const TableStore &table)
    : m_table(table), m_cells(size_t(table.columnCount()))
{
}

// One empty cell per column of the view's table.
DatasetRow::DatasetRow(const Dataset &view) : DatasetRow(view.table())
{
}

void DatasetRow::setText(int c, QStringView text)
{
    // Cell::text keeps the view, not a copy, so the characters must stay alive until values() has
    // read them.
    Cell &cell = m_cells.at(size_t(c));
    // A text column keeps text as it is given (coerce returns it unchanged).
    if (m_table.column(c).type == FieldType::Text) {
        cell.kind = Cell::Text;
        cell.text = text;
        return;
    }
    setValue(c, QVariant(text.toString()));
}

void DatasetRow::setInteger(int c, qint64 v)
{
    Cell &cell = m_cells.at(size_t(c));
    const FieldType type = m_table.column(c).type;
    // An integer in range of an integer column is what coerce would give back.
    if (isIntegerType(type) && v >= fieldMin(type) && v <= fieldMax(type)) {
        cell.kind = Cell::Integer;
        cell.integer = v;
        return;
    }
    setValue(c, QVariant(v));
}

void DatasetRow::setValue(int c, const QVariant &v)
{
    Cell &cell = m_cells.at(size_t(c));
    QVariant x = TableStore::coerce(m_table.column(c), v);
    // An invalid coerce result leaves the cell null. Other values go to m_others and the cell
    // keeps their index in its integer slot; setting a column twice appends again, and the earlier
    // entry stays until clear().
    if (!x.isValid()) {
        cell = Cell();
        return;
    }
    cell.kind = Cell::Other;
    cell.integer = qint64(m_others.size());
    m_others.push_back(std::move(x));
}

void DatasetRow::clear()
{
    // Cells and m_others are emptied together because Other cells index into m_others.
    std::fill(m_cells.begin(), m_cells.end(), Cell());
    m_others.clear();
}

QVector<QVariant> DatasetRow::values() const
{
    // One entry per column in column order; Null cells stay invalid QVariants.
    QVector<QVariant> out(qsizetype(m_cells.size()));
    for (size_t c = 0; c < m_cells.size(); ++c) {
        const Cell &cell = m_cells[c];
        switch (cell.kind) {
        case Cell::Null: break;
        case Cell::Integer: out[qsizetype(c)] = cell.integer; break;
        case Cell::Text: out[qsizetype(c)] = cell.text.toString(); break;
        case Cell::Other: out[qsizetype(c)] = m_others[size_t(cell.integer)]; break;
        }
    }
    return out;
}
