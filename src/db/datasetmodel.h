#pragma once
// A Qt table model over a Dataset's shown rows and all its columns (the grid
// hides the invisible ones). Editing a cell moves the dataset to that row and
// puts it into edit state; the row is written when it is posted.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

class Dataset;

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset *ds, QObject *parent = nullptr);
    Dataset *dataset() const { return m_ds; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setReadOnly(bool ro) { m_readOnly = ro; }
    bool readOnly() const { return m_readOnly; }
    // Extra columns can carry a check box per row (the monster list of the drop-rate tab).
    void setRowCheckBoxes(bool on);
    bool rowCheckBoxes() const { return m_checks; }
    // The column whose cells carry the check boxes (0 unless set; a list that
    // shows only its Name column puts them there).
    void setCheckColumn(int column);
    int checkColumn() const { return m_checkColumn; }
    bool isRowChecked(int row) const;
    void setRowChecked(int row, bool checked);
    QList<qint64> checkedBookmarks() const;

private:
    // What the dataset tells, as the view must hear it.
    void followReset();
    void followColumns();
    void followRowChange(int row);
    void followRowInserted(int row);
    void followRowsAppended(int first, int last);
    void announceRows();

    Dataset *m_ds;
    bool m_readOnly = false;
    bool m_checks = false;
    int m_checkColumn = 0;
    QSet<qint64> m_checked;  // bookmarks of checked rows
    int m_rows = 0;
    int m_cols = 0;
    // Rows read in the background that the view has not been told of yet.
    int m_pendingLast = -1;
    QTimer m_announce;
    QElapsedTimer m_sinceAnnounced;
};
