// Dataset: cell storage, value conversion and the two row filters.
#include "dataset_p.h"

#include "errors.h"
#include "gamedatabase.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString &sharedEmptyText()
{
    static const QString empty = QStringLiteral("");
    return empty;
}

bool isIntegral(const QVariant &v) { return isIntegralVariant(v); }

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
    if (isIntegral(v) || isReal(v)) {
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

// ---- ColumnStore ---------------------------------------------------------------

Dataset::ColumnStore::ColumnStore(FieldType type)
{
    switch (type) {
    case FieldType::Int64: kind = Kind::I64; break;
    case FieldType::Float: kind = Kind::Real; break;
    case FieldType::Text: kind = Kind::Text; break;
    default: kind = Kind::I32; break;
    }
}

void Dataset::ColumnStore::reserve(int n)
{
    null.reserve(size_t(n));
    switch (kind) {
    case Kind::I32: i32.reserve(size_t(n)); break;
    case Kind::I64: i64.reserve(size_t(n)); break;
    case Kind::Real: real.reserve(size_t(n)); break;
    case Kind::Text: text.reserve(size_t(n)); break;
    }
}

void Dataset::ColumnStore::pushDefault(bool isNull)
{
    switch (kind) {
    case Kind::I32: i32.push_back(0); break;
    case Kind::I64: i64.push_back(0); break;
    case Kind::Real: real.push_back(0); break;
    case Kind::Text: text.emplace_back(); break;
    }
    null.push_back(isNull);
}

void Dataset::ColumnStore::setDefault(int p, bool isNull)
{
    switch (kind) {
    case Kind::I32: i32[size_t(p)] = 0; break;
    case Kind::I64: i64[size_t(p)] = 0; break;
    case Kind::Real: real[size_t(p)] = 0; break;
    case Kind::Text: text[size_t(p)] = QString(); break;
    }
    null[size_t(p)] = isNull;
}

void Dataset::ColumnStore::appendNull()
{
    pushDefault(true);
}

void Dataset::ColumnStore::appendFrom(const SqlStatement &st, int column)
{
    const int p = size();
    switch (st.columnKind(column)) {
    case SqlStatement::Integer: {
        const qint64 x = st.int64(column);
        if (kind == Kind::I32 && fitsInt32(x)) {
            i32.push_back(qint32(x));
            null.push_back(false);
            return;
        }
        if (kind == Kind::I64) {
            i64.push_back(x);
            null.push_back(false);
            return;
        }
        pushDefault(false);
        odd.emplace(p, QVariant(x));
        return;
    }
    case SqlStatement::Float:
        if (kind == Kind::Real) {
            real.push_back(st.real(column));
            null.push_back(false);
            return;
        }
        pushDefault(false);
        odd.emplace(p, QVariant(st.real(column)));
        return;
    case SqlStatement::Text:
        if (kind == Kind::Text) {
            QString s = st.text(column);
            text.push_back(s.isEmpty() ? sharedEmptyText() : std::move(s));
            null.push_back(false);
            return;
        }
        pushDefault(false);
        odd.emplace(p, QVariant(st.text(column)));
        return;
    case SqlStatement::Blob:
        pushDefault(false);
        odd.emplace(p, QVariant(st.blob(column)));
        return;
    default:
        pushDefault(true);
        return;
    }
}

void Dataset::ColumnStore::erase(int p)
{
    const auto at = size_t(p);
    switch (kind) {
    case Kind::I32: i32.erase(i32.begin() + qsizetype(at)); break;
    case Kind::I64: i64.erase(i64.begin() + qsizetype(at)); break;
    case Kind::Real: real.erase(real.begin() + qsizetype(at)); break;
    case Kind::Text: text.erase(text.begin() + qsizetype(at)); break;
    }
    null.erase(null.begin() + qsizetype(at));
    if (odd.empty())
        return;
    std::unordered_map<int, QVariant> shifted;
    for (auto &[row, v] : odd) {
        if (row < p)
            shifted.emplace(row, std::move(v));
        else if (row > p)
            shifted.emplace(row - 1, std::move(v));
    }
    odd.swap(shifted);
}

QVariant Dataset::ColumnStore::get(int p) const
{
    if (isNull(p))
        return QVariant();
    if (const QVariant *o = oddCell(p))
        return *o;
    switch (kind) {
    case Kind::I32: return QVariant(qint64(i32[size_t(p)]));
    case Kind::I64: return QVariant(i64[size_t(p)]);
    case Kind::Real: return QVariant(real[size_t(p)]);
    case Kind::Text: return QVariant(text[size_t(p)]);
    }
    return QVariant();
}

void Dataset::ColumnStore::set(int p, const QVariant &v)
{
    if (!odd.empty())
        odd.erase(p);
    if (!v.isValid() || v.isNull()) {
        setDefault(p, true);
        return;
    }
    const auto at = size_t(p);
    switch (kind) {
    case Kind::I32:
        if (isIntegral(v) && fitsInt32(v.toLongLong())) {
            i32[at] = qint32(v.toLongLong());
            null[at] = false;
            return;
        }
        break;
    case Kind::I64:
        if (isIntegral(v)) {
            i64[at] = v.toLongLong();
            null[at] = false;
            return;
        }
        break;
    case Kind::Real:
        if (isReal(v)) {
            real[at] = v.toDouble();
            null[at] = false;
            return;
        }
        break;
    case Kind::Text:
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString();
            text[at] = s.isEmpty() ? sharedEmptyText() : s;
            null[at] = false;
            return;
        }
        break;
    }
    setDefault(p, false);
    odd.emplace(p, v);
}

