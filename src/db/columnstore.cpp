#include "columnstore.h"

#include "gamedatabase.h"

#include <QLocale>
#include <limits>

namespace {

const QString &sharedEmptyText()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

bool isReal(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool fitsInt32(qint64 x)
{
    return x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max();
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

ColumnStore::ColumnStore(FieldType type)
{
    switch (type) {
    case FieldType::Int64: m_kind = Kind::I64; break;
    case FieldType::Float: m_kind = Kind::Real; break;
    case FieldType::Text: m_kind = Kind::Text; break;
    default: m_kind = Kind::I32; break;
    }
}

void ColumnStore::reserve(int n)
{
    m_null.reserve(size_t(n));
    switch (m_kind) {
    case Kind::I32: m_i32.reserve(size_t(n)); break;
    case Kind::I64: m_i64.reserve(size_t(n)); break;
    case Kind::Real: m_real.reserve(size_t(n)); break;
    case Kind::Text: m_text.reserve(size_t(n)); break;
    }
}

void ColumnStore::pushDefault(bool isNull)
{
    switch (m_kind) {
    case Kind::I32: m_i32.push_back(0); break;
    case Kind::I64: m_i64.push_back(0); break;
    case Kind::Real: m_real.push_back(0); break;
    case Kind::Text: m_text.emplace_back(); break;
    }
    m_null.push_back(isNull);
}

void ColumnStore::setDefault(int p, bool isNull)
{
    switch (m_kind) {
    case Kind::I32: m_i32[size_t(p)] = 0; break;
    case Kind::I64: m_i64[size_t(p)] = 0; break;
    case Kind::Real: m_real[size_t(p)] = 0; break;
    case Kind::Text: m_text[size_t(p)] = QString(); break;
    }
    m_null[size_t(p)] = isNull;
}

void ColumnStore::appendNull()
{
    pushDefault(true);
}

void ColumnStore::appendFrom(const SqlStatement &st, int column)
{
    const int p = size();
    switch (st.columnKind(column)) {
    case SqlStatement::Integer: {
        const qint64 x = st.int64(column);
        if (m_kind == Kind::I32 && fitsInt32(x)) {
            m_i32.push_back(qint32(x));
            m_null.push_back(false);
            return;
        }
        if (m_kind == Kind::I64) {
            m_i64.push_back(x);
            m_null.push_back(false);
            return;
        }
        pushDefault(false);
        m_odd.emplace(p, QVariant(x));
        return;
    }
    case SqlStatement::Float:
        if (m_kind == Kind::Real) {
            m_real.push_back(st.real(column));
            m_null.push_back(false);
            return;
        }
        pushDefault(false);
        m_odd.emplace(p, QVariant(st.real(column)));
        return;
    case SqlStatement::Text:
        if (m_kind == Kind::Text) {
            QString s = st.text(column);
            m_text.push_back(s.isEmpty() ? sharedEmptyText() : std::move(s));
            m_null.push_back(false);
            return;
        }
        pushDefault(false);
        m_odd.emplace(p, QVariant(st.text(column)));
        return;
    case SqlStatement::Blob:
        pushDefault(false);
        m_odd.emplace(p, QVariant(st.blob(column)));
        return;
    default: pushDefault(true); return;
    }
}

void ColumnStore::erase(int p)
{
    const auto at = qsizetype(p);
    switch (m_kind) {
    case Kind::I32: m_i32.erase(m_i32.begin() + at); break;
    case Kind::I64: m_i64.erase(m_i64.begin() + at); break;
    case Kind::Real: m_real.erase(m_real.begin() + at); break;
    case Kind::Text: m_text.erase(m_text.begin() + at); break;
    }
    m_null.erase(m_null.begin() + at);
    if (m_odd.empty())
        return;
    std::unordered_map<int, QVariant> shifted;
    for (auto &[row, v] : m_odd) {
        if (row < p)
            shifted.emplace(row, std::move(v));
        else if (row > p)
            shifted.emplace(row - 1, std::move(v));
    }
    m_odd.swap(shifted);
}

QVariant ColumnStore::get(int p) const
{
    if (isNull(p))
        return QVariant();
    if (const QVariant *o = oddCell(p))
        return *o;
    switch (m_kind) {
    case Kind::I32: return QVariant(qint64(m_i32[size_t(p)]));
    case Kind::I64: return QVariant(m_i64[size_t(p)]);
    case Kind::Real: return QVariant(m_real[size_t(p)]);
    case Kind::Text: return QVariant(m_text[size_t(p)]);
    }
    return QVariant();
}

void ColumnStore::set(int p, const QVariant &v)
{
    if (!m_odd.empty())
        m_odd.erase(p);
    if (!v.isValid() || v.isNull()) {
        setDefault(p, true);
        return;
    }
    const auto at = size_t(p);
    switch (m_kind) {
    case Kind::I32:
        if (isIntegralVariant(v) && fitsInt32(v.toLongLong())) {
            m_i32[at] = qint32(v.toLongLong());
            m_null[at] = false;
            return;
        }
        break;
    case Kind::I64:
        if (isIntegralVariant(v)) {
            m_i64[at] = v.toLongLong();
            m_null[at] = false;
            return;
        }
        break;
    case Kind::Real:
        if (isReal(v)) {
            m_real[at] = v.toDouble();
            m_null[at] = false;
            return;
        }
        break;
    case Kind::Text:
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString();
            m_text[at] = s.isEmpty() ? sharedEmptyText() : s;
            m_null[at] = false;
            return;
        }
        break;
    }
    setDefault(p, false);
    m_odd.emplace(p, v);
}

QString ColumnStore::display(int p) const
{
    if (isNull(p))
        return QString();
    if (const QVariant *o = oddCell(p))
        return datasetDisplayText(*o);
    switch (m_kind) {
    case Kind::I32: return QString::number(m_i32[size_t(p)]);
    case Kind::I64: return QString::number(m_i64[size_t(p)]);
    case Kind::Real: return datasetFormatReal(m_real[size_t(p)]);
    case Kind::Text: return m_text[size_t(p)];
    }
    return QString();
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
    case Kind::I32: return m_i32[size_t(p)];
    case Kind::I64: return double(m_i64[size_t(p)]);
    case Kind::Real: return m_real[size_t(p)];
    case Kind::Text: return m_text[size_t(p)].toDouble();
    }
    return 0;
}
