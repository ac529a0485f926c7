/*
 * Keeps one prepared statement per shape and column list in a map. On a miss, it builds the SQL
 * from quoted column names and prepares it. The header's insert and update templates fetch a
 * statement through statementFor, bind values, then call run. run steps the statement to its end
 * and resets it, whether or not the step throws.
 */
#include "statementwriter.h"

#include "errors.h"
#include "sqlquote.h"

namespace {
// Enough for every shape a table sees in practice (a renumbering writes two, an
// import one); a run of ever new shapes starts over instead of growing.
constexpr size_t kMaxStatements = 32;
}  // namespace

// Each kind goes to its own bind call, so a value keeps its storage class: empty text is bound as
// text, never as NULL.
void bindValue(SqlStatement &st, int i, const SqlValue &v)
{
    switch (v.kind) {
    case SqlValue::Kind::Null: st.bindNull(i); return;
    case SqlValue::Kind::Integer: st.bindInt64(i, v.integer); return;
    case SqlValue::Kind::Real: st.bindDouble(i, v.real); return;
    case SqlValue::Kind::Text: st.bindText(i, v.text); return;
    case SqlValue::Kind::Blob: st.bindBlob(i, v.blob); return;
    }
}

StatementWriter::StatementWriter(GameDatabase &db, const QString &table,
                                 const QStringList &columnNames)
    : m_db(db), m_table(table), m_columns(columnNames)
{
}

StatementWriter::~StatementWriter() = default;

void StatementWriter::clear()
{
    m_statements.clear();
}

QString StatementWriter::build(Shape shape, const std::vector<int> &columns) const
{
    // Every index is checked before any SQL is built, so an index outside the column list throws
    // AppError instead of reading past m_columns.
    for (int c : columns)
        if (c < 0 || c >= m_columns.size())
            throw AppError(QStringLiteral("数据表“%1”没有第 %2 列").arg(m_table).arg(c));
    const QString table = quoteIdentifier(m_table);
    switch (shape) {
    case Insert: {
        if (columns.empty())
            return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        QStringList names, marks;
        for (int c : columns) {
            names << quoteIdentifier(m_columns[c]);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(u','), marks.join(u','));
    }
    case Update: {
        QStringList sets;
        for (int c : columns)
            sets << quoteIdentifier(m_columns[c]) + QStringLiteral("=?");
        // The rowid placeholder comes after the one per listed column, so update binds it at index
        // columns.size() + 1.
        return QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(table, sets.join(u','));
    }
    case Delete: break;
    }
    return QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table);
}

SqlStatement &StatementWriter::statementFor(Shape shape, const std::vector<int> &columns)
{
    // An UPDATE with an empty SET list is not valid SQL, so it is refused before the cache is
    // searched.
    if (shape == Update && columns.empty())
        throw AppError(QStringLiteral("没有要保存的列"));
    auto key = std::make_pair(shape, columns);
    auto it = m_statements.find(key);
    if (it != m_statements.end()) {
        it->second->reset();
        return *it->second;
    }
    // A full cache is emptied whole rather than losing one entry, so the 33rd distinct shape
    // starts an empty map.
    if (m_statements.size() >= kMaxStatements)
        m_statements.clear();
    auto st = m_db.prepare(build(shape, columns));
    // The reference stays valid after the move, because the map takes the unique_ptr and the
    // statement itself does not move.
    SqlStatement &ref = *st;
    m_statements.emplace(std::move(key), std::move(st));
    return ref;
}

qint64 StatementWriter::run(SqlStatement &st, Shape shape)
{
    try {
        st.execute();
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
    return shape == Insert ? m_db.lastInsertRowId() : qint64(m_db.changes());
}

int StatementWriter::remove(qint64 rowId)
{
    SqlStatement &st = statementFor(Delete, {});
    st.bindInt64(1, rowId);
    return int(run(st, Delete));
}
