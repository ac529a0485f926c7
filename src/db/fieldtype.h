#pragma once
#include <QString>
#include <QVariant>

// The field type of a column, from its declared type: tinyint/byte 8-bit
// unsigned, smallint 16-bit signed, word 16-bit unsigned, int/integer 32-bit
// signed, bigint 64-bit, float/real/double floating point, anything else text.
enum class FieldType { UInt8, Int16, UInt16, Int32, Int64, Float, Text };

FieldType fieldTypeFromDeclared(const QString &declaredType);
bool isIntegerType(FieldType t);
bool isNumericType(FieldType t);
// The range an integer field type can hold.
qint64 fieldMin(FieldType t);
qint64 fieldMax(FieldType t);

// Whether v holds a whole number that fits in 64 signed bits.
bool isIntegralVariant(const QVariant &v);
