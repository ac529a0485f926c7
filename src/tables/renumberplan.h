#pragma once
// The plan of a renumbering, apart from any database: which row takes which
// number and in what order, so that no step ever gives a row a number another
// row still holds.
//
// Rows move out of each other's way: a row whose new number is still held by
// another row that will move waits for it; a ring of rows that all wait on
// each other is broken by parking one of them on a temporary number below
// every number in use. Rows that already carry their number and name get no
// step at all.
#include <QtGlobal>
#include <optional>
#include <vector>

struct RenumberPlanInput {
    qint64 first = 0;  // the number of the first row to renumber
    // The rows to renumber, in their new order: their ClassID now (none for
    // NULL or a value that is no number) and whether their ClassName already
    // is the one their new number gives.
    std::vector<std::optional<qint64>> ids;
    std::vector<bool> nameRight;
    // The ClassID of every row of the table, the renumbered ones included.
    std::vector<std::optional<qint64>> tableIds;
    // The lowest ClassID in the table, if any; temporary numbers go below it.
    std::optional<qint64> lowest;
    // The rowid of each row to renumber (planRenumberingPasses only).
    std::vector<qint64> rowIds;
};

struct RenumberStep {
    int row = 0;  // index into the rows to renumber
    qint64 number = 0;  // the ClassID the row gets
    // A temporary number (ClassID only) that frees the row's number for the
    // row waiting on it; the row takes its own number in a later step.
    bool park = false;

    bool operator==(const RenumberStep &o) const = default;
};

// The steps in the order they are to be written. A row waiting for a number
// that a row outside the renumbered set holds (or several rows hold at once)
// still gets its step, last: the table's constraints decide then.
std::vector<RenumberStep> planRenumbering(const RenumberPlanInput &input);

// The same renumbering as two set statements, for an engine that applies the
// rows of one UPDATE in ascending rowid order and checks each row's UNIQUE
// constraints when it writes that row: first the parked rows take their
// temporary numbers, then every written row takes its number and name. A row
// is parked when a row before it in rowid order wants its number; every other
// row's number is free by the time the row wanting it comes (the row holding
// it came earlier and moved on). A number held by a row outside the renumbered
// set (or by several rows) is left to the table's constraints, as above.
struct RenumberPasses {
    std::vector<int> write;  // rows whose ClassID or ClassName changes, ascending
    std::vector<std::pair<int, qint64>> park;  // row, temporary ClassID; ascending rows
};
RenumberPasses planRenumberingPasses(const RenumberPlanInput &input);
