#pragma once
// Dataset: one table view, for the game tables (backed by the database) and
// for in-memory tables (the suit list) alike.
//
// It owns its TableStore (tablestore.h: the source, the columns and the stored
// rows, read whole) and adds what a grid needs: a current row and a state
// (inactive, browse, edit, insert), the edit buffer, the shown rows and the
// change signals, batched while its controls are disabled. Two filters
// narrow the rows it shows: the filter expression (FilterExpression, switched on
// and off with setFiltered) and the grid's search text. Row numbers in this API
// are positions among the shown rows unless a name says "physical".
//
// A database-backed Dataset writes each posted row to its table at once,
// locating it by rowid, with values bound in their field type; an in-memory one
// keeps rows only. Moving to another row while editing posts first (so a failed
// post keeps the row where it is, in edit state).
#include "tablestore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FilterExpression;
class TableChange;

class Dataset;

// One row for Dataset::appendRow (or TableStore::appendRow). Each cell is
// converted when given, as Dataset::setValue converts it, and refused alike
// (AppError) before anything is stored. Unset cells are NULL.
class DatasetRow {
public:
    explicit DatasetRow(const TableStore &table);
    explicit DatasetRow(const Dataset &view);
    // In a text column the text is kept as a view: it must outlive appendRow().
    void setText(int c, QStringView text);
    void setInteger(int c, qint64 v);
    void setValue(int c, const QVariant &v);
    void clear();  // every cell NULL again
    // The cells as values, one per column (NULL where unset).
    QVector<QVariant> values() const;

private:
    friend class Dataset;
    friend class TableStore;
    // Plain data, so that a row of many cells is cheap to make and to clear.
    struct Cell {
        enum Kind : quint8 { Null, Integer, Text, Other };
        Kind kind = Null;
        qint64 integer = 0;  // for Other: the place in m_others
        QStringView text;
    };
    const TableStore &m_table;
    std::vector<Cell> m_cells;
    std::vector<QVariant> m_others;  // converted already
};

// The view owns its table alone: the row being typed lives among the stored
// rows until it is posted, and each window shows a table through one view.
// Bulk operations take the table (table()), and the view follows what they
// commit as it listens to it.
class Dataset : public QObject, private TableStore::Listener {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Bookmark = TableStore::Bookmark;

    explicit Dataset(const QString &objectName, QObject *parent = nullptr);
    ~Dataset() override;

    // ---- source -------------------------------------------------------------
    // Database-backed on a whole table: "select * from <table>" (plus its rowid).
    void setTable(GameDatabase *db, const QString &table);
    // Database-backed on any select; read-only unless it is a whole table.
    void setQuery(GameDatabase *db, const QString &selectSql);
    // In memory: rows only, with these columns (a column left at Text with a
    // declared type gets the field type of that declared type).
    void setMemoryColumns(const QVector<DatasetColumn> &columns);
    QString tableName() const { return m_table->tableName(); }
    QString sql() const { return m_table->sql(); }
    GameDatabase *database() const { return m_table->database(); }
    bool isMemory() const { return m_table->isMemory(); }
    // The stored rows behind the view (read them first: openIfPending(), fetchAll()).
    TableStore &table() { return *m_table; }
    const TableStore &table() const { return *m_table; }

    // ---- open / close -------------------------------------------------------
    void open();  // throws AppError; fetches every row
    // Opens the view when it is first used: the statement is checked and the
    // columns are known now (throws AppError as open() would), the rows are read
    // by the first call of anything below that reads rows or state (isActive()
    // included), or by openIfPending() when a grid comes on screen. Until then no
    // row is read and no signal is sent; titles and visibility set meanwhile are
    // kept. A failure of that later read is reported through the error hook and
    // leaves the view closed.
    void openOnDemand();
    bool openPending() const { return m_openPending; }  // reads nothing
    void openIfPending() const
    {
        if (m_openPending)
            openPendingNow();
    }
    void close();  // cancels a pending edit (and an open on demand)
    // Re-reads the rows, keeping filters and, where it still exists, the current row.
    // A read in the background still running stops: every row is read now.
    void refresh();
    bool isActive() const
    {
        openIfPending();
        return m_state != State::Inactive;
    }
    State state() const
    {
        openIfPending();
        return m_state;
    }
    bool canModify() const;

