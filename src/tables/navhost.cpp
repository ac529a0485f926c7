#include "navhost.h"

#include "dataset.h"
#include "rowdelete.h"
#include "viewloan.h"

#include <vector>

namespace {

// The row the cursor goes to after a delete: the current row when it stays;
// when it goes, the first row after it that stays, else the last that stays.
Dataset::Bookmark rowAfterDelete(const Dataset &view, const std::vector<bool> &going)
{
    const int cur = view.recNo();
    if (cur < 0)
        return -1;
    for (int r = cur; r < int(going.size()); ++r)
        if (!going[size_t(r)])
            return view.bookmarkAt(r);
    for (int r = cur - 1; r >= 0; --r)
        if (!going[size_t(r)])
            return view.bookmarkAt(r);
    return -1;
}

// The selected rows go through the table; the view is lent for it so that a
// pending edit is posted first and the grid hears one reset.
bool deleteSelected(Dataset &view, const QList<int> &shownRows)
{
    ViewLoan loan(view);
    std::vector<bool> going(size_t(view.recordCount()), false);
    QList<int> rows;
    for (int r : shownRows)
        if (r >= 0 && r < view.recordCount()) {
            rows << r;
            going[size_t(r)] = true;
        }
    loan.returnTo(rowAfterDelete(view, going));
    return DeleteRows(view.table(), view.storedRows(rows)) > 0;
}

}  // namespace

bool NavigatorHostAction(Dataset &view, NavButton button, const QList<int> &wholeRowsSelected,
                         bool batchDel)
{
    if (!view.isActive())
        return false;
    switch (button) {
    case NavButton::First:
    case NavButton::Prior:
    case NavButton::Next:
    case NavButton::Last:
    case NavButton::Edit:
    case NavButton::Post: return SaveView(view);
    case NavButton::Insert:
        // A pending row is saved first; if that is refused, no second row is started.
        if (!SaveView(view) && view.state() != Dataset::State::Browse)
            return false;
        view.last();
        view.append();
        return SaveView(view);
    case NavButton::Delete: {
        bool changed = false;
        if (wholeRowsSelected.isEmpty()) {
            // The view's own row: a row being typed is only dropped, an edit
            // is dropped before its row goes.
            if (view.recNo() >= 0) {
                view.deleteRow();
                changed = true;
            }
        } else if (batchDel) {
            deleteSelected(view, wholeRowsSelected);
            changed = true;
        }
        return SaveView(view) || changed;
    }
    case NavButton::Cancel:
    case NavButton::Refresh: return false;
    }
    return false;
}
