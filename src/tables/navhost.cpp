#include "navhost.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "guard.h"

#include <algorithm>

bool SaveView(Dataset &view)
{
    if (!view.isActive())
        return false;
    const auto state = view.state();
    if (state != Dataset::State::Edit && state != Dataset::State::Insert)
        return false;
    // Shown in the status bar, never as a box: the row stays as typed so the
    // user can correct it.
    return runGuarded([&] { view.post(); });
}

namespace {

void deleteRows(Dataset &view, const QList<int> &rows)
{
    QList<Dataset::Bookmark> marks;
    for (int r : rows) {
        const Dataset::Bookmark b = view.bookmarkAt(r);
        if (b > 0)
            marks << b;
    }
    if (marks.isEmpty())
        return;
    GameDatabase *db = view.database();
    if (!db) {
        for (Dataset::Bookmark b : marks)
            if (view.gotoBookmark(b))
                view.deleteRow();
        return;
    }
    // One transaction: either every selected row goes or, on a refusal, none;
    // the view is then re-read so it shows what the table holds.
    view.disableControls();
    try {
        Transaction tx(*db);
        for (Dataset::Bookmark b : marks)
            if (view.gotoBookmark(b))
                view.deleteRow();
        tx.commit();
    } catch (...) {
        view.enableControls();
        runGuarded([&] { view.refresh(); });
        throw;
    }
    view.enableControls();
}

}  // namespace

bool NavigatorHostAction(Dataset &view, TRzNavigatorButton button, const QList<int> &wholeRowsSelected,
                         bool batchDel)
{
    if (!view.isActive())
        return false;
    switch (button) {
    case nbFirst:
    case nbPrior:
    case nbNext:
    case nbLast:
    case nbEdit:
    case nbPost:
        return SaveView(view);
    case nbInsert:
        // A pending row is saved first; if that is refused, no second row is started.
        if (!SaveView(view) && view.state() != Dataset::State::Browse)
            return false;
        view.last();
        view.append();
        return SaveView(view);
    case nbDelete: {
        bool changed = false;
        if (wholeRowsSelected.isEmpty()) {
            if (view.recNo() >= 0) {
                view.deleteRow();
                changed = true;
            }
        } else if (batchDel) {
            deleteRows(view, wholeRowsSelected);
            changed = true;
        }
        return SaveView(view) || changed;
    }
    case nbCancel:
    case nbRefresh:
        return false;
    }
    return false;
}
