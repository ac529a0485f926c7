#pragma once
// The one place that writes a pending edit of a view on behalf of a control:
// the grid when its current row changes, the navigator's post button, and the
// table tab's save triggers (cell click, wheel, arrow keys, navigator host).
#include "dataset.h"

// Posts the view's pending insert or edit. Returns true when a row was written.
// A refused row stays pending (nothing typed is lost) and the engine's text goes
// to the status bar through the error hook; the result is then false.
bool SaveView(Dataset &view);
// Whether the view holds a pending insert or edit that SaveView would write.
bool hasPendingEdit(const Dataset &view);
