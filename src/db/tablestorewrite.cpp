// TableStore: writing rows to the database, the bulk Write, and value conversion.
#include "tablestore.h"

#include "columnstore.h"
#include "errors.h"
#include "gamedatabase.h"
#include "sqlquote.h"
#include "statementwriter.h"
#include "tablechange.h"

#include <algorithm>
#include <cmath>

StatementWriter &TableStore::writer()
{
    if (!m_writer) {
        QStringList names;
        for (const DatasetColumn &col : std::as_const(m_columns))
            names << col.name;
        m_writer = std::make_unique<StatementWriter>(*m_db, m_table, names);
    }
    return *m_writer;
}

void TableStore::dropStatements()
{
    m_writer.reset();
    m_readRow.reset();
}

QVector<QVariant> TableStore::readBack(qint64 rowId)
{
    if (!m_readRow)
        m_readRow = m_db->prepare(
            QStringLiteral("select rowid, * from %1 where rowid=?").arg(quoteIdentifier(m_table)));
    SqlStatement &rd = *m_readRow;
    rd.reset();
    rd.bindInt64(1, rowId);
    QVector<QVariant> values;
    if (rd.step() && rd.columnCount() - 1 == columnCount()) {
        values.resize(columnCount());
        for (int c = 0; c < columnCount(); ++c)
            values[c] = rd.value(c + 1);
    }
    rd.reset();
    return values;
}

// ---- Write -------------------------------------------------------------------

TableStore::Write::Write(TableStore &table, const QString &text) : m_table(table), m_text(text)
{
    if (GameDatabase *db = table.database())
        m_tx = std::make_unique<Transaction>(*db);
}

TableStore::Write::~Write()
{
    // Statements go before the transaction rolls back (or after it committed).
    m_updates.clear();
}

void TableStore::Write::reserve(size_t cells)
{
    m_cells.reserve(cells);
}

void TableStore::Write::set(int physical, int c, const QVariant &v)
{
    m_cells.push_back({physical, c, v});
}

void TableStore::Write::update(int physical, int c, const QVariant &v)
{
    if (GameDatabase *db = m_table.database()) {
        if (m_updates.size() <= size_t(c))
            m_updates.resize(size_t(c) + 1);
        std::unique_ptr<SqlStatement> &st = m_updates[size_t(c)];
        if (!st)
            st = db->prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?")
                                 .arg(quoteIdentifier(m_table.tableName()),
                                      quoteIdentifier(m_table.column(c).name)));
        st->bind(1, v);
        st->bindInt64(2, m_table.rowId(physical));
        st->execute();
        st->reset();
    }
    set(physical, c, v);
}

namespace {

// Every row a statement reads ("rowid, *" of the table), appended column by column.
void appendRows(SqlStatement &st, std::vector<qint64> &rowIds,
                std::vector<std::unique_ptr<ColumnStore>> &cells)
{
    const int n = int(cells.size());
    while (st.step()) {
        rowIds.push_back(st.int64(0));
        for (int c = 0; c < n; ++c)
            cells[size_t(c)]->appendFrom(st, c + 1);
    }
}

}  // namespace

void TableStore::Write::removeAll()
{
    GameDatabase *db = m_table.database();
    if (!db)
        throw AppError(QStringLiteral("内存中的表不能整表删除"));
    // The rows it takes away are rows that were there before the write.
    if (!m_insertedIds.empty())
        throw AppError(QStringLiteral("整表删除须在插入新行之前"));
    if (m_table.columnCount() == 0)
        m_table.readColumns();
    // What the rows held, for undo and for a preview; rows inserted before
    // this are among them and go with them.
    const QString table = quoteIdentifier(m_table.tableName());
    if (!m_removed) {
        m_removed = std::make_unique<Rows>();
        for (const DatasetColumn &col : m_table.columns())
            m_removed->cells.push_back(std::make_unique<ColumnStore>(col.type));
    }
    auto rows = db->prepare(QStringLiteral("SELECT rowid, * FROM %1").arg(table));
    appendRows(*rows, m_removed->rowIds, m_removed->cells);
    rows.reset();
    db->exec(QStringLiteral("DELETE FROM %1").arg(table));
    m_removedAll = true;
}

