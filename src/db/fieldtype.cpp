/*
 * Maps a declared column type to FieldType and answers questions about those types: which are
 * integer or numeric, what range an integer type holds, and whether a QVariant carries a whole
 * number. fieldMin and fieldMax bound the integer fast path in DatasetRow::setInteger, where a
 * value outside them falls back to coercion.
 */
#include "fieldtype.h"

#include <limits>

FieldType fieldTypeFromDeclared(const QString &declaredType)
{
    // Declared types may carry a size ("varchar(50)", "int(11)"); only the
    // type word decides, without regard to case.
    QString t = declaredType;
    // E.g. " INT(11) " is cut at the parenthesis to " INT ", then simplified and lowered to "int",
    // which gives Int32; "double  precision" becomes "double precision".
    const qsizetype paren = t.indexOf(u'(');
    if (paren >= 0)
        t.truncate(paren);
    t = t.simplified().toLower();

    if (t == u"tinyint" || t == u"byte")
        return FieldType::UInt8;
    if (t == u"smallint")
        return FieldType::Int16;
    if (t == u"word")
        return FieldType::UInt16;
    if (t == u"int" || t == u"integer")
        return FieldType::Int32;
    if (t == u"bigint")
        return FieldType::Int64;
    if (t == u"float" || t == u"real" || t == u"double" || t == u"double precision")
        return FieldType::Float;
    // Any other word, e.g. "varchar" or "date", gives Text.
    return FieldType::Text;
}

bool isIntegerType(FieldType t)
{
    switch (t) {
    case FieldType::UInt8:
    case FieldType::Int16:
    case FieldType::UInt16:
    case FieldType::Int32:
    case FieldType::Int64: return true;
    default: return false;
    }
}

bool isNumericType(FieldType t)
{
    return isIntegerType(t) || t == FieldType::Float;
}

qint64 fieldMin(FieldType t)
{
    // Int64, Float and Text all fall to the default and get the full qint64 range.
    switch (t) {
    case FieldType::UInt8:
    case FieldType::UInt16: return 0;
    case FieldType::Int16: return std::numeric_limits<qint16>::min();
    case FieldType::Int32: return std::numeric_limits<qint32>::min();
    default: return std::numeric_limits<qint64>::min();
    }
}

qint64 fieldMax(FieldType t)
{
    switch (t) {
    case FieldType::UInt8: return std::numeric_limits<quint8>::max();
    case FieldType::Int16: return std::numeric_limits<qint16>::max();
    case FieldType::UInt16: return std::numeric_limits<quint16>::max();
    case FieldType::Int32: return std::numeric_limits<qint32>::max();
    default: return std::numeric_limits<qint64>::max();
    }
}

bool isIntegralVariant(const QVariant &v)
{
    // Bool counts as integral. ULongLong is checked against the qint64 maximum, so 2^63 is
    // rejected; floating types are not integral even when whole, e.g. 3.0.
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    case QMetaType::ULongLong:
        return v.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default: return false;
    }
}
