#include "navhost.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "guard.h"
#include "sqltext.h"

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
            auto st = db->prepare(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoteIdentifier(view.tableName())));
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
