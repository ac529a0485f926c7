/*
 * Wraps a name in double quotes and doubles each inner quote, so a"b becomes "a""b".
 */
#include "sqlquote.h"

QString quoteIdentifier(const QString &name)
{
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += u'"';
    for (QChar c : name) {
        if (c == u'"')
            quoted += u'"';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}
