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

bool ColumnStore::putText(size_t p, QStringView text)
{
    // A new text always goes to the end of the pool: characters once written
    // never change, so cells may share them.
    TextCell &cell = m_text[p];
    if (m_chars.size() + size_t(text.size()) > std::numeric_limits<quint32>::max())
        return false;
    m_garbage += cell.length;
    cell.start = quint32(m_chars.size());
    cell.length = quint32(text.size());
    m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
    if (m_garbage > (1u << 20) && m_garbage > m_chars.size() / 2)
        compactText();
    return true;
}

bool ColumnStore::pushText(QStringView text)
{
    if (!m_text.empty() && !text.isEmpty()) {
        const TextCell &before = m_text.back();
        if (before.length == quint32(text.size()) &&
            std::equal(text.utf16(), text.utf16() + text.size(), m_chars.begin() + before.start)) {
            m_text.push_back(before);
            return true;
        }
    }
    if (m_chars.size() + size_t(text.size()) > std::numeric_limits<quint32>::max())
        return false;
    m_text.push_back({quint32(m_chars.size()), quint32(text.size())});
    m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
    return true;
}

void ColumnStore::compactText()
{
    std::vector<char16_t> pool;
    pool.reserve(m_chars.size() - std::min(m_garbage, m_chars.size()));
    TextCell oldBefore;
    TextCell newBefore;
    for (TextCell &cell : m_text) {
        // Neighbours that shared their characters keep sharing them.
        if (cell.length > 0 && cell.start == oldBefore.start && cell.length == oldBefore.length) {
            cell = newBefore;
            continue;
        }
        oldBefore = cell;
        const quint32 start = quint32(pool.size());
        pool.insert(pool.end(), m_chars.begin() + cell.start,
                    m_chars.begin() + cell.start + cell.length);
        cell.start = start;
        newBefore = cell;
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
