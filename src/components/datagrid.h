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
#include <QSet>
#include <QWidget>

class Dataset;
class DatasetModel;
class QLabel;
class QLineEdit;
class QTableView;
class QVBoxLayout;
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
    QTableView *view() const { return m_main; }  // the scrolling part
    QTableView *frozenView() const { return m_frozen; }
    QItemSelectionModel *selectionModel() const;

    // The first n visible columns stay in place while the rest scrolls.
    void setFrozenCols(int n);
    int frozenCols() const { return m_frozenCols; }
    void setEmptyText(const QString &text);
    QString emptyText() const;
    void setReadOnly(bool ro);
    void setRowCheckBoxes(bool on);
    // Width of a column in pixels (kept while the view's columns stay the same).
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    // Which columns are shown follows the dataset's column visibility.
    void syncColumns();
    // Hides a column in this grid only (other views of the dataset keep it).
    void setGridColumnHidden(int column, bool hidden);
    bool gridColumnHidden(int column) const { return m_gridHidden.contains(column); }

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

    // Edit buttons: every cell of a column (named without regard to case, so the
    // setting outlives a re-opened view) shows an ellipsis button. Pressing it,
    // or F4 / Alt+Down on a cell of the column, emits dropDownRequested for
    // that cell after making it current.
    void setEditButton(const QString &field, bool on);
    bool hasEditButton(int column) const;
    // The button of a shown cell, in the coordinates of the viewport that shows
    // the column (editButtonViewport); empty when the column is not shown.
    QRect editButtonRect(int row, int column) const;
    QWidget *editButtonViewport(int column) const;
    // A cell in global coordinates, scrolled into view first (drop-down placement).
    QRect cellGlobalRect(int row, int column);
    // Makes the cell current and emits dropDownRequested when its column has a button.
    void requestDropDown(int row, int column);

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
    void dropDownRequested(int row, int column);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void resizeEvent(QResizeEvent *ev) override;
    // A view that opens on demand is read when its grid first comes on screen.
    void showEvent(QShowEvent *ev) override;

private:
    void buildSearchPanel(QVBoxLayout *outer);
    void buildViews(QVBoxLayout *outer);
    void buildSummaryAndEmptyText(QVBoxLayout *outer);
    void connectViews();
    void applyFrozen();
    void updateEmptyText();
    void updateSummary();
    // Selects the dataset's current row and brings it into view; with
    // rowsChanged (a filter or re-read) also when its number is the same.
    void syncCurrentFromDataset(bool rowsChanged = false);
    // Keeps the frozen half on the scrolling half's rows.
    void alignHalves();
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    bool editButtonEvent(QTableView *view, QEvent *ev);

    Dataset *m_ds = nullptr;
    DatasetModel *m_model = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_frozen = nullptr;
    QTableView *m_main = nullptr;
    QWidget *m_frozenPane = nullptr;  // the frozen half over its foot
    QWidget *m_frozenFoot = nullptr;
    TwoLevelHeader *m_mainHeader = nullptr;
    TwoLevelHeader *m_frozenHeader = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_searchPanel = nullptr;
    int m_frozenCols = 0;
    bool m_syncingColumns = false;
    QSet<int> m_gridHidden;
    bool m_syncing = false;
    int m_updateDepth = 0;
    QSet<QString> m_editButtons;  // lower-case field names
};
