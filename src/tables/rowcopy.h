#pragma once
// Row copy: the current row goes into its table again under the next number
// of the table's identifier space (the count of all rows plus the offset),
// with "*" after its name. The values are bound as statement parameters in
// their own types, so a quote in a name is just a character and NULL stays NULL.
#include "captions.h"

#include <QString>

class Dataset;

struct RowCopyRule {
    qint64 offset = 0;
    QString prefix;
    int nameColumn = 3;  // by position in the table's column order
};
// Items: 0, "Item_", column 3; monsters: 200000, "mon_", column 3; skills: 100000, "Skill_",
// column 5.
RowCopyRule rowCopyRule(GameTable table);

enum class RowCopyResult { Nothing, Inserted, Refused };

// Copies the view's current row. Nothing when the view shows no rows. A refused
// insert (most often a number that is taken because the numbers have a gap)
// inserts nothing and gives Refused with the engine's text in *refusal. Either
// way the view is re-read and stays on the row it was on. Errors other than the
// insert's throw.
RowCopyResult CopyDatas(Dataset &view, const RowCopyRule &rule, QString *refusal = nullptr);
