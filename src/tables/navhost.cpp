#include "navhost.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "guard.h"
#include "sqltext.h"

#include <algorithm>

namespace {

// Above this many rows one DELETE per row and a re-read of the view is cheaper
// than taking the rows out of the view one by one.
constexpr int kRereadAbove = 200;

void deleteRows(Dataset &view, const QList<int> &rows)
{
    QList<Dataset::Bookmark> marks;
    QList<qint64> rowIds;
    for (int r : rows) {
        const Dataset::Bookmark b = view.bookmarkAt(r);
        if (b > 0) {
            marks << b;
            rowIds << view.rowId(view.physicalRow(r));
        }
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
    view.checkBrowseMode();
    if (marks.size() > kRereadAbove) {
        {
            Transaction tx(*db);
            auto st = db->prepare(QStringLiteral("DELETE FROM %1 WHERE rowid=?")
                                      .arg(quoteIdentifier(view.tableName())));
            for (qint64 id : rowIds) {
                st->bindInt64(1, id);
                st->execute();
                st->reset();
            }
            tx.commit();
        }
        view.refresh();
        return;
    }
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
    case NavButton::Cancel:
    case NavButton::Refresh: return false;
    }
    return false;
}
