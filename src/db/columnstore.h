#pragma once
// ColumnStore: one column of a table held compactly, typed by the column's
// field type. Integers take the fewest bytes that hold every value of the
// column so far (1, 2 or 4; 8 for 64-bit columns), widened when a larger value
// comes; a column holding one value in every row (game tables have dozens of
// such columns, mostly 0) takes no bytes per row until a second value comes.
// Reals take 8 bytes. Texts are kept in one UTF-16 pool per column, each text
// once with its length in front of its characters (one unit below 32,768
// characters, two above); a text cell is the pool offset of its text, packed
// as the integer cells are, so a column holding one text in every row takes
// no bytes per row and the offsets of a small pool take one or two. The pool
// begins with the empty text (offset 0, also the offset of a NULL cell), and
// a text equal to the row before it shares that row's offset. NULL is a bit,
// and a column that never held NULL keeps no bits. A cell
// whose value does not fit the column's kind (text in an integer column, a
// blob, a real in an integer column, an integer beyond 32 bits in a 32-bit
// column) is kept exactly as given in a side map, so writing another column of
// the row never changes it.
#include "fieldtype.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstring>
#include <unordered_map>
#include <vector>

class SqlStatement;

class ColumnStore {
public:
    enum class Kind { I32, I64, Real, Text };

    explicit ColumnStore(FieldType type);

    Kind kind() const { return m_kind; }
    int size() const { return m_size; }
    // Whether any cell is kept in the side map (a value not of the column's kind).
    bool hasOddCells() const { return !m_odd.empty(); }
    void reserve(int n);

    void appendNull();
    // A new last cell, as appendNull() and then set() with the value would leave it.
    void appendText(QStringView text);
    void appendInteger(qint64 x);
    void appendValue(const QVariant &v);
    // The value of `column` in the statement's current row.
    void appendFrom(const SqlStatement &st, int column);
    // A NULL cell before cell p (at the end when p is size()); the cells from p on move up.
    void insertNull(int p);
    // Every cell of `more` after the last one, as appending them one by one
    // would leave them (a batch read on another thread joins the column so).
    // Both columns are of the same kind.
    void appendStore(const ColumnStore &more);
    // Room for n cells in all, the text pool grown in proportion to what the
    // cells so far hold (with a generous margin), so that a column filled in
    // batches is not copied as it grows.
    void reserveLike(int n);
    void erase(int p);

    bool isNull(int p) const { return !m_null.empty() && m_null[size_t(p)]; }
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
    // The same, as a view into the pool or into scratch (valid until scratch changes).
    QStringView displayView(int p, QString &scratch) const;

    // The typed cells for loops over many rows; only for a cell that is neither
    // NULL nor odd, of the matching kind (integerAt: I32 and I64).
    qint64 integerAt(int p) const
    {
        const unsigned char *at = m_ints.data() + size_t(p) * size_t(m_width);
        switch (m_width) {
        case 0: return m_constant;
        case 1: return qint8(*at);
        case 2: return load<qint16>(at);
        case 4: return load<qint32>(at);
        default: return load<qint64>(at);
        }
    }
    double realAt(int p) const { return m_real[size_t(p)]; }
    QStringView textAt(int p) const { return textFrom(size_t(integerAt(p))); }

    // The cell as the filter expression compares it: whether it is no number
    // (NULL, or an odd cell of a number column that reads as none), and its
    // value as a number.
    bool isNullForComparison(int p) const;
    double number(int p) const;

private:
    // The text at a pool offset: its length, then its characters.
    QStringView textFrom(size_t start) const
    {
        const char16_t *at = m_chars.data() + start;
        size_t length = *at++;
        if (length & 0x8000u)
            length = ((length & 0x7fffu) << 16) | *at++;
        return QStringView(at, qsizetype(length));
    }
    template <typename T> static qint64 load(const unsigned char *at)
    {
        T v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    static int widthFor(qint64 x);
    void pushDefault(bool isNull);
    void setDefault(int p, bool isNull);
    // Integer cells: whether x fits the kind at all, and storing it (widening first).
    bool fitsKind(qint64 x) const;
    void widenFor(qint64 x);
    void widenTo(int need);
    void storeInteger(size_t p, qint64 x);
    void pushInteger(qint64 x);
    // Gives a one-value column its bytes per row, wide enough for x too.
    void materialize(qint64 x);
    void materializeTo(int need);
    void appendIntegers(const ColumnStore &more);
    // Text cells: false when the pool cannot take the text (it then goes to the side map).
    bool putText(size_t p, QStringView text);
    bool pushText(QStringView text);
    // The text's length and characters at the end of the pool; its offset.
    size_t addToPool(QStringView text);
    // Pool units the text at an offset takes, its length included.
    size_t poolUnits(size_t start) const;
    // Room in the pool for `need` units, the pool of `rowsThen` rows; while
    // more rows are expected (reserve) they take room at `perRow` units each,
    // so that a pool filled in batches is copied about once, not doubled.
    void reservePool(size_t need, int rowsThen, double perRow);
    void appendTexts(const ColumnStore &more);
    void compactText();
    // NULL bits: none are kept until a cell is NULL.
    void pushNullBit(bool isNull);
    void setNullBit(size_t p, bool isNull);

    Kind m_kind;
    int m_width = 0;  // bytes per integer cell; 0 while every cell holds m_constant
    qint64 m_constant = 0;
    int m_reserved = 0;
    int m_size = 0;
    std::vector<unsigned char> m_ints;  // integer cells, or the text cells' pool offsets
    std::vector<double> m_real;
    std::vector<char16_t> m_chars;  // the text pool
    // Pool units no cell refers to any more (counted high when a replaced text
    // was shared with a neighbour; that only brings a compaction forward).
    size_t m_garbage = 0;
    std::vector<bool> m_null;  // empty while no cell is NULL
    std::unordered_map<int, QVariant> m_odd;
};

// Display text of a stored or buffered value ("" for NULL).
QString datasetDisplayText(const QVariant &v);
QString datasetFormatReal(double v);
