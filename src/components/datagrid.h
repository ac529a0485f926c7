#pragma once
// DataGrid: the table grid of the program, over a Dataset. A search box above
// it filters as the user types (a dataset-level filter, so operations see the
// same rows), the leading columns can be frozen, titles are drawn in two levels
// ("upper|lower", equal upper titles of neighbours merged), an empty text shows
// when there are no rows, rows can carry check boxes, and several rows or a block
// of cells can be selected. Rows have a fixed height and columns are never sized
// to their contents over all rows, so 100,000 rows scroll smoothly.
#include <QList>
#include <QModelIndex>
#include <QWidget>

class Dataset;
class DatasetModel;
class QLabel;
class QLineEdit;
class QTableView;
class TwoLevelHeader;
class QItemSelectionModel;

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataset(Dataset *ds);
    Dataset *dataset() const { return m_ds; }
    DatasetModel *model() const { return m_model; }
    QTableView *view() const { return m_main; }      // the scrolling part
    QTableView *frozenView() const { return m_frozen; }
    QItemSelectionModel *selectionModel() const;

    // The first n visible columns stay in place while the rest scrolls.
    void setFrozenCols(int n);
    int frozenCols() const { return m_frozenCols; }
    void setEmptyText(const QString &text);
    QString emptyText() const;
    void setReadOnly(bool ro);
    void setRowCheckBoxes(bool on);
    // Which columns are shown follows the dataset's column visibility.
    void syncColumns();

    // Search box (objectName: this grid's objectName + "_SearchEdit").
    QLineEdit *searchEdit() const { return m_search; }
    QString searchText() const;
    // Sets the box and the dataset's search filter at once.
    void setSearchText(const QString &text);
    void setSearchPanelVisible(bool on);
    // The summary line under the grid (the record count while searching).
    void setSummaryVisible(bool on);
    bool summaryVisible() const;

    // Selection in shown-row numbers, ascending, without duplicates.
    QList<int> selectedRows() const;
    // Selected cells (model indexes: row = shown row, column = dataset column).
    QModelIndexList selectedCells() const;
    int currentColumn() const;  // dataset column of the current cell, -1 when none
    void setCurrentCell(int row, int column);

    // Suspends repainting (used around bulk changes).
    void beginUpdate();
    void endUpdate();

signals:
    void searchTextChanged(const QString &text);
    void cellClicked(const QModelIndex &index);
    void cellDoubleClicked(const QModelIndex &index);
    void wheelScrolled();
    void keyReleased(int key);
    void contextMenuRequested(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void resizeEvent(QResizeEvent *ev) override;

private:
    void applyFrozen();
    void updateEmptyText();
    void updateSummary();
    void syncCurrentFromDataset();
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);

    Dataset *m_ds = nullptr;
    DatasetModel *m_model = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_frozen = nullptr;
    QTableView *m_main = nullptr;
    TwoLevelHeader *m_mainHeader = nullptr;
    TwoLevelHeader *m_frozenHeader = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_searchPanel = nullptr;
    int m_frozenCols = 0;
    bool m_syncing = false;
    int m_updateDepth = 0;
};
