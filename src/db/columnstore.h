#pragma once
// ColumnStore: one column of a table held compactly, typed by the column's
// field type. Integers up to 32 bits take 4 bytes a cell, 64-bit ones 8, reals
// 8 and texts one QString (every empty text shares one empty string); NULL is a
// bit. A cell whose value does not fit the column's kind (text in an integer
// column, a blob, a real in an integer column, an integer beyond 32 bits in a
// 32-bit column) is kept exactly as given in a side map, so writing another
// column of the row never changes it.
#include "fieldtype.h"

#include <QString>
#include <QVariant>
#include <unordered_map>
#include <vector>

class SqlStatement;

class ColumnStore {
public:
    enum class Kind { I32, I64, Real, Text };

    explicit ColumnStore(FieldType type);

    Kind kind() const { return m_kind; }
    int size() const { return int(m_null.size()); }
    void reserve(int n);

    void appendNull();
    // The value of `column` in the statement's current row.
    void appendFrom(const SqlStatement &st, int column);
    void erase(int p);

    bool isNull(int p) const { return m_null[size_t(p)]; }
    // The side-map cell at p, or nullptr when the cell is stored in its kind.
    const QVariant *oddCell(int p) const
    {
        if (m_odd.empty())
            return nullptr;
        auto it = m_odd.find(p);
        return it == m_odd.end() ? nullptr : &it->second;
    }
    QVariant get(int p) const;
    void set(int p, const QVariant &v);
    // The display text ("" for NULL).
    QString display(int p) const;

    // The typed cells for loops over many rows; only for a cell that is neither
    // NULL nor odd, of the matching kind (integerAt: I32 and I64).
    qint64 integerAt(int p) const
    {
        return m_kind == Kind::I32 ? qint64(m_i32[size_t(p)]) : m_i64[size_t(p)];
    }
    double realAt(int p) const { return m_real[size_t(p)]; }
    const QString &textAt(int p) const { return m_text[size_t(p)]; }

    // The cell as the filter expression compares it: whether it is no number
    // (NULL, or an odd cell of a number column that reads as none), and its
    // value as a number.
    bool isNullForComparison(int p) const;
    double number(int p) const;

private:
    void pushDefault(bool isNull);
    void setDefault(int p, bool isNull);

    Kind m_kind;
    std::vector<qint32> m_i32;
    std::vector<qint64> m_i64;
    std::vector<double> m_real;
    std::vector<QString> m_text;
    std::vector<bool> m_null;
    std::unordered_map<int, QVariant> m_odd;
};

// Display text of a stored or buffered value ("" for NULL).
QString datasetDisplayText(const QVariant &v);
QString datasetFormatReal(double v);
