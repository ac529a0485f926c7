#pragma once
// Row copy: the current row goes into its table again under the next number
// of the table's identifier space (the count of all rows plus the offset),
// with "*" after its name. The values are bound as statement parameters in
// their own types, so a quote in a name is just a character and NULL stays NULL.
#include "captions.h"

#include <QString>

class TableStore;

struct RowCopyRule {
    qint64 offset = 0;
    QString prefix;
    int nameColumn = 3;  // by position in the table's column order
};
// Items: 0, "Item_", column 3; monsters: 200000, "mon_", column 3; skills: 100000, "Skill_",
// column 5.
RowCopyRule rowCopyRule(GameTable table);

enum class RowCopyResult { Nothing, Inserted, Refused };

// Copies the stored row `row` of the table (every row read; -1: nothing to
// copy) into the database, and puts the copy as stored among the table's rows
// (its views show it whatever their filters). Nothing when there is no row. A
// refused insert (most often a number that is taken because the numbers have
// a gap) inserts nothing and gives Refused with the engine's text in *refusal.
// Errors other than the insert's throw.
RowCopyResult CopyDatas(TableStore &table, int row, const RowCopyRule &rule,
                        QString *refusal = nullptr);
