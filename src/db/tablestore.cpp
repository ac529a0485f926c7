// TableStore: the source, reading the rows (at once or in the background) and the rows.
#include "tablestore.h"

#include "backgroundread.h"
#include "columnstore.h"
#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "sqlquote.h"
#include "statementwriter.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <algorithm>
#include <unordered_map>

// What load() builds, kept apart from the members so that a read that throws leaves the table as
// it was; adopt() moves it in.
struct TableStore::Loaded {
    QVector<DatasetColumn> columns;
    std::vector<std::unique_ptr<ColumnStore>> store;
    std::vector<qint64> rowIds;
};

TableStore::TableStore(QObject *parent) : QObject(parent)
{
}

TableStore::~TableStore()
{
    m_reader.reset();  // its thread ends before the rows go
    dropStatements();
}

void TableStore::addListener(Listener *listener)
{
    // No check for duplicates: a listener added twice hears each event twice, and removeListener()
    // takes out every copy.
    m_listeners.push_back(listener);
}

void TableStore::removeListener(Listener *listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
}

QString TableStore::pendingEdit() const
{
    // The first listener, in the order they were added, that names a pending edit wins.
    for (const Listener *l : m_listeners)
        if (QString name = l->pendingEditOf(); !name.isEmpty())
            return name;
    return QString();
}

// ---- source ------------------------------------------------------------------

void TableStore::setSource(GameDatabase *db, const QString &table, const QString &sql,
                           const QString &selectSql, bool writable)
{
    // Drops the closing signal of the previous database so it no longer reaches this table;
    // holdsRows() turns false until a read or startEmpty().
    disconnect(m_dbClosing);
    m_db = db;
    m_table = table;
    m_sql = sql;
    m_selectSql = selectSql;
    m_writable = writable;
    m_holdsRows = false;
    if (db)
        m_dbClosing = connect(db, &GameDatabase::aboutToClose, this, [this] {
            // A copy so that a listener may leave while it hears it.
            const std::vector<Listener *> listeners = m_listeners;
            for (Listener *l : listeners)
                l->sourceClosing();
            dropStatements();
        });
}

void TableStore::setTable(GameDatabase *db, const QString &table)
{
    // The select names the rowid first, so load() can take result column 0 as the rowid and the
    // table's columns from 1 on.
    setSource(db, table, QStringLiteral("select * from ") + table,
              QStringLiteral("select rowid, * from ") + quoteIdentifier(table), true);
}