qint64 TableStore::Write::insert(const std::vector<int> &columns,
                                 const std::vector<SqlValue> &values)
{
    if (!m_table.database())
        throw AppError(QStringLiteral("内存中的表不能这样插入整行"));
    if (m_table.columnCount() == 0)
        m_table.readColumns();
    const qint64 rowId = m_table.writer().insert(columns, values);
    m_insertedIds.push_back(rowId);
    m_inserted.reset();
    return rowId;
}

void TableStore::Write::readBackInserted()
{
    if (m_inserted || m_insertedIds.empty())
        return;
    GameDatabase &db = *m_table.database();
    auto rows = std::make_unique<Rows>();
    for (const DatasetColumn &col : m_table.columns()) {
        rows->cells.push_back(std::make_unique<ColumnStore>(col.type));
        rows->cells.back()->reserve(int(m_insertedIds.size()));
    }
    rows->rowIds.reserve(m_insertedIds.size());
    const QString table = quoteIdentifier(m_table.tableName());
    // New rows take ascending rowids past every row there: one range read
    // then, which holds exactly them when nothing else came between.
    const auto [low, high] = std::minmax_element(m_insertedIds.begin(), m_insertedIds.end());
    const bool ascending = std::is_sorted(m_insertedIds.begin(), m_insertedIds.end());
    if (ascending) {
        auto st = db.prepare(
            QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid BETWEEN ? AND ? ORDER BY rowid")
                .arg(table));
        st->bindInt64(1, *low);
        st->bindInt64(2, *high);
        appendRows(*st, rows->rowIds, rows->cells);
    }
    if (rows->rowIds != m_insertedIds) {
        rows = std::make_unique<Rows>();
        for (const DatasetColumn &col : m_table.columns())
            rows->cells.push_back(std::make_unique<ColumnStore>(col.type));
        auto st = db.prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid = ?").arg(table));
        for (qint64 id : m_insertedIds) {
            st->bindInt64(1, id);
            appendRows(*st, rows->rowIds, rows->cells);
            st->reset();
        }
    }
    m_inserted = std::move(rows);
}

void TableStore::Write::describeRows(TableChange &change)
{
    if (m_removed)
        change.addDeletedRows(m_removed->rowIds, m_removed->cells);
    readBackInserted();
    if (m_inserted)
        change.addInsertedRows(m_inserted->rowIds, m_inserted->cells);
}

void TableStore::Write::commit()
{
    if (m_done)
        return;
    m_updates.clear();
    // Read while the transaction still holds the rows as written.
    if (m_table.holdsRows() || m_table.keepsChanges())
        readBackInserted();
    if (m_tx)
        m_tx->commit();
    m_done = true;
    m_table.apply(*this);
}

void TableStore::apply(Write &write)
{
    const std::vector<Write::Cell> &cells = write.m_cells;
    const bool rows = write.m_removedAll || !write.m_insertedIds.empty();
    if (cells.empty() && !rows)
        return;
    Written what;
    what.text = write.m_text;
    what.cells.reserve(cells.size());
    const bool keepBefore = keepsChanges();
    for (const Write::Cell &cell : cells) {
        ColumnStore &store = *m_store[size_t(cell.column)];
        Written::Cell &done = what.cells.emplace_back();
        done.rowId = m_rowIds[size_t(cell.physical)];
        done.physical = cell.physical;
        done.column = cell.column;
        if (keepBefore)
            done.before = store.get(cell.physical);
        done.after = cell.value;
        store.set(cell.physical, cell.value);
    }
    std::unique_ptr<TableChange> own;
    if (TableChange *change = describe(own, what.text)) {
        for (const Written::Cell &c : what.cells)
            change->addCell(c.rowId, c.column, c.before, c.after);
        if (rows)
            write.describeRows(*change);
    }
    if (rows)
        applyRows(write, what);
    handOver(std::move(own));
    tellWritten(what);
}

