// TableStore: writing rows to the database, the bulk Write, and value conversion.
#include "tablestore.h"

#include "columnstore.h"
#include "errors.h"
#include "gamedatabase.h"
#include "sqlquote.h"
#include "statementwriter.h"
#include "tablechange.h"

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

void TableStore::Write::commit()
{
    if (m_done)
        return;
    m_updates.clear();
    if (m_tx)
        m_tx->commit();
    m_done = true;
    m_table.apply(m_cells, m_text);
}

void TableStore::apply(const std::vector<Write::Cell> &cells, const QString &text)
{
    if (cells.empty())
        return;
    Written what;
    what.text = text;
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
    if (TableChange *change = describe(own, text))
        for (const Written::Cell &c : what.cells)
            change->addCell(c.rowId, c.column, c.before, c.after);
    handOver(std::move(own));
    tellWritten(what);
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