    // ---- reading in the background ------------------------------------------
    // A view that reads in the background (set so before it opens) opens with
    // its first rows at once and reads the rest on a thread of its own, through
    // a read-only connection of its own; the rows join it on this thread in
    // batches, in table order, between the window's events. Until they are all
    // in it shows, filters and searches the rows it holds, and each batch is
    // filtered and searched as it joins, so a search typed meanwhile ends with
    // its answer over every row. Whatever needs every row (an operation over
    // the table, a new row) calls fetchAll() first.
    void setReadsInBackground(bool on) { m_readsInBackground = on; }
    bool readsInBackground() const { return m_readsInBackground; }
    // open(), in the background where the view reads so.
    void openInBackground();
    // A grid showing the view came on screen: a view waiting to be read on
    // demand is read, in the background where it reads so.
    void openIfPendingOnScreen();
    // Rows are still being read (reads nothing).
    bool loading() const { return m_table->loading(); }
    // The stored rows once every row is in (as many as known so far while the
    // reader has not counted them yet).
    int rowsExpected() const;
    // Waits until every row is in, joining each batch as it comes. progress
    // (if given) is told the rows in and in all before each wait; when it
    // returns false the wait ends early and this returns false. True when the
    // view holds every row; false also when the read failed (the view is then
    // closed, the failure reported through the error hook).
    bool fetchAll(const std::function<bool(int done, int total)> &progress = {});
    // How many rows the first read of a view that reads in the background takes.
    static constexpr int kFirstRows = 512;

    // ---- columns ------------------------------------------------------------
    // A view opened on demand has its columns before its rows: these do not read it.
    int columnCount() const { return m_table->columnCount(); }
    const DatasetColumn &column(int c) const { return m_table->column(c); }
    // Index of a column by name without regard to case; -1 when missing.
    int columnIndex(const QString &name) const { return m_table->columnIndex(name); }
    void setColumnTitle(int c, const QString &title);
    void setColumnVisible(int c, bool visible);

    // ---- shown rows and the cursor ------------------------------------------
    int recordCount() const
    {
        openIfPending();
        return int(m_shown.size());
    }
    int recNo() const  // -1 when no row is shown
    {
        openIfPending();
        return m_cur;
    }
    bool bof() const
    {
        openIfPending();
        return m_bof;
    }
    bool eof() const
    {
        openIfPending();
        return m_eof;
    }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);  // clamps into range
    Bookmark bookmark() const;  // of the current row; -1 when none
    Bookmark bookmarkAt(int row) const;  // of a shown row; -1 out of range
    bool gotoBookmark(Bookmark b);  // false when the row is not shown (or gone)
    bool bookmarkValid(Bookmark b) const;

    // ---- values -------------------------------------------------------------
    // The current row (the edit buffer while editing).
    QVariant value(int c) const;
    QVariant value(const QString &name) const;  // throws AppError for an unknown column
    QString text(int c) const;  // display text ("" for NULL)
    // Any shown row, as stored (not the edit buffer).
    QVariant valueAt(int row, int c) const;
    QString textAt(int row, int c) const;
    // The same text without a string per cell, for loops over every cell: it
    // stays valid until the next call with the same scratch.
    QStringView textViewAt(int row, int c, QString &scratch) const;
    bool isNullAt(int row, int c) const;

    // ---- editing ------------------------------------------------------------
    void edit();  // browse → edit on the current row
    void append();  // → insert: an empty row after the last shown row
    // Sets a field of the edit buffer; enters edit mode from browse. Converts
    // text to the field type; throws AppError for a value the field cannot hold.
    void setValue(int c, const QVariant &v);
    void setValue(const QString &name, const QVariant &v);
    // Writes the row (database: one UPDATE/INSERT, at once). On an engine error
    // throws AppError with the engine's text and stays in edit/insert state.
    void post();
    void cancel();
    void checkBrowseMode();  // posts a pending edit
    // Deletes the current row (database: DELETE at once).
    void deleteRow();
    // An in-memory view only: puts a whole row after the last row, shown and
    // current, as append(), setValue() for each cell and post() would, without
    // the edit buffer (fills of thousands of rows). The cells were converted
    // when they were given to the row, so nothing is refused here.
    void appendRow(const DatasetRow &row);
    // Whether the edit buffer differs from the stored row.
    bool modified() const
    {
        openIfPending();
        return m_modified;
    }

    // ---- filters ------------------------------------------------------------
    // Stores the text; parses it now when filtering is on (throws AppError on a bad expression).
    void setFilter(const QString &expression);
    QString filter() const
    {
        openIfPending();
        return m_filterText;
    }
    void setFiltered(bool on);  // throws AppError on a bad expression
    bool filtered() const
    {
        openIfPending();
        return m_filtered;
    }
    // Set the expression and switch filtering on; clearFilter: off and empty.
    void applyFilter(const QString &expression);
    void clearFilter();
    // The grid's search text: a row is shown when any visible column's text contains
    // it, without regard to case. Empty: no search filter.
    void setSearchText(const QString &text);
    QString searchText() const
    {
        openIfPending();
        return m_search;
    }

    // ---- controls -----------------------------------------------------------
    // While disabled (nesting counts), no change signals are sent; enabling sends one reset.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- shown rows and stored rows -----------------------------------------------
    // Operations over the table take stored rows (the table's physical rows):
    // the view says which of them it shows.
    // The stored row of a shown row.
    int physicalRow(int row) const
    {
        openIfPending();
        return m_shown[row];
    }
    // The stored rows (the table's physical rows) of these shown rows, in
    // their order: what an operation over the table is given.
    std::vector<int> storedRows(const QList<int> &shownRows) const;
    // The stored rows of every shown row, in their order.
    std::vector<int> shownStoredRows() const
    {
        openIfPending();
        return m_shown;
    }
    QVariant storedValue(int physical, int c) const;
    // Puts a value into the stored row without writing it anywhere (the caller
    // has written it to the database itself). Does not re-filter.
    void setStoredValue(int physical, int c, const QVariant &v);
    // Re-applies both filters to all rows (after bulk changes), keeping the current row when shown.
    void refilter();
    // Changes kept for undo belong to the table (TableStore::setChangeSink):
    // every change of its stored rows, made through this view (a posted edit
    // or insert, a deleted row, a whole appended row, a stored value put in
    // place) or by an operation on the table, is described by a TableChange
    // and handed to the table's sink.

