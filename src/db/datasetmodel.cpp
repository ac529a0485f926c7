#include "datasetmodel.h"

#include "dataset.h"
#include "guard.h"

#include <algorithm>

namespace {
// A view not read yet shows its columns without rows: asking for its rows would read it.
int shownRows(const Dataset *ds)
{
    return ds->openPending() ? 0 : ds->recordCount();
}

// Rows read in the background join the dataset a batch at a time; every
// insertion the view hears of lays the grid out and repaints it, which cost
// more than the batch itself. While the read runs, the view hears of new rows
// at most this often.
constexpr int kAnnounceMs = 250;
}  // namespace

DatasetModel::DatasetModel(Dataset *ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds)
{
    m_rows = shownRows(ds);
    m_cols = ds->columnCount();

    // The model keeps its own row and column counts and changes them only
    // inside begin/end pairs: while the dataset's controls are disabled it
    // changes without telling anyone, and the view must not see that half-way.
    m_announce.setSingleShot(true);
    connect(&m_announce, &QTimer::timeout, this, &DatasetModel::announceRows);
    connect(ds, &Dataset::rowsReset, this, &DatasetModel::followReset);
    connect(ds, &Dataset::activeChanged, this, &DatasetModel::followReset);
    connect(ds, &Dataset::columnsChanged, this, &DatasetModel::followColumns);
    connect(ds, &Dataset::rowChanged, this, &DatasetModel::followRowChange);
    connect(ds, &Dataset::rowInserted, this, &DatasetModel::followRowInserted);
    connect(ds, &Dataset::rowsAppended, this, &DatasetModel::followRowsAppended);
    // The last rows are shown as soon as the read ends.
    connect(ds, &Dataset::loadingChanged, this, &DatasetModel::announceRows);
    // The buffered row shows the edit buffer; leaving edit state shows the stored row again.
    connect(ds, &Dataset::stateChanged, this, [this] { followRowChange(m_ds->recNo()); });
}

void DatasetModel::followReset()
{
    m_pendingLast = -1;
    m_announce.stop();
    beginResetModel();
    m_rows = shownRows(m_ds);
    m_cols = m_ds->columnCount();
    endResetModel();
}

void DatasetModel::followColumns()
{
    announceRows();
    if (m_ds->columnCount() != m_cols || shownRows(m_ds) != m_rows) {
        followReset();
        return;
    }
    if (m_cols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
}

void DatasetModel::followRowChange(int row)
{
    if (row >= 0 && row < m_rows && m_cols > 0)
        emit dataChanged(index(row, 0), index(row, m_cols - 1));
}

void DatasetModel::followRowInserted(int row)
{
    announceRows();
    if (row != m_rows || m_ds->recordCount() != m_rows + 1) {
        followReset();
        return;
    }
    beginInsertRows({}, row, row);
    m_rows = m_ds->recordCount();
    endInsertRows();
}

void DatasetModel::followRowsAppended(int first, int last)
{
    const int expectedFirst = m_pendingLast >= 0 ? m_pendingLast + 1 : m_rows;
    if (first != expectedFirst || m_ds->recordCount() != last + 1) {
        followReset();
        return;
    }
    m_pendingLast = last;
    const qint64 since =
        m_sinceAnnounced.isValid() ? m_sinceAnnounced.elapsed() : qint64(kAnnounceMs);
    // A view that shows nothing yet (a search that found nothing so far)
    // shows its first rows, and the current row among them, at once.
    if (!m_ds->loading() || m_rows == 0 || since >= kAnnounceMs)
        announceRows();
    else if (!m_announce.isActive())
        m_announce.start(int(kAnnounceMs - since));
}

void DatasetModel::announceRows()
{
    m_announce.stop();
    if (m_pendingLast < m_rows)
        return;
    beginInsertRows({}, m_rows, m_pendingLast);
    m_rows = m_pendingLast + 1;
    m_pendingLast = -1;
    endInsertRows();
    m_sinceAnnounced.start();
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_cols ||
        index.row() >= m_ds->recordCount() || index.column() >= m_ds->columnCount())
        return QVariant();
    const int row = index.row();
    const int col = index.column();
    const bool buffered = row == m_ds->recNo() && (m_ds->state() == Dataset::State::Edit ||
                                                   m_ds->state() == Dataset::State::Insert);
    switch (role) {
    case Qt::DisplayRole: return buffered ? m_ds->text(col) : m_ds->textAt(row, col);
    case Qt::EditRole: return buffered ? m_ds->value(col) : m_ds->valueAt(row, col);
    case Qt::CheckStateRole:
        if (m_checks && col == m_checkColumn)
            return isRowChecked(row) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default: return QVariant();
    }
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_cols ||
        index.row() >= m_ds->recordCount())
        return false;
    if (role == Qt::CheckStateRole) {
        if (!m_checks || index.column() != m_checkColumn)
            return false;
        setRowChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole || m_readOnly || !m_ds->canModify())
        return false;
    return runGuarded([&] {
        m_ds->moveTo(index.row());
        m_ds->setValue(index.column(), value);
    });
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (o == Qt::Horizontal) {
        if (section < 0 || section >= m_cols || section >= m_ds->columnCount())
            return QVariant();
        return m_ds->column(section).displayLabel();
    }
    if (section < 0 || section >= m_rows)
        return QVariant();
    return section + 1;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (!m_readOnly && m_ds->canModify())
        f |= Qt::ItemIsEditable;
    if (m_checks && index.column() == m_checkColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void DatasetModel::setRowCheckBoxes(bool on)
{
    if (on == m_checks)
        return;
    m_checks = on;
    if (m_rows > 0 && m_cols > 0)
        emit dataChanged(index(0, m_checkColumn), index(m_rows - 1, m_checkColumn),
                         {Qt::CheckStateRole});
}

void DatasetModel::setCheckColumn(int column)
{
    if (column == m_checkColumn || column < 0)
        return;
    const int old = m_checkColumn;
    m_checkColumn = column;
    if (m_checks && m_rows > 0) {
        for (int c : {old, column})
            if (c < m_cols)
                emit dataChanged(index(0, c), index(m_rows - 1, c), {Qt::CheckStateRole});
    }
}

bool DatasetModel::isRowChecked(int row) const
{
    const qint64 b = m_ds->bookmarkAt(row);
    return b >= 0 && m_checked.contains(b);
}

void DatasetModel::setRowChecked(int row, bool checked)
{
    const qint64 b = m_ds->bookmarkAt(row);
    if (b < 0 || checked == m_checked.contains(b))
        return;
    if (checked)
        m_checked.insert(b);
    else
        m_checked.remove(b);
    if (row < m_rows && m_cols > 0)
        emit dataChanged(index(row, m_checkColumn), index(row, m_checkColumn),
                         {Qt::CheckStateRole});
}

QList<qint64> DatasetModel::checkedBookmarks() const
{
    QList<qint64> out;
    for (qint64 b : m_checked)
        if (m_ds->bookmarkValid(b))
            out.append(b);
    std::sort(out.begin(), out.end());
    return out;
}
