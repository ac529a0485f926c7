#pragma once
// StatementWriter: the INSERT, UPDATE and DELETE statements of one table. It
// builds each statement once per set of columns it writes, keeps it prepared
// for the next row of the same shape, and binds every value in its own storage
// class (NULL stays NULL, empty text stays text). A row is located by its rowid.
// The table view's posts and the import's rows both go through it.
#include "gamedatabase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A value to bind, already in the storage class it goes in with.
struct SqlValue {
    enum class Kind : unsigned char { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QString text;
    QByteArray blob;

    static SqlValue null() { return {}; }
    static SqlValue fromInteger(qint64 v)
    {
        SqlValue x;
        x.kind = Kind::Integer;
        x.integer = v;
        return x;
    }
    static SqlValue fromReal(double v)
    {
        SqlValue x;
        x.kind = Kind::Real;
        x.real = v;
        return x;
    }
    static SqlValue fromText(const QString &v)
    {
        SqlValue x;
        x.kind = Kind::Text;
        x.text = v;
        return x;
    }
};

void bindValue(SqlStatement &st, int i, const SqlValue &v);
// null → NULL, integral → integer, double → real, QByteArray → blob, else text.
inline void bindValue(SqlStatement &st, int i, const QVariant &v)
{
    st.bind(i, v);
}

class StatementWriter {
public:
    // columnNames: the table's columns; the writes name columns by their index.
    StatementWriter(GameDatabase &db, const QString &table, const QStringList &columnNames);
    ~StatementWriter();
    StatementWriter(const StatementWriter &) = delete;
    StatementWriter &operator=(const StatementWriter &) = delete;

    // INSERT of the listed columns (values[c] for each listed c); with no column
    // listed the row takes the table's defaults. Returns the new row's rowid.
    // Throws AppError with the engine's text.
    template <typename Values> qint64 insert(const std::vector<int> &columns, const Values &values)
    {
        SqlStatement &st = statementFor(Insert, columns);
        int i = 1;
        for (int c : columns)
            bindValue(st, i++, values[c]);
        return run(st, Insert);
    }

    // UPDATE of the listed columns of the row with this rowid. Returns the number
    // of rows changed: 0 when the row is gone.
    template <typename Values>
    int update(qint64 rowId, const std::vector<int> &columns, const Values &values)
    {
        SqlStatement &st = statementFor(Update, columns);
        int i = 1;
        for (int c : columns)
            bindValue(st, i++, values[c]);
        st.bindInt64(i, rowId);
        return int(run(st, Update));
    }

    // DELETE of the row with this rowid; returns the number of rows deleted.
    int remove(qint64 rowId);

    // Drops the prepared statements (before the connection closes).
    void clear();

private:
    enum Shape { Insert, Update, Delete };
    SqlStatement &statementFor(Shape shape, const std::vector<int> &columns);
    QString build(Shape shape, const std::vector<int> &columns) const;
    // Steps the bound statement to its end and resets it, also on failure; the
    // new rowid for an insert, the changed rows otherwise.
    qint64 run(SqlStatement &st, Shape shape);

    GameDatabase &m_db;
    QString m_table;
    QStringList m_columns;
    std::map<std::pair<Shape, std::vector<int>>, std::unique_ptr<SqlStatement>> m_statements;
};
