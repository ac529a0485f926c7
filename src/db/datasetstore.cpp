// Dataset: the row view the filter reads, cell access and value conversion.
#include "dataset_p.h"

#include "errors.h"
#include "gamedatabase.h"
#include "tablechange.h"

#include <algorithm>
#include <cmath>

namespace {

bool isReal(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

}  // namespace

// ---- RowView -----------------------------------------------------------------

bool Dataset::RowView::isNull(int c) const
{
    return m_store[size_t(c)]->isNullForComparison(physical);
}

double Dataset::RowView::number(int c) const
{
    return m_store[size_t(c)]->number(physical);
}

QString Dataset::RowView::text(int c) const
{
    return m_store[size_t(c)]->display(physical);
}

QStringView Dataset::RowView::textView(int c, QString &scratch) const
{
    return m_store[size_t(c)]->displayView(physical, scratch);
}

// ---- cells -------------------------------------------------------------------

QVariant Dataset::cell(int physical, int c) const
{
    return m_store[size_t(c)]->get(physical);
}

void Dataset::putCell(int physical, int c, const QVariant &v)
{
    m_shownCurrent = false;
    m_store[size_t(c)]->set(physical, v);
}

int Dataset::appendPhysical()
{
    m_shownCurrent = false;
    for (auto &s : m_store)
        s->appendNull();
    m_rowIds.push_back(-1);
    m_bookmarks.push_back(m_nextBookmark++);
    return int(m_rowIds.size()) - 1;
}

void Dataset::removePhysical(int physical)
{
    m_shownCurrent = false;
    for (auto &s : m_store)
        s->erase(physical);
    m_rowIds.erase(m_rowIds.begin() + physical);
    m_bookmarks.erase(m_bookmarks.begin() + physical);
    auto it = std::lower_bound(m_shown.begin(), m_shown.end(), physical);
    if (it != m_shown.end() && *it == physical)
        it = m_shown.erase(it);
    for (; it != m_shown.end(); ++it)
        --*it;
    if (m_insertPhysical > physical)
        --m_insertPhysical;
}

int Dataset::shownIndexOf(int physical) const
{
    auto it = std::lower_bound(m_shown.begin(), m_shown.end(), physical);
    if (it == m_shown.end() || *it != physical)
        return -1;
    return int(it - m_shown.begin());
}

QVariant Dataset::storedValue(int physical, int c) const
{
    openIfPending();
    if (physical < 0 || physical >= physicalCount())
        return QVariant();
    requireColumn(c);
    return cell(physical, c);
}

void Dataset::setStoredValue(int physical, int c, const QVariant &v)
{
    openIfPending();
    if (physical < 0 || physical >= physicalCount())
        throw AppError(QStringLiteral("记录序号 %1 超出范围").arg(physical));
    requireColumn(c);
    std::unique_ptr<TableChange> own;
    if (TableChange *change = describe(own, QStringLiteral("修改记录")))
        change->addCell(m_rowIds[size_t(physical)], c, cell(physical, c), v);
    putCell(physical, c, v);
    handOver(std::move(own));
    const int row = shownIndexOf(physical);
    if (row >= 0)
        notifyRowChanged(row);
    emit stored();
}

QVector<QVariant> Dataset::storedRow(int physical) const
{
    QVector<QVariant> values(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values[c] = cell(physical, c);
    return values;
}

int Dataset::physicalOfRowId(qint64 rowId) const
{
    openIfPending();
    const auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId);
    if (it != m_rowIds.end() && *it == rowId)
        return int(it - m_rowIds.begin());
    // Out of order (a row put back where an earlier one stood): one look at each.
    const auto any = std::find(m_rowIds.begin(), m_rowIds.end(), rowId);
    return any == m_rowIds.end() ? -1 : int(any - m_rowIds.begin());
}

void Dataset::insertStoredRow(qint64 rowId, const QVector<QVariant> &values)
{
    openIfPending();
    requireActive();
    m_shownCurrent = false;
    const int p = int(std::upper_bound(m_rowIds.begin(), m_rowIds.end(), rowId) - m_rowIds.begin());
    for (size_t c = 0; c < m_store.size(); ++c) {
        m_store[c]->insertNull(p);
        m_store[c]->set(p, values.value(qsizetype(c)));
    }
    m_rowIds.insert(m_rowIds.begin() + p, rowId);
    m_bookmarks.insert(m_bookmarks.begin() + p, m_nextBookmark++);
    if (m_insertPhysical >= p)
        ++m_insertPhysical;
    auto at = std::lower_bound(m_shown.begin(), m_shown.end(), p);
    for (auto it = at; it != m_shown.end(); ++it)
        ++*it;
    const int row = int(at - m_shown.begin());
    m_shown.insert(at, p);
    if (m_cur >= row)
        ++m_cur;
    else if (m_cur < 0) {
        m_cur = row;
        m_bof = m_eof = false;
    }
    notifyReset();
    notifyCurrent();
}

void Dataset::removeStoredRow(int physical)
{
    openIfPending();
    if (physical < 0 || physical >= physicalCount())
        throw AppError(QStringLiteral("记录序号 %1 超出范围").arg(physical));
    const int row = shownIndexOf(physical);
    removePhysical(physical);
    if (row >= 0 && m_cur > row)
        --m_cur;
    if (m_cur >= recordCount())
        m_cur = recordCount() - 1;
    if (m_cur < 0)
        m_bof = m_eof = true;
    notifyReset();
    notifyCurrent();
}

// ---- conversion --------------------------------------------------------------

QVariant Dataset::coerce(const DatasetColumn &col, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (col.type == FieldType::Text) {
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
            return v;
        return QVariant(datasetDisplayText(v));
    }

    // The shown text only for the message: a fill stores many numbers, each
    // would otherwise pay for a string it never needs.
    auto refuse = [&](const QString &why) -> AppError {
        return AppError(
            QStringLiteral("字段“%1”不能保存“%2”：%3").arg(col.name, datasetDisplayText(v), why));
    };

    bool integral = false;
    qint64 i = 0;
    double d = 0;
    if (isIntegralVariant(v)) {
        integral = true;
        i = v.toLongLong();
    } else if (v.typeId() == QMetaType::ULongLong) {
        throw refuse(
            QStringLiteral("超出范围 %1 到 %2").arg(fieldMin(col.type)).arg(fieldMax(col.type)));
    } else if (isReal(v)) {
        d = v.toDouble();
    } else {
        // Text typed into the grid or read from a file: an empty text clears the cell.
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        bool ok = false;
        i = s.toLongLong(&ok, 10);
        if (ok) {
            integral = true;
        } else {
            d = s.toDouble(&ok);  // C locale: "1.5", never "1,5"
            if (!ok)
                throw refuse(QStringLiteral("不是数字"));
        }
    }
    if (!integral && !std::isfinite(d))
        throw refuse(QStringLiteral("不是数字"));

    if (col.type == FieldType::Float)
        return QVariant(integral ? double(i) : d);

    if (!integral) {
        if (d != std::floor(d))
            throw refuse(QStringLiteral("不是整数"));
        if (d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            throw refuse(QStringLiteral("超出范围 %1 到 %2")
                             .arg(fieldMin(col.type))
                             .arg(fieldMax(col.type)));
        i = qint64(d);
    }
    if (i < fieldMin(col.type) || i > fieldMax(col.type))
        throw refuse(
            QStringLiteral("超出范围 %1 到 %2").arg(fieldMin(col.type)).arg(fieldMax(col.type)));
    return QVariant(i);
}

// ---- DatasetRow --------------------------------------------------------------

DatasetRow::DatasetRow(const Dataset &table) : m_table(table), m_cells(size_t(table.columnCount()))
{
}

void DatasetRow::setText(int c, QStringView text)
{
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
    QVariant x = Dataset::coerce(m_table.column(c), v);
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
    std::fill(m_cells.begin(), m_cells.end(), Cell());
    m_others.clear();
}
