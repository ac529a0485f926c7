#pragma once
// Renumbering of a game table: the rows given (those a view shows, in its
// order) get ClassID first, first+1, … in their order and ClassName prefix +
// number.
//
// The whole run is one transaction that applies a plan of renumberplan.h, so
// a table in any order renumbers without a UNIQUE collision, and rows that
// already carry their number are not written at all: two set statements over a
// mapping of rowids to numbers, or, where the engine refuses those, one UPDATE
// per row in the order of the step plan. Any refusal of the engine rolls
// everything back: the table is left exactly as it was.
#include "captions.h"
#include "confirmchange.h"

#include <QString>
#include <functional>
#include <vector>

class TableStore;

struct RenumberRange {
    qint64 first = 0;
    QString prefix;
};
// Items from 0 "Item_", monsters from 200000 "mon_", skills from 100000 "Skill_".
RenumberRange renumberRange(GameTable table);

// Called now and then with the rows done so far and the total.
using RenumberProgress = std::function<void(int done, int total)>;

struct RenumberResult {
    int rows = 0;  // rows renumbered (those given)
    int written = 0;  // rows whose values actually changed
    QString backup;  // the backup file ("" when there was no database file to copy)
    bool cancelled = false;  // the operator did not want the plan written: nothing was
};

// The whole operation over the stored rows `rows` of a table (every row read;
// the window lends its view, lifting its search text and, when the filter is
// the item category filter, its filter, and passes the rows it then shows):
//  1. backs the game database up into the server root's backup folder with the
//     reason "排序_" (CheckedBackup throws when no complete copy can be made;
//     nothing else runs then; the copy's check runs while the rows are written,
//     and a copy that fails it rolls the run back with the backup's error);
//  2. renumbers the rows in their order.
// Throws AppError on failure; the table is then unchanged and the backup stays.
// With confirm, the plan of step 2 is described as a change of the rows and
// handed to it before the backup; when it answers no, nothing at all is done
// (no backup either) and the result says cancelled. What it answered yes to is
// what is written.
RenumberResult RenumberTable(TableStore &table, const std::vector<int> &rows,
                             const RenumberRange &range, const QString &serverRoot,
                             const RenumberProgress &progress = {},
                             const ConfirmChange &confirm = {});

// Step 2 alone (no backup).
RenumberResult RenumberRows(TableStore &table, const std::vector<int> &rows,
                            const RenumberRange &range, const RenumberProgress &progress = {});