signals:
    void activeChanged(bool active);
    void rowsReset();  // shown rows changed wholesale (open, filter, refresh, delete)
    void rowChanged(int row);  // values of one shown row changed
    void rowInserted(int row);
    // Shown rows first..last were added after the last shown row (rows read in the background).
    void rowsAppended(int first, int last);
    // A read in the background started or ended (also when it stopped unfinished).
    void loadingChanged(bool loading);
    void currentChanged(int row);
    void stateChanged(Dataset::State state);
    void columnsChanged();  // titles or visibility
    // The stored rows changed: a posted change, a new, appended or deleted row,
    // a stored value put in place. Sent even while controls are disabled: it
    // tells an owner that its document changed, not a grid what to repaint.
    void stored();

private:
    class RowView;
    struct Search;

    TableChange *describe(std::unique_ptr<TableChange> &own, const QString &text)
    {
        return m_table->describe(own, text);
    }
    void handOver(std::unique_ptr<TableChange> own);
    QVector<QVariant> storedRow(int physical) const { return m_table->row(physical); }

    // What the table tells its view.
    void rowsJoined(int first, int last) override;
    void readingEnded(const QString &error) override;
    void written(const TableStore::Written &what) override;
    QString pendingEditOf() const override;
    void sourceClosing() override;
    // Follows rows the table took out and put in: the shown rows keep their
    // rows, a row put back is shown whatever the filters (as a posted row is).
    void followMovedRows(const TableStore::Written &what);

    void openPendingNow() const;
    void openWith(bool inBackground);
    // Reads the first rows; the rowid the reader reads the rest up to, 0 when they were all.
    qint64 readFirstRows();
    void startReading(qint64 after);
    void stopReading();
    void clearData();
    void restoreCurrent(std::optional<qint64> rowId, int oldCur);
    // narrowFrom: the rows shown now are known to hold every row the new
    // search text can match (it extends the text they were found with).
    void rebuildShown(bool keepCurrent, bool narrow = false);
    bool rowMatches(int physical, RowView &view, const Search *search) const;
    bool searchMatches(int physical, const Search &search) const;
    void setCurrent(int row);
    void setState(State s);
    std::unique_ptr<FilterExpression> parseFilter(const QString &text) const;
    void recompileAfterLoad();
    QVariant cell(int physical, int c) const { return m_table->value(physical, c); }
    void putCell(int physical, int c, const QVariant &v);
    int appendPhysical();
    void removePhysical(int physical);
    int shownIndexOf(int physical) const;
    void requireActive() const;
    void requireModifiable() const;
    void requireColumn(int c) const;
    void postEdit();
    void postInsert();

    // Change signals go through these: while controls are disabled they only
    // note that something changed.
    bool quiet();
    void notifyReset();
    void notifyRowChanged(int row);
    void notifyRowInserted(int row);
    void notifyRowsAppended(int first, int last);
    void notifyCurrent();
    void notifyState();
    void notifyActive();
    void notifyColumns();

    std::unique_ptr<TableStore> m_table;
    bool m_openPending = false;
    std::vector<int> m_shown;  // physical rows that pass the filters, ascending
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;
    State m_state = State::Inactive;
    QVector<QVariant> m_buffer;  // edit/insert buffer
    std::vector<bool> m_bufferTouched;
    bool m_modified = false;
    int m_insertPhysical = -1;
    int m_beforeInsertCur = -1;
    QString m_filterText;
    bool m_filtered = false;
    std::unique_ptr<FilterExpression> m_filterExpr;
    QString m_search;
    // Whether the shown rows are still exactly those the filters and search
    // text found: no stored cell, row or visible column changed since. While
    // so, a search text that extends the last one only looks at them.
    bool m_shownCurrent = false;
    int m_disableCount = 0;
    bool m_pendingReset = false;
    bool m_pendingColumns = false;
    bool m_activeAtDisable = false;
    State m_stateAtDisable = State::Inactive;
    bool m_readsInBackground = false;
};
