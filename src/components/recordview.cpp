/*
 * RecordModel shows the current Dataset row as a two-column table, where line n holds the label
 * and value of the nth visible dataset column listed in m_columns. Structural dataset signals go
 * to rebuild(), which resets the model only when the list of visible columns changes. Value
 * signals go to valuesChanged(), which only repaints the value column. Edits in the value column
 * reach Dataset::setValue through setData under runGuarded. RecordView puts the model in a table
 * view with fixed row heights and equal column widths.
 */
#include "recordview.h"

#include "dataset.h"
#include "guard.h"

#include <QHeaderView>

RecordModel::RecordModel(QObject *parent) : QAbstractTableModel(parent)
{
}

void RecordModel::setDataset(Dataset *ds)
{
    // Drops every connection from the previous dataset to this model, the destroyed lambda
    // included, so the old dataset can no longer reset or repaint it.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
        connect(ds, &Dataset::activeChanged, this, &RecordModel::rebuild);
        connect(ds, &Dataset::columnsChanged, this, &RecordModel::rebuild);
        connect(ds, &Dataset::rowsReset, this, &RecordModel::rebuild);
        connect(ds, &Dataset::currentChanged, this, &RecordModel::valuesChanged);
        connect(ds, &Dataset::stateChanged, this, &RecordModel::valuesChanged);
        connect(ds, &Dataset::rowInserted, this, &RecordModel::valuesChanged);
        // Only a change to the row being shown matters; changes to other rows are ignored.
        connect(ds, &Dataset::rowChanged, this, [this](int row) {
            if (m_ds && row == m_ds->recNo())
                valuesChanged();
        });
        // The pointer is cleared inside a reset, so views stop asking data() about a dataset that
        // no longer exists.
        connect(ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_ds = nullptr;
            m_columns.clear();
            endResetModel();
        });
    }
    rebuild();
}

void RecordModel::rebuild()
{
    QVector<int> cols;
    // A dataset that is still waiting to open, or is inactive, shows no lines at all.
    if (m_ds && !m_ds->openPending() && m_ds->isActive())
        for (int c = 0; c < m_ds->columnCount(); ++c)
            if (m_ds->column(c).visible)
                cols << c;
    // Comparing with the old list avoids a model reset, which would drop the view's current cell
    // and selection whenever only labels or values changed.
    if (cols == m_columns) {
        // Same lines: only the labels or the values may have changed.
        if (!m_columns.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
        return;
    }
    beginResetModel();
    m_columns = cols;
    endResetModel();
}

void RecordModel::valuesChanged()
{
    // Only column 1 is repainted; the labels are unchanged.
    if (!m_columns.isEmpty())
        emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
}

int RecordModel::datasetColumn(int line) const
{
    return line >= 0 && line < m_columns.size() ? m_columns[line] : -1;
}

int RecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

int RecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant RecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_ds || index.row() >= m_columns.size())
        return {};
    const int c = m_columns[index.row()];
    // Guards against the dataset's columns having shrunk before rebuild() has run.
    if (c >= m_ds->columnCount())
        return {};
    if (index.column() == 0) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return m_ds->column(c).displayLabel();
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // An inactive dataset, or one with no current row, shows empty text rather than an invalid
    // variant.
    if (!m_ds->isActive() || m_ds->recNo() < 0)
        return QString();
    return m_ds->text(c);
}

bool RecordModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 1 || !m_ds)
        return false;
    const int c = datasetColumn(index.row());
    // Unchanged text returns false without calling setValue, so opening and leaving an editor
    // without typing leaves the dataset as it was.
    if (c < 0 || m_ds->text(c) == value.toString())
        return false;
    // A value the field cannot hold goes to the status bar; the cell keeps its value.
    const bool ok = runGuarded([&] { m_ds->setValue(c, value); });
    if (ok)
        emit dataChanged(index, index);
    return ok;
}

Qt::ItemFlags RecordModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Values are editable only while the dataset allows changes and has a current row (recNo() >=
    // 0).
    if (index.column() == 1 && m_ds && m_ds->canModify() && m_ds->recNo() >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant RecordModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section == 0 ? QStringLiteral("字段") : QStringLiteral("值");
    // Vertical sections are numbered from 1; RecordView hides this header.
    return section + 1;
}

RecordView::RecordView(QWidget *parent) : QTableView(parent), m_model(new RecordModel(this))
{
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing over a selected value open the editor with that first key.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    setAlternatingRowColors(true);
    // columnCount() is always 2, so both columns get 125 pixels even before a dataset is set.
    setColumnWidths(125);
}

void RecordView::setDataset(Dataset *ds)
{
    m_model->setDataset(ds);
}

void RecordView::setColumnWidths(int width)
{
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c, width);
}
