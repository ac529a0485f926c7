#pragma once
// TableStore: the stored rows of one source, a game table (or any select) of
// the database or a table held in memory (the suit list), and nothing of how
// a window shows them.
//
// It holds the source, the columns, the rows in typed per-column storage
// (ColumnStore) with their rowid and a bookmark each, reads them (all at once,
// or the first rows now and the rest on a thread of its own), and writes them:
// a view posts its edit buffer through the statement writer, and a bulk
// operation changes many rows through one Write, which puts its changes into
// the stored rows only once its transaction has committed.
//
// Row numbers here are physical: places among the stored rows, in rowid order
// as they are read. A view (Dataset) decides which of them it shows; the views
// of a table listen to it (Listener) and follow its changes.
//
// The table is what changes, so it keeps the changes for undo: each change of
// its rows (a Write, a view's posted edit, a change undone or done again) is
// described by a TableChange (tablechange.h) and handed to its change sink; a
// ChangeGroup gathers an operation's changes into one.
#include "fieldtype.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class BackgroundRead;
class ColumnStore;
class DatasetRow;
class GameDatabase;
class SqlStatement;
class StatementWriter;
struct SqlValue;
class TableChange;
class Transaction;

struct DatasetColumn {
    QString name;
    QString declaredType;
    FieldType type = FieldType::Text;
    QString title;  // display label; empty shows the name
    bool visible = true;  // hidden columns stay in the data, the grids do not show them
    QString displayLabel() const { return title.isEmpty() ? name : title; }
};

class TableStore : public QObject {
    Q_OBJECT
public:
    using Bookmark = qint64;  // stable for a row while the table stays open

    // What changed the stored rows, as the views hear it: each changed cell
    // with its value before (kept only when the table keeps changes) and
    // after; and, for a change undone or done again, the rows that went and
    // came. Cells name their rows where they are after the whole change.
    struct Written {
        struct Cell {
            qint64 rowId = 0;
            int physical = 0;
            int column = 0;
            QVariant before, after;
        };
        QString text;  // what the operation is called ("排序")
        std::vector<Cell> cells;
        std::vector<int> removed;  // physical rows before the change, ascending
        std::vector<int> inserted;  // physical rows after the change, ascending
        // Every row was read again, or whole rows came or went: no place
        // before the change means anything after it; the bookmarks the rows
        // had then (by their place then) still do.
        bool reread = false;
        std::vector<Bookmark> bookmarksBefore;
        // A change undone or done again: a view keeps showing the rows it showed.
        bool restores = false;
        bool movesRows() const { return reread || !removed.empty() || !inserted.empty(); }
        bool isEmpty() const { return cells.empty() && !movesRows(); }
    };

