// The typed storage of a column: integers at their packed width, reals, the
// NULL bits and the side map, and rows added, inserted, set and erased.
#include "columnstore.h"

#include "gamedatabase.h"

#include <QStringDecoder>
#include <algorithm>
#include <limits>

namespace {

// The value is cut to width bytes in the machine's byte order; callers choose the width through
// widthFor so nothing is lost. Any width other than 1, 2 or 4 writes 8 bytes.
void writeInteger(unsigned char *at, int width, qint64 x)
{
    switch (width) {
    case 1: *at = static_cast<unsigned char>(qint8(x)); break;
    case 2: {
        const auto w = qint16(x);
        std::memcpy(at, &w, 2);
        break;
    }
    case 4: {
        const auto w = qint32(x);
        std::memcpy(at, &w, 4);
        break;
    }
    default: std::memcpy(at, &x, 8); break;
    }
}

bool isReal(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool fitsInt32(qint64 x)
{
    return x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max();
}

}  // namespace

// The smallest signed width that holds x: 127 gives 1, 128 and -129 give 2, 40000 gives 4, three
// billion gives 8.
int ColumnStore::widthFor(qint64 x)
{
    if (x >= std::numeric_limits<qint8>::min() && x <= std::numeric_limits<qint8>::max())
        return 1;
    if (x >= std::numeric_limits<qint16>::min() && x <= std::numeric_limits<qint16>::max())
        return 2;
    return fitsInt32(x) ? 4 : 8;
}

ColumnStore::ColumnStore(FieldType type)
{
    switch (type) {
    case FieldType::Int64: m_kind = Kind::I64; break;
    case FieldType::Float: m_kind = Kind::Real; break;
    case FieldType::Text: m_kind = Kind::Text; break;
    // Every other field type is stored as a 32-bit integer column.
    default: m_kind = Kind::I32; break;
    }
    // A text cell holds an offset into m_chars; keeping offset 0 for the empty text means a
    // default integer 0 reads back as empty text.
    if (m_kind == Kind::Text)
        m_chars.push_back(0);  // the empty text, at offset 0
}

void ColumnStore::reserve(int n)
{
    // m_reserved is kept so later growth (widenTo, materializeTo, the first NULL bit) reserves for
    // the whole expected count. With width 0 no integer bytes are reserved, and the NULL bits get
    // room only once they exist.
    m_reserved = n;
    if (!m_null.empty())
        m_null.reserve(size_t(n));
    switch (m_kind) {
    case Kind::I32:
    case Kind::I64:
    case Kind::Text: m_ints.reserve(size_t(n) * size_t(m_width)); break;
    case Kind::Real: m_real.reserve(size_t(n)); break;
    }
}

// ---- integer cells ------------------------------------------------------------

bool ColumnStore::fitsKind(qint64 x) const
{
    // An I32 column takes only values in the 32-bit range; others end in m_odd through the
    // callers' fallback.
    return m_kind == Kind::I64 || fitsInt32(x);
}

void ColumnStore::widenFor(qint64 x)
{
    widenTo(widthFor(x));
}

void ColumnStore::widenTo(int need)
{
    if (need <= m_width)
        return;
    // Every cell is read at the old width before the swap and written at the new one: three cells
    // at width 1 become twelve bytes at width 4. A column never narrows.
    const size_t n = m_ints.size() / size_t(m_width);
    std::vector<unsigned char> wider;
    wider.reserve(std::max(n, size_t(m_reserved)) * size_t(need));
    wider.resize(n * size_t(need));
    for (size_t p = 0; p < n; ++p)
        writeInteger(wider.data() + p * size_t(need), need, integerAt(int(p)));
    m_width = need;
    m_ints.swap(wider);
}

void ColumnStore::materialize(qint64 x)
{
    // Leaving constant mode needs a width for both the new value and the constant: constant 5 with
    // x 300 gives width 2.
    materializeTo(std::max(widthFor(x), widthFor(m_constant)));
}

void ColumnStore::materializeTo(int need)
{
    need = std::max(need, widthFor(m_constant));
    // Every cell so far: a push adds its NULL bit only after its value.
    const auto n = size_t(size());
    std::vector<unsigned char> bytes;
    bytes.reserve(std::max(n, size_t(m_reserved)) * size_t(need));
    bytes.resize(n * size_t(need));
    // resize fills with zero bytes, so a constant of 0 needs no writes.
    if (m_constant != 0)
        for (size_t p = 0; p < n; ++p)
            writeInteger(bytes.data() + p * size_t(need), need, m_constant);
    m_width = need;
    m_ints.swap(bytes);
}

void ColumnStore::storeInteger(size_t p, qint64 x)
{
    // Width 0 means every cell equals m_constant and no bytes exist. Writing the constant is a
    // no-op and a one-row column just changes its constant; otherwise three rows of 7 with row 1
    // set to 9 become the bytes 7, 9, 7 at width 1.
    if (m_width == 0) {
        if (x == m_constant)
            return;
        if (size() == 1) {
            m_constant = x;
            return;
        }
        materialize(x);
    } else {
        widenFor(x);
    }
    writeInteger(m_ints.data() + p * size_t(m_width), m_width, x);
}

void ColumnStore::pushInteger(qint64 x)
{
    if (m_width == 0) {
        // size() still counts only earlier cells here because callers push a row's NULL bit after
        // its value; the first value pushed becomes the constant.
        if (size() == 0)
            m_constant = x;
        if (x == m_constant)
            return;
        materialize(x);
    } else {
        widenFor(x);
    }
    // The cell goes into the last m_width bytes of the grown vector, at the width widenFor or
    // materialize has just settled.
    m_ints.resize(m_ints.size() + size_t(m_width));
    writeInteger(m_ints.data() + m_ints.size() - size_t(m_width), m_width, x);
}

// ---- rows ---------------------------------------------------------------------

void ColumnStore::pushDefault(bool isNull)
{
    if (m_kind == Kind::Real)
        m_real.push_back(0);
    else
        pushInteger(0);  // for a text, the empty text's offset
    pushNullBit(isNull);
}

void ColumnStore::pushNullBit(bool isNull)
{
    // The bits exist only once a NULL has been seen: five non-NULL rows then a NULL give five
    // false bits and one true. So m_null is either empty or one bit per row.
    if (isNull && m_null.empty()) {
        m_null.reserve(size_t(std::max(m_size + 1, m_reserved)));
        m_null.resize(size_t(m_size), false);
        m_null.push_back(true);
    } else if (!m_null.empty()) {
        m_null.push_back(isNull);
    }
    ++m_size;
}

void ColumnStore::setNullBit(size_t p, bool isNull)
{
    // Clearing a NULL that no bit records needs nothing.
    if (m_null.empty()) {
        if (!isNull)
            return;
        m_null.reserve(size_t(std::max(m_size, m_reserved)));
        m_null.resize(size_t(m_size), false);
    }
    m_null[p] = isNull;
}

void ColumnStore::setDefault(int p, bool isNull)
{
    switch (m_kind) {
    case Kind::I32:
    case Kind::I64: storeInteger(size_t(p), 0); break;
    case Kind::Real: m_real[size_t(p)] = 0; break;
    case Kind::Text: putText(size_t(p), QStringView()); break;
    }
    setNullBit(size_t(p), isNull);
}

void ColumnStore::appendNull()
{
    pushDefault(true);
}

void ColumnStore::appendText(QStringView text)
{
    if (m_kind == Kind::Text && pushText(text)) {
        pushNullBit(false);
        return;
    }
    // A value this kind cannot hold (or a text pushText refuses) goes through appendValue, which
    // may store it in m_odd.
    appendValue(QVariant(text.toString()));
}

void ColumnStore::appendInteger(qint64 x)
{
    if ((m_kind == Kind::I32 || m_kind == Kind::I64) && fitsKind(x)) {
        pushInteger(x);
        pushNullBit(false);
        return;
    }
    appendValue(QVariant(x));
}

void ColumnStore::appendValue(const QVariant &v)
{
    // A NULL row is appended first so set has an existing cell to overwrite; set clears its NULL
    // bit again.
    appendNull();
    set(size() - 1, v);
}

void ColumnStore::appendFrom(const SqlStatement &st, int column)
{
    // p is taken before the push: a value of the wrong kind leaves a default, non-NULL cell and
    // keeps the original variant in m_odd at row p.
    const int p = size();
    switch (st.columnKind(column)) {
    case SqlStatement::Integer: {
        const qint64 x = st.int64(column);
        if ((m_kind == Kind::I32 || m_kind == Kind::I64) && fitsKind(x)) {
            pushInteger(x);
            pushNullBit(false);
            return;
        }
        pushDefault(false);
        m_odd.emplace(p, QVariant(x));
        return;
    }
    case SqlStatement::Float:
        if (m_kind == Kind::Real) {
            m_real.push_back(st.real(column));
            pushNullBit(false);
            return;
        }
        pushDefault(false);
        m_odd.emplace(p, QVariant(st.real(column)));
        return;
    case SqlStatement::Text:
        if (m_kind == Kind::Text) {
            // Decoded straight into the pool, as QString::fromUtf8 decodes.
            const QByteArrayView utf8 = st.textUtf8(column);
            thread_local std::vector<char16_t> buffer;
            // UTF-8 never yields more UTF-16 units than it has bytes, so this size is enough. The
            // buffer is thread_local, reused across calls, and the decoder is stateless, so no
            // partial sequence carries over.
            buffer.resize(size_t(utf8.size()) + 1);
            thread_local QStringDecoder decoder(QStringDecoder::Utf8,
                                                QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
            const QChar *end =
                decoder.appendToBuffer(reinterpret_cast<QChar *>(buffer.data()), utf8);
            const QStringView text(buffer.data(), end - reinterpret_cast<QChar *>(buffer.data()));
            if (pushText(text)) {
                pushNullBit(false);
                return;
            }
            pushDefault(false);
            m_odd.emplace(p, QVariant(text.toString()));
            return;
        }
        pushDefault(false);
        m_odd.emplace(p, QVariant(st.text(column)));
        return;
    case SqlStatement::Blob:
        pushDefault(false);
        m_odd.emplace(p, QVariant(st.blob(column)));
        return;
    // A NULL, and any other kind of cell, becomes a NULL row.
    default: pushDefault(true); return;
    }
}

void ColumnStore::insertNull(int p)
{
    const auto at = size_t(p);
    const auto last = size_t(size());
    // The NULL is appended at the end and rotated into place: A, B, C with insertNull(1) becomes
    // A, B, C, N, then A, N, B, C. appendNull always leaves m_null filled, so its rotate is sound.
    appendNull();
    if (at >= last)
        return;
    // The new last cell moves to p; its neighbours keep sharing pool characters.
    if (m_kind == Kind::Real)
        std::rotate(m_real.begin() + qsizetype(at), m_real.end() - 1, m_real.end());
    else if (m_width > 0)
        std::rotate(m_ints.begin() + qsizetype(at) * m_width, m_ints.end() - m_width,
                    m_ints.end());
    std::rotate(m_null.begin() + qsizetype(at), m_null.end() - 1, m_null.end());
    if (m_odd.empty())
        return;
    std::unordered_map<int, QVariant> shifted;
    // Variants at or after p move one row down.
    for (auto &[row, v] : m_odd)
        shifted.emplace(row < p ? row : row + 1, std::move(v));
    m_odd.swap(shifted);
}

void ColumnStore::appendIntegers(const ColumnStore &more)
{
    const auto n = size_t(more.size());
    if (n == 0)
        return;
    // Two constant stores with the same constant stay constant: a thousand rows of 0 after rows of
    // 0 cost no bytes. m_size is not changed here; appendStore adds the rows afterwards, so size()
    // still counts only this column's own cells.
    if (m_width == 0 && more.m_width == 0 && (size() == 0 || m_constant == more.m_constant)) {
        m_constant = more.m_constant;
        return;
    }
    // The width is more's own, or the one its constant needs when it has none.
    int need = std::max(more.m_width, more.m_width == 0 ? widthFor(more.m_constant) : 0);
    if (m_width == 0)
        materializeTo(need);
    else
        widenTo(need);
    const size_t at = m_ints.size();
    m_ints.resize(at + n * size_t(m_width));
    unsigned char *out = m_ints.data() + at;
    // Equal widths allow a raw byte copy; otherwise each cell is rewritten at this column's width.
    if (more.m_width == m_width) {
        std::memcpy(out, more.m_ints.data(), n * size_t(m_width));
        return;
    }
    for (size_t p = 0; p < n; ++p)
        writeInteger(out + p * size_t(m_width), m_width, more.integerAt(int(p)));
}

void ColumnStore::appendTexts(const ColumnStore &more)
{
    const int n = more.size();
    if (n == 0)
        return;
    // more's pool joins this one without its leading empty text; a first
    // cell equal to this column's last one takes that one's offset, so a
    // text held by every row stays one offset for all of them.
    const qint64 shift = qint64(m_chars.size()) - 1;
    const qint64 firstStart = more.integerAt(0);
    qint64 joined = -1;
    if (m_size > 0 && firstStart != 0) {
        const qint64 last = integerAt(m_size - 1);
        if (last != 0 && textFrom(size_t(last)) == more.textFrom(size_t(firstStart)))
            joined = last;
    }
    const auto mapped = [&](qint64 start) {
        if (start == 0)
            return qint64(0);
        return start == firstStart && joined >= 0 ? joined : start + shift;
    };
    reservePool(m_chars.size() + more.m_chars.size() - 1, m_size + n,
                double(more.m_chars.size() - 1) / double(n));
    m_chars.insert(m_chars.end(), more.m_chars.begin() + 1, more.m_chars.end());
    // The joined text's characters are still copied into the pool, so they are counted as garbage.
    if (joined >= 0)
        m_garbage += more.poolUnits(size_t(firstStart));
    if (more.m_width == 0) {
        const qint64 start = mapped(more.m_constant);
        // A constant more stays constant here only when this column is empty or already holds that
        // same mapped offset.
        if (m_width == 0 && (m_size == 0 || m_constant == start)) {
            m_constant = start;
            return;
        }
    }
    // The width comes from the largest mapped offset so no offset is cut.
    qint64 largest = 0;
    for (int p = 0; p < n; ++p)
        largest = std::max(largest, mapped(more.integerAt(p)));
    if (m_width == 0)
        materializeTo(widthFor(largest));
    else
        widenTo(widthFor(largest));
    const size_t at = m_ints.size();
    m_ints.resize(at + size_t(n) * size_t(m_width));
    unsigned char *out = m_ints.data() + at;
    for (int p = 0; p < n; ++p)
        writeInteger(out + size_t(p) * size_t(m_width), m_width, mapped(more.integerAt(p)));
}

void ColumnStore::appendStore(const ColumnStore &more)
{
    // base is the old row count; m_size is raised only at the end because appendIntegers and
    // appendTexts read the old count.
    const int base = size();
    switch (m_kind) {
    case Kind::I32:
    case Kind::I64: appendIntegers(more); break;
    case Kind::Real: m_real.insert(m_real.end(), more.m_real.begin(), more.m_real.end()); break;
    case Kind::Text: appendTexts(more); break;
    }
    // The NULL bits follow pushNullBit's rule: absent on both sides stays absent; otherwise false
    // bits fill the side without any.
    if (!m_null.empty() || !more.m_null.empty()) {
        if (m_null.empty()) {
            m_null.reserve(size_t(std::max(base + more.size(), m_reserved)));
            m_null.resize(size_t(base), false);
        }
        if (more.m_null.empty())
            m_null.resize(m_null.size() + size_t(more.size()), false);
        else
            m_null.insert(m_null.end(), more.m_null.begin(), more.m_null.end());
    }
    m_size += more.size();
    for (const auto &[p, v] : more.m_odd)
        m_odd.emplace(base + p, v);
}

void ColumnStore::reserveLike(int n)
{
    if (n <= size())
        return;
    if (m_kind == Kind::Text && size() > 0) {
        // Twice what the rows so far suggest: a table's first rows often
        // hold its shortest texts (names numbered as they go), and a pool
        // that outgrows its room is copied whole, at a million rows a stall
        // the window feels, and held twice while it is. Room never written
        // takes no memory.
        const double perRow = double(m_chars.size()) / size();
        // Example: 1000 rows using 8000 units and n of 100000 give 8 units a row and want of 1.6
        // million; offsets widen to 4 bytes now, once. A constant column keeps width 0.
        const double want = perRow * n * 2.0;
        // The offsets take the width the whole pool will need, once.
        if (m_width > 0 && want < double(std::numeric_limits<qint64>::max()))
            widenTo(widthFor(qint64(want)));
        m_chars.reserve(size_t(want));
    }
    reserve(n);
}

void ColumnStore::erase(int p)
{
    const auto at = qsizetype(p);
    // The erased text's characters stay in the pool and count as garbage.
    if (m_kind == Kind::Text)
        m_garbage += poolUnits(size_t(integerAt(p)));
    if (m_kind == Kind::Real)
        m_real.erase(m_real.begin() + at);
    else
        m_ints.erase(m_ints.begin() + at * m_width, m_ints.begin() + (at + 1) * m_width);
    if (!m_null.empty())
        m_null.erase(m_null.begin() + at);
    --m_size;
    if (m_odd.empty())
        return;
    // The variant at p is dropped; later ones move up one row.
    std::unordered_map<int, QVariant> shifted;
    for (auto &[row, v] : m_odd) {
        if (row < p)
            shifted.emplace(row, std::move(v));
        else if (row > p)
            shifted.emplace(row - 1, std::move(v));
    }
    m_odd.swap(shifted);
}

void ColumnStore::set(int p, const QVariant &v)
{
    // The old variant goes first so a cell never has both a stored value and an m_odd entry.
    if (!m_odd.empty())
        m_odd.erase(p);
    if (!v.isValid() || v.isNull()) {
        setDefault(p, true);
        return;
    }
    const auto at = size_t(p);
    switch (m_kind) {
    case Kind::I32:
    case Kind::I64:
        // An integral value in range is stored in place; five billion in an I32 column falls
        // through, leaving a default 0 and the variant in m_odd.
        if (isIntegralVariant(v) && fitsKind(v.toLongLong())) {
            storeInteger(at, v.toLongLong());
            setNullBit(at, false);
            return;
        }
        break;
    case Kind::Real:
        if (isReal(v)) {
            m_real[at] = v.toDouble();
            setNullBit(at, false);
            return;
        }
        break;
    case Kind::Text:
        // Only a QString that putText accepts is stored in the pool.
        if (v.typeId() == QMetaType::QString && putText(at, v.toString())) {
            setNullBit(at, false);
            return;
        }
        break;
    }
    // Any value the column's kind cannot hold leaves a default, non-NULL cell with the variant
    // kept in m_odd.
    setDefault(p, false);
    m_odd.emplace(p, v);
}
