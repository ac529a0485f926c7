#pragma once
// What a game-table tab does when its record navigator raises AfterSaveDBDate:
// the navigator's Insert and Delete only ask, the host inserts, deletes and
// saves. Also the save of the grids' save triggers (cell click, wheel, up/down).
#include "navigatorbutton.h"

#include <QList>

class Dataset;

// Posts the view's pending insert or edit. Returns true when a row was written.
// A refused row stays pending (nothing typed is lost) and the engine's text goes
// to the status bar through the error hook; the result is then false.
bool SaveView(Dataset &view);

// The host's part of one button:
//  First/Prior/Next/Last, Edit, Post: save;
//  Insert: to the last row, append an empty row, save (it is written at once);
//  Delete: no wholly selected row: the current row; with selected rows and
//          batchDel: exactly those rows (in one transaction: all or none);
//          with selected rows and no batchDel: nothing. Then save.
//  Cancel, Refresh: nothing.
// wholeRowsSelected are shown-row numbers. Returns true when the table changed
// (a row was written or deleted), so a host can refresh views that follow it.
bool NavigatorHostAction(Dataset &view, TRzNavigatorButton button, const QList<int> &wholeRowsSelected,
                         bool batchDel);
