#pragma once
// Quoting for the few texts the table operations put into SQL or filter text.
#include <QString>

// An identifier (table or column name) for SQL: "name", inner " doubled.
inline QString quoteIdentifier(QString name)
{
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A text literal for SQL or a filter expression: 'text', inner ' doubled.
inline QString quoteText(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
