#pragma once
// What a game-table tab does when its record navigator raises AfterSaveDBDate:
// the navigator's Insert and Delete only ask, the host inserts, deletes and
// saves. This is the window's side: moving, inserting and editing are the
// view's own business; deleting selected rows lends the view to the table's
// row delete (rowdelete.h).
#include "saveview.h"

#include <QList>

class Dataset;

// The navigator's buttons as the host sees them, in the navigator's order.
enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

// The host's part of one button:
//  First/Prior/Next/Last, Edit, Post: save;
//  Insert: to the last row, append an empty row, save (it is written at once);
//  Delete: no wholly selected row: the current row; with selected rows and
//          batchDel: exactly those rows (in one transaction: all or none);
//          with selected rows and no batchDel: nothing. Then save.
//  Cancel, Refresh: nothing.
// wholeRowsSelected are shown-row numbers. Returns true when the table changed
// (a row was written or deleted), so a host can refresh views that follow it.
bool NavigatorHostAction(Dataset &view, NavButton button, const QList<int> &wholeRowsSelected,
                         bool batchDel);
