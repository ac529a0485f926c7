#pragma once
// Names put into SQL text. Values never are: they are bound as parameters.
#include <QString>

// A table or column name as an SQL identifier: in double quotes, an inner double
// quote doubled. Any name is then one identifier, whatever it holds (blanks,
// quotes, semicolons, keywords, Chinese).
QString quoteIdentifier(const QString &name);