QString Dataset::ColumnStore::display(int p) const
{
    if (isNull(p))
        return QString();
    if (const QVariant *o = oddCell(p))
        return datasetDisplayText(*o);
    switch (kind) {
    case Kind::I32: return QString::number(i32[size_t(p)]);
    case Kind::I64: return QString::number(i64[size_t(p)]);
    case Kind::Real: return datasetFormatReal(real[size_t(p)]);
    case Kind::Text: return text[size_t(p)];
    }
    return QString();
}

// ---- RowView -----------------------------------------------------------------

bool Dataset::RowView::isNull(int c) const
{
    const ColumnStore &s = *m_store[size_t(c)];
    if (s.isNull(physical))
        return true;
    if (s.kind != ColumnStore::Kind::Text) {
        // A text that is no number cannot compare with one: it matches nothing.
        if (const QVariant *o = s.oddCell(physical)) {
            double unused;
            return !oddNumber(*o, &unused);
        }
    }
    return false;
}

double Dataset::RowView::number(int c) const
{
    const ColumnStore &s = *m_store[size_t(c)];
    if (const QVariant *o = s.oddCell(physical)) {
        double v = 0;
        oddNumber(*o, &v);
        return v;
    }
    switch (s.kind) {
    case ColumnStore::Kind::I32: return s.i32[size_t(physical)];
    case ColumnStore::Kind::I64: return double(s.i64[size_t(physical)]);
    case ColumnStore::Kind::Real: return s.real[size_t(physical)];
    case ColumnStore::Kind::Text: return s.text[size_t(physical)].toDouble();
    }
    return 0;
}

QString Dataset::RowView::text(int c) const
{
    const ColumnStore &s = *m_store[size_t(c)];
    if (s.kind == ColumnStore::Kind::Text && !s.oddCell(physical))
        return s.text[size_t(physical)];
    return s.display(physical);
}

// ---- cells -------------------------------------------------------------------

QVariant Dataset::cell(int physical, int c) const
{
    return m_store[size_t(c)]->get(physical);
}

void Dataset::putCell(int physical, int c, const QVariant &v)
{
    m_store[size_t(c)]->set(physical, v);
}

int Dataset::appendPhysical()
{
    for (auto &s : m_store)
        s->appendNull();
    m_rowIds.push_back(-1);
    m_bookmarks.push_back(m_nextBookmark++);
    return int(m_rowIds.size()) - 1;
}

void Dataset::removePhysical(int physical)
{
    for (auto &s : m_store)
        s->erase(physical);
    m_rowIds.erase(m_rowIds.begin() + physical);
    m_bookmarks.erase(m_bookmarks.begin() + physical);
    auto it = std::lower_bound(m_shown.begin(), m_shown.end(), physical);
    if (it != m_shown.end() && *it == physical)
        it = m_shown.erase(it);
    for (; it != m_shown.end(); ++it)
        --*it;
    if (m_insertPhysical > physical)
        --m_insertPhysical;
}

int Dataset::shownIndexOf(int physical) const
{
    auto it = std::lower_bound(m_shown.begin(), m_shown.end(), physical);
    if (it == m_shown.end() || *it != physical)
        return -1;
    return int(it - m_shown.begin());
}

QVariant Dataset::storedValue(int physical, int c) const
{
    if (physical < 0 || physical >= physicalCount())
        return QVariant();
    requireColumn(c);
    return cell(physical, c);
}

void Dataset::setStoredValue(int physical, int c, const QVariant &v)
{
    if (physical < 0 || physical >= physicalCount())
        throw AppError(QStringLiteral("记录序号 %1 超出范围").arg(physical));
    requireColumn(c);
    putCell(physical, c, v);
    const int row = shownIndexOf(physical);
    if (row >= 0)
        notifyRowChanged(row);
}

// ---- conversion --------------------------------------------------------------

QVariant Dataset::coerce(const DatasetColumn &col, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (col.type == FieldType::Text) {
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
            return v;
        return QVariant(datasetDisplayText(v));
    }

    const QString shown = datasetDisplayText(v);
    auto refuse = [&](const QString &why) -> AppError {
        return AppError(QStringLiteral("字段“%1”不能保存“%2”：%3").arg(col.name, shown, why));
    };

    bool integral = false;
    qint64 i = 0;
    double d = 0;
    if (isIntegral(v)) {
        integral = true;
        i = v.toLongLong();
    } else if (v.typeId() == QMetaType::ULongLong) {
        throw refuse(QStringLiteral("超出范围 %1 到 %2").arg(fieldMin(col.type)).arg(fieldMax(col.type)));
    } else if (isReal(v)) {
        d = v.toDouble();
    } else {
        // Text typed into the grid or read from a file: an empty text clears the cell.
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        bool ok = false;
        i = s.toLongLong(&ok, 10);
        if (ok) {
            integral = true;
        } else {
            d = s.toDouble(&ok);  // C locale: "1.5", never "1,5"
            if (!ok)
                throw refuse(QStringLiteral("不是数字"));
        }
    }
    if (!integral && !std::isfinite(d))
        throw refuse(QStringLiteral("不是数字"));

    if (col.type == FieldType::Float)
        return QVariant(integral ? double(i) : d);

    if (!integral) {
        if (d != std::floor(d))
            throw refuse(QStringLiteral("不是整数"));
        if (d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            throw refuse(QStringLiteral("超出范围 %1 到 %2").arg(fieldMin(col.type)).arg(fieldMax(col.type)));
        i = qint64(d);
    }
    if (i < fieldMin(col.type) || i > fieldMax(col.type))
        throw refuse(QStringLiteral("超出范围 %1 到 %2").arg(fieldMin(col.type)).arg(fieldMax(col.type)));
    return QVariant(i);
}

