// The text side of a column: the character pool text cells point into, and
// every cell read back as a value, a display text or a number.
#include "columnstore.h"

#include <QLocale>
#include <algorithm>
#include <limits>

namespace {

// Every empty text shares this one (not a null string: NULL is the bit).
const QString &sharedEmptyText()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

QString textOf(QStringView text)
{
    return text.isEmpty() ? sharedEmptyText() : text.toString();
}

bool isReal(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A side-map cell of a numeric column read as a number; false when it is none.
bool oddNumber(const QVariant &v, double *out)
{
    if (isIntegralVariant(v) || isReal(v)) {
        *out = v.toDouble();
        return true;
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        *out = v.toString().toDouble(&ok);
        return ok;
    }
    return false;
}

}  // namespace

QString datasetFormatReal(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString datasetDisplayText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (isReal(v))
        return datasetFormatReal(v.toDouble());
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// ---- text cells ---------------------------------------------------------------

namespace {
// The longest text the pool takes (the longest length its two units hold).
constexpr size_t kLongestText = 0x7fffffffu;
}  // namespace

size_t ColumnStore::addToPool(QStringView text)
{
    const size_t start = m_chars.size();
    const auto length = size_t(text.size());
    if (length < 0x8000u) {
        m_chars.push_back(char16_t(length));
    } else {
        m_chars.push_back(char16_t(0x8000u | (length >> 16)));
        m_chars.push_back(char16_t(length & 0xffffu));
    }
    m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
    return start;
}

size_t ColumnStore::poolUnits(size_t start) const
{
    if (start == 0)
        return 0;  // the empty text stays
    const auto length = size_t(textFrom(start).size());
    return length + (length < 0x8000u ? 1 : 2);
}

void ColumnStore::reservePool(size_t need, int rowsThen, double perRow)
{
    if (need <= m_chars.capacity())
        return;
    double want = double(need);
    // A quarter more than the rows just read suggest for the rows to come.
    if (m_reserved > rowsThen)
        want += perRow * double(m_reserved - rowsThen) * 1.25;
    m_chars.reserve(size_t(std::max(want, double(need))));
}

bool ColumnStore::putText(size_t p, QStringView text)
{
    // A new text always goes to the end of the pool: characters once written
    // never change, so cells may share them.
    if (size_t(text.size()) > kLongestText)
        return false;
    m_garbage += poolUnits(size_t(integerAt(int(p))));
    storeInteger(p, text.isEmpty() ? 0 : qint64(addToPool(text)));
    if (m_garbage > (1u << 20) && m_garbage > m_chars.size() / 2)
        compactText();
    return true;
}

bool ColumnStore::pushText(QStringView text)
{
    if (text.isEmpty()) {
        pushInteger(0);
        return true;
    }
    if (m_size > 0) {
        const qint64 before = integerAt(m_size - 1);
        if (before != 0 && textFrom(size_t(before)) == text) {
            pushInteger(before);
            return true;
        }
    }
    if (size_t(text.size()) > kLongestText)
        return false;
    pushInteger(qint64(addToPool(text)));
    return true;
}

void ColumnStore::compactText()
{
    // New offsets are below the pool's size now: the width for that holds them.
    std::vector<char16_t> pool;
    pool.reserve(m_chars.size() - std::min(m_garbage, m_chars.size() - 1));
    pool.push_back(0);
    const auto copy = [&](size_t start) -> qint64 {
        if (start == 0)
            return 0;
        const size_t at = pool.size();
        const size_t units = poolUnits(start);
        pool.insert(pool.end(), m_chars.begin() + qsizetype(start),
                    m_chars.begin() + qsizetype(start + units));
        return qint64(at);
    };
    if (m_width == 0) {
        m_constant = copy(size_t(m_constant));
    } else {
        widenTo(widthFor(qint64(m_chars.size())));
        qint64 oldBefore = -1;
        qint64 newBefore = 0;
        for (int p = 0; p < m_size; ++p) {
            // Neighbours that shared their characters keep sharing them.
            const qint64 old = integerAt(p);
            if (old != oldBefore) {
                oldBefore = old;
                newBefore = copy(size_t(old));
            }
            storeInteger(size_t(p), newBefore);
        }
    }
    m_chars.swap(pool);
    m_garbage = 0;
}

// ---- reading cells --------------------------------------------------------------

QVariant ColumnStore::get(int p) const
{
    if (isNull(p))
        return QVariant();
    if (const QVariant *o = oddCell(p))
        return *o;
    switch (m_kind) {
    case Kind::I32:
    case Kind::I64: return QVariant(integerAt(p));
    case Kind::Real: return QVariant(m_real[size_t(p)]);
    case Kind::Text: return QVariant(textOf(textAt(p)));
    }
    return QVariant();
}

QString ColumnStore::display(int p) const
{
    if (isNull(p))
        return QString();
    if (const QVariant *o = oddCell(p))
        return datasetDisplayText(*o);
    switch (m_kind) {
    case Kind::I32:
    case Kind::I64: return QString::number(integerAt(p));
    case Kind::Real: return datasetFormatReal(m_real[size_t(p)]);
    case Kind::Text: return textOf(textAt(p));
    }
    return QString();
}

QStringView ColumnStore::displayView(int p, QString &scratch) const
{
    if (isNull(p))
        return {};
    if (const QVariant *o = oddCell(p)) {
        scratch = datasetDisplayText(*o);
        return scratch;
    }
    switch (m_kind) {
    case Kind::I32:
    case Kind::I64: {
        // Most numbers of a game table are one digit (0 above all): those are
        // views into a text that never changes.
        static constexpr char16_t digits[] = u"0123456789";
        const qint64 x = integerAt(p);
        if (x >= 0 && x <= 9)
            return QStringView(digits + x, 1);
        // The digits as QString::number writes them, backwards into the
        // scratch's own buffer (20 places hold any 64-bit value and its sign).
        constexpr qsizetype places = 20;
        if (scratch.size() != places)
            scratch.resize(places);
        char16_t *const end = reinterpret_cast<char16_t *>(scratch.data()) + places;
        char16_t *at = end;
        quint64 u = x < 0 ? 0 - quint64(x) : quint64(x);
        do {
            *--at = char16_t(u'0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (x < 0)
            *--at = u'-';
        return QStringView(at, end - at);
    }
    case Kind::Real: scratch = datasetFormatReal(m_real[size_t(p)]); return scratch;
    case Kind::Text: return textAt(p);
    }
    return {};
}

bool ColumnStore::isNullForComparison(int p) const
{
    if (isNull(p))
        return true;
    if (m_kind != Kind::Text) {
        // A text that is no number cannot compare with one: it matches nothing.
        if (const QVariant *o = oddCell(p)) {
            double unused;
            return !oddNumber(*o, &unused);
        }
    }
    return false;
}

double ColumnStore::number(int p) const
{
    if (const QVariant *o = oddCell(p)) {
        double v = 0;
        oddNumber(*o, &v);
        return v;
    }
    switch (m_kind) {
    case Kind::I32:
    case Kind::I64: return double(integerAt(p));
    case Kind::Real: return m_real[size_t(p)];
    case Kind::Text: return textAt(p).toDouble();
    }
    return 0;
}
