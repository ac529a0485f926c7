#pragma once
// Row delete: stored rows of a table go, every one or, when the database
// refuses one, none; the whole run is one change for undo.
#include <vector>

class TableStore;

// Deletes the stored rows `rows` of the table (its physical rows;
// Dataset::storedRows gives them for shown rows) in one transaction, and takes
// them out of the table's rows once it has committed; its views follow and keep
// their filters. The change ("删除 N 条记录") holds the rows as the database held
// them, for an undo to put back. A row named twice goes once. Throws AppError
// with the engine's text when a row is refused: nothing is deleted then.
// Returns how many rows went.
int DeleteRows(TableStore &table, const std::vector<int> &rows);