    // A view of the table: it hears what changes the rows behind its back.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Rows first..last (physical) were read in the background and added at the end.
        virtual void rowsJoined(int first, int last) = 0;
        // The read in the background ended by itself; error: it failed.
        virtual void readingEnded(const QString &error) = 0;
        // A Write (or a change undone or done again) put its changes into the stored rows.
        virtual void written(const Written &what) = 0;
        // It holds an edit not posted yet (its name then, to say so; empty otherwise).
        virtual QString pendingEditOf() const = 0;
        // The database connection is closing: statements and half-read rows must go.
        virtual void sourceClosing() = 0;
    };

    explicit TableStore(QObject *parent = nullptr);
    ~TableStore() override;
    void addListener(Listener *listener);
    void removeListener(Listener *listener);

    // ---- source -------------------------------------------------------------
    void setTable(GameDatabase *db, const QString &table);
    // A whole table when the select is "select * from <table>", read-only otherwise.
    void setQuery(GameDatabase *db, const QString &selectSql);
    void setMemoryColumns(const QVector<DatasetColumn> &columns);
    QString tableName() const { return m_table; }
    QString sql() const { return m_sql; }
    GameDatabase *database() const { return m_db; }
    bool isMemory() const { return m_db == nullptr; }
    // A whole table (or memory): rows can be written back.
    bool writable() const { return m_writable; }
    // Rows carry the table's rowid (a whole table of the database).
    bool byRowId() const { return !m_table.isEmpty(); }

    // ---- reading ------------------------------------------------------------
    // Reads every row (limit > 0: only the first rows in rowid order). Throws
    // AppError, and then everything stays as it was. Titles and visibility of
    // columns that stay are kept, and so are the bookmarks of rows that stay.
    // Returns whether the columns are the same as before.
    bool read(int limit = 0);
    // The columns of the statement without its rows (throws AppError as read would).
    void readColumns();
    // Memory: no rows, the columns as set.
    void startEmpty();
    // No rows; a database source also forgets its columns.
    void clear();
    // Reads the rest after the rows held, up to rowid upTo, in the background.
    void startReading(qint64 upTo);
    void stopReading();
    bool loading() const { return m_reader != nullptr; }
    // Joins the batches the reader has ready (rowsJoined); ends a finished
    // read (readingEnded).
    void takeBackgroundRows();
    void waitForBatch();
    int rowsExpected() const;
    // Statements prepared on the connection go (it closes, or the columns changed).
    void dropStatements();

    // ---- columns ------------------------------------------------------------
    int columnCount() const { return int(m_columns.size()); }
    const DatasetColumn &column(int c) const { return m_columns[c]; }
    const QVector<DatasetColumn> &columns() const { return m_columns; }
    int columnIndex(const QString &name) const;  // without regard to case; -1 when missing
    void setColumnTitle(int c, const QString &title) { m_columns[c].title = title; }
    void setColumnVisible(int c, bool visible) { m_columns[c].visible = visible; }
    // Converts v to what the column stores; throws AppError when it cannot hold it.
    static QVariant coerce(const DatasetColumn &col, const QVariant &v);

    // ---- rows (physical) ----------------------------------------------------
    int rowCount() const { return int(m_rowIds.size()); }
    qint64 rowId(int physical) const { return m_rowIds[size_t(physical)]; }
    Bookmark bookmark(int physical) const { return m_bookmarks[size_t(physical)]; }
    int physicalOfBookmark(Bookmark b) const;  // -1 when none
    // -1 when none; by halves while the rows are in rowid order, as they are read.
    int physicalOfRowId(qint64 rowId) const;
    const ColumnStore &cells(int c) const { return *m_store[size_t(c)]; }
    QVariant value(int physical, int c) const;
    QVector<QVariant> row(int physical) const;

    // ---- changing rows in place (a view's own edits; nothing is written) ------
    void put(int physical, int c, const QVariant &v);
    // A new row at the end with every cell NULL and rowid -1 (a row being typed).
    int appendEmpty();
    void setRowId(int physical, qint64 rowId) { m_rowIds[size_t(physical)] = rowId; }
    // The next rowid of a table in memory.
    qint64 nextMemoryRowId() { return m_memoryRowCounter++; }
    // Puts a row where its rowid keeps the rows in rowid order; returns its place.
    int insert(qint64 rowId, const QVector<QVariant> &values);
    void remove(int physical);
    // A whole row appended cell by cell: each column once, then appendedRow().
    ColumnStore &appendTo(int c) { return *m_store[size_t(c)]; }
    int appendedRow(qint64 rowId);
    // A whole row of a table in memory put after the last (with the next
    // rowid), as appendTo() and appendedRow() put it: nothing is described and
    // no view is told. Returns its place.
    int appendRow(const DatasetRow &row);

    // Rows were read (or started empty) and not cleared since: what changes
    // follow. A table not read yet reads them as the changes left them.
    bool holdsRows() const { return m_holdsRows; }
    // The name of a view that holds an edit not posted yet; empty when none does.
    QString pendingEdit() const;

    // ---- changes kept for undo ------------------------------------------------
    using ChangeSink = std::function<void(std::unique_ptr<TableChange>)>;
    // Without a sink nothing is described.
    void setChangeSink(ChangeSink sink) { m_changeSink = std::move(sink); }
    bool keepsChanges() const { return m_collecting || m_changeSink; }
    // The change that describes what the caller is about to store: the group's
    // when one collects, else a new one in `own` (nullptr when none is kept).
    TableChange *describe(std::unique_ptr<TableChange> &own, const QString &text);
    // Seals `own` and hands it to the sink (nothing when it is empty).
    void handOver(std::unique_ptr<TableChange> own);
    // Hands over a change the caller made itself (rows written past the table's
    // Write): to the collecting group, else to the sink.
    void recordChange(std::unique_ptr<TableChange> change);

    // Puts rows the database holds already (a change undone or done again, a
    // row the caller inserted or deleted) into the stored rows, with nothing written
    // anywhere and nothing described: the rows removed (by rowid), the cells
    // set, the whole rows inserted; then tells the views once, and they keep
    // showing their rows and show the rows put in. A row not held is passed
    // over. `reread`: the database already holds the result and
    // the rows are read again instead of moved one by one. Throws AppError
    // (a failed re-read; the rows stay as they were then).
    struct Restored {
        QString text;
        std::vector<qint64> removed;
        struct Cell {
            qint64 rowId;
            int column;
            QVariant value;
        };
        std::vector<Cell> cells;
        std::vector<std::pair<qint64, QVector<QVariant>>> inserted;
        bool reread = false;
    };
    void restore(const Restored &what);

    // ---- writing to the database ---------------------------------------------
    StatementWriter &writer();
    // The row as stored now, read back from the table; empty when gone.
    QVector<QVariant> readBack(qint64 rowId);

    // One bulk change of the stored rows. While it lives, the operation writes
    // the database in the transaction it holds (database(), update(), insert(),
    // removeAll()) and names each change of the stored rows; commit() ends the
    // transaction and only then puts the changes into the rows and tells the
    // views, once. Without commit() (an error, a refusal) the transaction rolls
    // back and the rows stay exactly as they were. A table in memory has no
    // transaction: commit() puts the changes in (cells only).
    class Write {
    public:
        Write(TableStore &table, const QString &text);
        ~Write();
        Write(const Write &) = delete;
        Write &operator=(const Write &) = delete;

        TableStore &table() const { return m_table; }
        // The changes so far are kept in one place per cell: the last value wins.
        // A cell the caller has written to the database itself.
        void set(int physical, int c, const QVariant &v);
        // A cell written here, by rowid, in the transaction.
        void update(int physical, int c, const QVariant &v);
        void reserve(size_t cells);
        // Whole rows (a table of the database). removeAll(), before any
        // insert(), deletes every row of the table, keeping what they held
        // for undo. insert() adds a row holding values[c] for each listed
        // column c (ascending; values has one entry per column of the table,
        // the columns not listed take the table's defaults) and returns its
        // rowid; throws AppError with the engine's text, and the rows before
        // it stay in the transaction.
        void removeAll();
        qint64 insert(const std::vector<int> &columns, const std::vector<SqlValue> &values);
        // What the write has done to whole rows so far, as the table would hold
        // them: the rows deleted, the rows inserted (read back in the transaction).
        void describeRows(TableChange &change);
        // Ends the transaction (throws AppError when the commit fails; nothing
        // is put in then) and puts the changes into the rows: cells first, then
        // the rows deleted and inserted, as read back just before the commit.
        void commit();

    private:
        friend class TableStore;
        struct Cell {
            int physical;
            int column;
            QVariant value;
        };
        TableStore &m_table;
        QString m_text;
        std::unique_ptr<Transaction> m_tx;
        std::vector<Cell> m_cells;
        std::vector<std::unique_ptr<SqlStatement>> m_updates;  // per column, prepared on first use
        bool m_done = false;
        // Whole rows, each column as the table stores it (cells by place).
        struct Rows {
            std::vector<qint64> rowIds;
            std::vector<std::unique_ptr<ColumnStore>> cells;  // one per column
        };
        void readBackInserted();
        bool m_removedAll = false;
        std::unique_ptr<Rows> m_removed;
        std::vector<qint64> m_insertedIds;
        std::unique_ptr<Rows> m_inserted;  // read back; null until then
    };

