#pragma once
// Quoting for the few texts the table operations put into SQL or filter text.
// Identifiers: quoteIdentifier of the database layer.
#include "sqlquote.h"

#include <QString>

// A text literal for SQL or a filter expression: 'text', inner ' doubled.
inline QString quoteText(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