void TableStore::applyRows(Write &write, Written &what)
{
    // A table not read yet reads the rows as the write left them.
    if (!m_holdsRows)
        return;
    what.reread = true;
    what.bookmarksBefore = m_bookmarks;
    if (loading()) {
        // Rows still to come from the background would arrive twice or out of
        // order: the table reads itself again (keeping its bookmarks) instead.
        read();
        stopReading();
        const std::vector<Listener *> listeners = m_listeners;
        for (Listener *l : listeners)
            l->readingEnded(QString());
        return;
    }
    if (write.m_removedAll) {
        for (size_t c = 0; c < m_store.size(); ++c)
            m_store[c] = std::make_unique<ColumnStore>(m_columns[int(c)].type);
        m_rowIds.clear();
        m_bookmarks.clear();
    }
    const Write::Rows *added = write.m_inserted.get();
    if (!added || added->rowIds.empty())
        return;
    if (m_rowIds.empty() || added->rowIds.front() > m_rowIds.back()) {
        // The usual case, rows past the last one: whole columns joined at once.
        for (size_t c = 0; c < m_store.size(); ++c)
            m_store[c]->appendStore(*added->cells[c]);
        m_rowIds.insert(m_rowIds.end(), added->rowIds.begin(), added->rowIds.end());
        for (size_t i = 0; i < added->rowIds.size(); ++i)
            m_bookmarks.push_back(m_nextBookmark++);
        return;
    }
    for (size_t i = 0; i < added->rowIds.size(); ++i) {
        QVector<QVariant> values(columnCount());
        for (int c = 0; c < columnCount(); ++c)
            values[c] = added->cells[size_t(c)]->get(int(i));
        insert(added->rowIds[i], values);
    }
}

// ---- conversion --------------------------------------------------------------

namespace {

bool isReal(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A value given for a number column, read as a whole number or a real one.
struct Number {
    bool integral = false;
    qint64 i = 0;
    double d = 0;
};

AppError refusal(const DatasetColumn &col, const QVariant &v, const QString &why)
{
    // The shown text only for the message: a fill stores many numbers, each
    // would otherwise pay for a string it never needs.
    return AppError(
        QStringLiteral("字段“%1”不能保存“%2”：%3").arg(col.name, datasetDisplayText(v), why));
}

AppError outOfRange(const DatasetColumn &col, const QVariant &v)
{
    return refusal(
        col, v,
        QStringLiteral("超出范围 %1 到 %2").arg(fieldMin(col.type)).arg(fieldMax(col.type)));
}

// False for an empty text (which clears the cell); throws for what is no number.
bool readNumber(const DatasetColumn &col, const QVariant &v, Number &n)
{
    if (isIntegralVariant(v)) {
        n.integral = true;
        n.i = v.toLongLong();
    } else if (v.typeId() == QMetaType::ULongLong) {
        throw outOfRange(col, v);
    } else if (isReal(v)) {
        n.d = v.toDouble();
    } else {
        // Text typed into the grid or read from a file: an empty text clears the cell.
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return false;
        bool ok = false;
        n.i = s.toLongLong(&ok, 10);
        if (ok) {
            n.integral = true;
        } else {
            n.d = s.toDouble(&ok);  // C locale: "1.5", never "1,5"
            if (!ok)
                throw refusal(col, v, QStringLiteral("不是数字"));
        }
    }
    if (!n.integral && !std::isfinite(n.d))
        throw refusal(col, v, QStringLiteral("不是数字"));
    return true;
}

}  // namespace

QVariant TableStore::coerce(const DatasetColumn &col, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (col.type == FieldType::Text) {
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
            return v;
        return QVariant(datasetDisplayText(v));
    }
    Number n;
    if (!readNumber(col, v, n))
        return QVariant();
    if (col.type == FieldType::Float)
        return QVariant(n.integral ? double(n.i) : n.d);
    if (!n.integral) {
        if (n.d != std::floor(n.d))
            throw refusal(col, v, QStringLiteral("不是整数"));
        if (n.d < -9.2233720368547758e18 || n.d >= 9.2233720368547758e18)
            throw outOfRange(col, v);
        n.i = qint64(n.d);
    }
    if (n.i < fieldMin(col.type) || n.i > fieldMax(col.type))
        throw outOfRange(col, v);
    return QVariant(n.i);
}
