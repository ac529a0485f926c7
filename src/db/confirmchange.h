#pragma once
// The question a bulk operation asks between describing its change and
// writing it: here is the change (and what the operator should know beside it,
// such as a row the table will refuse); write it? The window shows a preview
// and answers; without a question the operation writes at once.
#include <QStringList>
#include <functional>

class TableChange;

using ConfirmChange = std::function<bool(TableChange &change, const QStringList &notes)>;