void TableStore::setQuery(GameDatabase *db, const QString &selectSql)
{
    // Matches only a bare select of every column from one name, optionally in double quotes (the
    // same quote at both ends) and with a trailing semicolon; a where clause or anything else
    // makes it a read-only query.
    static const QRegularExpression wholeTable(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+("?)([A-Za-z_][A-Za-z0-9_]*)\1\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = wholeTable.match(selectSql);
    if (m.hasMatch()) {
        setTable(db, m.captured(2));
        // The table's own select is what runs, but sql() keeps the caller's text.
        m_sql = selectSql;
        return;
    }
    setSource(db, QString(), selectSql, selectSql, false);
}

void TableStore::setMemoryColumns(const QVector<DatasetColumn> &columns)
{
    // No database and no table name: a writable memory source whose rows carry no rowid column.
    setSource(nullptr, QString(), QString(), QString(), true);
    m_columns = columns;
    // A column left as Text but with a declared type takes the type that declaration maps to.
    for (DatasetColumn &col : m_columns)
        if (col.type == FieldType::Text && !col.declaredType.isEmpty())
            col.type = fieldTypeFromDeclared(col.declaredType);
}

// ---- reading -----------------------------------------------------------------

TableStore::Loaded TableStore::load(int limit)
{
    if (!m_db || !m_db->isOpen())
        throw AppError(QStringLiteral("数据库未打开"));
    const bool withRowId = byRowId();
    // The row count first, so that every column takes its memory once instead
    // of growing (and copying) all the way up.
    qint64 expected = limit;
    // Only a whole table read without a limit counts its rows; with a limit the limit is the
    // guess, and a query with limit 0 reserves nothing.
    if (withRowId && limit <= 0)
        expected = m_db->scalar(QStringLiteral("select count(*) from ") + quoteIdentifier(m_table))
                       .toLongLong();
    // With a limit, the first limit rows in rowid order.
    SqlStatement st(m_db->handle(), limit > 0
                                        ? m_selectSql + QStringLiteral(" order by rowid limit ") +
                                              QString::number(limit)
                                        : m_selectSql);
    const int first = withRowId ? 1 : 0;
    const int n = st.columnCount() - first;
    // The first row is fetched before the columns are built so that its values can type the
    // columns that have no declared type; with no rows such a column stays Text.
    bool hasRow = st.step();

    Loaded l;
    l.columns.resize(n);
    for (int c = 0; c < n; ++c) {
        DatasetColumn &col = l.columns[c];
        col.name = st.columnName(c + first);
        col.declaredType = st.columnDeclType(c + first);
        if (!col.declaredType.isEmpty()) {
            col.type = fieldTypeFromDeclared(col.declaredType);
        } else if (hasRow) {
            // An expression column has no declared type: its first value decides.
            const int kind = st.columnKind(c + first);
            col.type = kind == SqlStatement::Integer ? FieldType::Int64
                       : kind == SqlStatement::Float ? FieldType::Float
                                                     : FieldType::Text;
        }
        l.store.push_back(std::make_unique<ColumnStore>(col.type));
        l.store.back()->reserve(int(expected));
    }
    l.rowIds.reserve(size_t(expected));
    while (hasRow) {
        // A query has no rowid: each row takes the next value of the memory counter, so a query
        // read again gets new ids.
        l.rowIds.push_back(withRowId ? st.int64(0) : m_memoryRowCounter++);
        for (int c = 0; c < n; ++c)
            l.store[size_t(c)]->appendFrom(st, c + first);
        hasRow = st.step();
    }
    return l;
}

void TableStore::adopt(Loaded &loaded, const std::vector<Bookmark> &bookmarks)
{
    m_columns = std::move(loaded.columns);
    m_store = std::move(loaded.store);
    m_rowIds = std::move(loaded.rowIds);
    m_bookmarks = bookmarks;
    m_holdsRows = true;
}

bool TableStore::read(int limit)
{
    Loaded l = load(limit);  // on failure everything stays as it was
    // The columns count as the same only when the number matches and each name, without regard to
    // case, is found at the same place: A,B read again as B,A gives false.
    bool sameColumns = l.columns.size() == m_columns.size();
    for (int c = 0; c < l.columns.size(); ++c) {
        DatasetColumn &col = l.columns[c];
        // m_columns still holds the columns from before this read, so titles and visibility follow
        // a column by name even when it moved.
        const int old = columnIndex(col.name);
        if (old >= 0) {
            col.title = m_columns[old].title;
            col.visible = m_columns[old].visible;
        }
        if (old != c)
            sameColumns = false;
    }
    // A row read again keeps its bookmark, so a grid's place survives a re-read.
    std::unordered_map<qint64, Bookmark> bookmarkOf;
    // Only rows with a real rowid keep their bookmark; every row of a query gets a new one on each
    // read.
    if (byRowId())
        for (size_t p = 0; p < m_rowIds.size(); ++p)
            bookmarkOf.emplace(m_rowIds[p], m_bookmarks[p]);
    std::vector<Bookmark> bookmarks;
    bookmarks.reserve(l.rowIds.size());
    for (qint64 id : l.rowIds) {
        auto it = bookmarkOf.find(id);
        bookmarks.push_back(it != bookmarkOf.end() ? it->second : m_nextBookmark++);
    }
    dropStatements();
    adopt(l, bookmarks);
    return sameColumns;
}

void TableStore::readColumns()
{
    if (!m_db || !m_db->isOpen())
        throw AppError(QStringLiteral("数据库未打开"));
    SqlStatement st(m_db->handle(), m_selectSql);
    const int first = byRowId() ? 1 : 0;
    // resize() keeps the entries already there, so title and visibility stay with the place, not
    // the name; only the name and types are overwritten.
    m_columns.resize(st.columnCount() - first);
    for (int c = 0; c < m_columns.size(); ++c) {
        DatasetColumn &col = m_columns[c];
        col.name = st.columnName(c + first);
        col.declaredType = st.columnDeclType(c + first);
        // Without a row to look at, a column's type comes from its declared type alone, even when
        // that is empty.
        col.type = fieldTypeFromDeclared(col.declaredType);
    }
}

void TableStore::startEmpty()
{
    m_store.clear();
    for (const DatasetColumn &col : std::as_const(m_columns))
        m_store.push_back(std::make_unique<ColumnStore>(col.type));
    m_rowIds.clear();
    m_bookmarks.clear();
    m_holdsRows = true;
}

void TableStore::clear()
{
    m_store.clear();
    m_rowIds.clear();
    m_bookmarks.clear();
    m_holdsRows = false;
    // A memory source keeps its columns, since they were set and not read.
    if (!isMemory())
        m_columns.clear();
    dropStatements();
}

void TableStore::startReading(qint64 upTo)
{
    BackgroundRead::Plan plan;
    plan.file = m_db->fileName();
    plan.table = m_table;
    for (const DatasetColumn &col : std::as_const(m_columns)) {
        plan.columns << col.name;
        plan.types << col.type;
    }
    // Needs at least one row held: the reader goes on after the last rowid held, and it is given
    // the database's file name and busy timeout rather than this connection.
    plan.after = m_rowIds.back();
    plan.upTo = upTo;
    plan.busyTimeoutMs = m_db->busyTimeout();
    m_rowsFromReader = 0;
    m_reservedForReader = false;
    // Called on the reader's thread: only a call posted to this one. The
    // reader ends before this table goes (stopReading, the destructor).
    m_reader = std::make_unique<BackgroundRead>(std::move(plan), [this] {
        QMetaObject::invokeMethod(
            this, [this] { takeBackgroundRows(); }, Qt::QueuedConnection);
    });
}

void TableStore::stopReading()
{
    m_reader.reset();
}

// Rows held plus those the reader still owes: with 1200 held, 200 of them from the reader, and
// 5000 counted by the reader, this gives 1200 + 4800 = 6000; before the reader has counted, it is
// just the rows held.
int TableStore::rowsExpected() const
{
    const int have = rowCount();
    if (!m_reader)
        return have;
    const qint64 counted = m_reader->expected();
    if (counted < 0)
        return have;
    return have + int(std::max<qint64>(0, counted - m_rowsFromReader));
}

void TableStore::waitForBatch()
{
    if (m_reader)
        m_reader->waitForBatch();
}

void TableStore::takeBackgroundRows()
{
    if (!m_reader)
        return;  // a call posted by a reader that has stopped since
    // Each batch holds one store per column in the same order as m_store; its rows are added at
    // the end, each with a new bookmark.
    std::deque<BackgroundRead::Batch> batches = m_reader->take();
    const int first = rowCount();
    for (BackgroundRead::Batch &batch : batches) {
        for (size_t c = 0; c < m_store.size(); ++c)
            m_store[c]->appendStore(*batch.store[c]);
        m_rowIds.insert(m_rowIds.end(), batch.rowIds.begin(), batch.rowIds.end());
        for (size_t i = 0; i < batch.rowIds.size(); ++i)
            m_bookmarks.push_back(m_nextBookmark++);
        m_rowsFromReader += qint64(batch.rowIds.size());
        if (!m_reservedForReader && m_reader->expected() >= 0) {
            // Now that the rows so far show how long the texts run, every
            // column takes its memory once for the whole table.
            m_reservedForReader = true;
            const int total = rowsExpected();
            for (auto &s : m_store)
                s->reserveLike(total);
            m_rowIds.reserve(size_t(total));
            m_bookmarks.reserve(size_t(total));
        }
    }
    const std::vector<Listener *> listeners = m_listeners;
    // One rowsJoined for all the batches taken in this call, over the rows added since first.
    if (rowCount() > first)
        for (Listener *l : listeners)
            l->rowsJoined(first, rowCount() - 1);
    // Checked again, since a listener told of the new rows may have stopped the read.
    if (!m_reader || !m_reader->done())
        return;
    const QString error = m_reader->error();
    // The reader goes before the listeners hear of the end, so loading() is already false for
    // them.
    m_reader.reset();
    for (Listener *l : listeners)
        l->readingEnded(error);
}

// ---- columns and rows ----------------------------------------------------------

int TableStore::columnIndex(const QString &name) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int TableStore::physicalOfBookmark(Bookmark b) const
{
    const auto it = std::find(m_bookmarks.begin(), m_bookmarks.end(), b);
    return it == m_bookmarks.end() ? -1 : int(it - m_bookmarks.begin());
}

int TableStore::physicalOfRowId(qint64 rowId) const
{
    // By halves first; a row out of rowid order can be missed there, so a miss is checked by one
    // pass over every row: with rowids 1,5,3, looking for 3 lands on 5, and the pass finds it at
    // place 2.
    const auto it = std::lower_bound(m_rowIds.begin(), m_rowIds.end(), rowId);
    if (it != m_rowIds.end() && *it == rowId)
        return int(it - m_rowIds.begin());
    // Out of order (a row put back where an earlier one stood): one look at each.
    const auto any = std::find(m_rowIds.begin(), m_rowIds.end(), rowId);
    return any == m_rowIds.end() ? -1 : int(any - m_rowIds.begin());
}

QVariant TableStore::value(int physical, int c) const
{
    return m_store[size_t(c)]->get(physical);
}

QVector<QVariant> TableStore::row(int physical) const
{
    QVector<QVariant> values(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values[c] = value(physical, c);
    return values;
}

void TableStore::put(int physical, int c, const QVariant &v)
{
    m_store[size_t(c)]->set(physical, v);
}

int TableStore::appendEmpty()
{
    for (auto &s : m_store)
        s->appendNull();
    // Rowid -1 marks a row not written yet, until setRowId() gives it one.
    m_rowIds.push_back(-1);
    m_bookmarks.push_back(m_nextBookmark++);
    return rowCount() - 1;
}

int TableStore::insert(qint64 rowId, const QVector<QVariant> &values)
{
    // upper_bound puts the row after any row with an equal rowid: with rowids 2,4,7, rowid 5 lands
    // at place 2. A column past the end of values gets a null QVariant.
    const int p = int(std::upper_bound(m_rowIds.begin(), m_rowIds.end(), rowId) - m_rowIds.begin());
    for (size_t c = 0; c < m_store.size(); ++c) {
        m_store[c]->insertNull(p);
        m_store[c]->set(p, values.value(qsizetype(c)));
    }
    m_rowIds.insert(m_rowIds.begin() + p, rowId);
    m_bookmarks.insert(m_bookmarks.begin() + p, m_nextBookmark++);
    return p;
}

void TableStore::remove(int physical)
{
    // Every column, the rowid and the bookmark lose the same place, so the row's bookmark is gone
    // for good.
    for (auto &s : m_store)
        s->erase(physical);
    m_rowIds.erase(m_rowIds.begin() + physical);
    m_bookmarks.erase(m_bookmarks.begin() + physical);
}

int TableStore::appendedRow(qint64 rowId)
{
    // Only the rowid and bookmark: the caller must already have appended one cell to each column
    // through appendTo(), or the columns and the rowids fall out of step.
    m_rowIds.push_back(rowId);
    m_bookmarks.push_back(m_nextBookmark++);
    return rowCount() - 1;
}

int TableStore::appendRow(const DatasetRow &row)
{
    for (int c = 0; c < columnCount(); ++c) {
        // An Other cell keeps, in integer, the index of its value in m_others.
        const DatasetRow::Cell &cell = row.m_cells[size_t(c)];
        ColumnStore &store = *m_store[size_t(c)];
        switch (cell.kind) {
        case DatasetRow::Cell::Null: store.appendNull(); break;
        case DatasetRow::Cell::Integer: store.appendInteger(cell.integer); break;
        case DatasetRow::Cell::Text: store.appendText(cell.text); break;
        case DatasetRow::Cell::Other: store.appendValue(row.m_others[size_t(cell.integer)]); break;
        }
    }
    return appendedRow(nextMemoryRowId());
}
