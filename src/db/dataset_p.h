#pragma once
// Inside of Dataset: the typed column storage and the row view the filter reads.
// Only dataset.cpp and datasetstore.cpp include this.
#include "dataset.h"
#include "filterexpression.h"

#include "gamedatabase.h"

#include <map>
#include <unordered_map>

// One column of every physical row. Integers up to 32 bits sit in 4 bytes a
// cell, 64-bit ones in 8, reals in 8 and texts in one QString (an empty text
// shares one empty string); NULL is a bit. A cell whose stored value does not
// fit the column's kind (text in an int column, a blob, a real in an int
// column, an integer beyond 32 bits in an int column) is kept exactly, as read,
// in a side map, so saving another column of the row never changes it.
struct Dataset::ColumnStore {
    enum class Kind { I32, I64, Real, Text };

    explicit ColumnStore(FieldType type);

    Kind kind;
    std::vector<qint32> i32;
    std::vector<qint64> i64;
    std::vector<double> real;
    std::vector<QString> text;
    std::vector<bool> null;
    std::unordered_map<int, QVariant> odd;

    int size() const { return int(null.size()); }
    void reserve(int n);
    void appendNull();
    void appendFrom(const SqlStatement &st, int column);  // the statement's current row
    void erase(int p);
    bool isNull(int p) const { return null[size_t(p)]; }
    const QVariant *oddCell(int p) const
    {
        if (odd.empty())
            return nullptr;
        auto it = odd.find(p);
        return it == odd.end() ? nullptr : &it->second;
    }
    QVariant get(int p) const;
    void set(int p, const QVariant &v);
    QString display(int p) const;

private:
    void pushDefault(bool isNull);
    void setDefault(int p, bool isNull);
};

class Dataset::RowView final : public FilterExpression::Row {
public:
    explicit RowView(const Dataset &ds) : m_store(ds.m_store) {}
    int physical = 0;

    bool isNull(int c) const override;
    double number(int c) const override;
    QString text(int c) const override;

private:
    const std::vector<std::unique_ptr<ColumnStore>> &m_store;
};

// Prepared statements of the posts, by the set of columns they write; a
// renumbering posts the same two shapes for every row.
struct Dataset::Statements {
    std::map<std::vector<int>, std::unique_ptr<SqlStatement>> byKey;
};

// The search text prepared once per refilter.
struct Dataset::Search {
    QString needle;
    bool couldBeInteger = false;  // only digits and '-': integer columns may hold it
    std::vector<int> columns;     // the visible ones
};

// Display text of a stored or buffered value ("" for NULL).
QString datasetDisplayText(const QVariant &v);
QString datasetFormatReal(double v);