private:
    friend class ChangeGroup;
    void setSource(GameDatabase *db, const QString &table, const QString &sql,
                   const QString &selectSql, bool writable);
    void apply(Write &write);
    void applyRows(Write &write, Written &what);
    void tellWritten(const Written &what);
    struct Loaded;
    Loaded load(int limit);
    void adopt(Loaded &loaded, const std::vector<Bookmark> &bookmarks);

    QString m_table;
    QString m_sql;
    QString m_selectSql;  // what read() runs (with the rowid for a table)
    GameDatabase *m_db = nullptr;
    QMetaObject::Connection m_dbClosing;
    bool m_writable = false;
    bool m_holdsRows = false;
    ChangeSink m_changeSink;
    TableChange *m_collecting = nullptr;  // a ChangeGroup's change while it runs
    QVector<DatasetColumn> m_columns;
    std::vector<std::unique_ptr<ColumnStore>> m_store;
    std::vector<qint64> m_rowIds;  // database rowid (or a counter in memory)
    std::vector<Bookmark> m_bookmarks;  // per physical row
    Bookmark m_nextBookmark = 1;
    qint64 m_memoryRowCounter = 1;
    std::unique_ptr<StatementWriter> m_writer;  // the posts and deletes (database only)
    std::unique_ptr<SqlStatement> m_readRow;  // reads an inserted row back
    std::unique_ptr<BackgroundRead> m_reader;  // while rows are read in the background
    qint64 m_rowsFromReader = 0;  // rows it has delivered so far
    bool m_reservedForReader = false;
    std::vector<Listener *> m_listeners;
};
