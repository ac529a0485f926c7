#include "navhost.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "guard.h"
#include "sqltext.h"
#include "tablechange.h"
#include "viewloan.h"

#include <algorithm>

namespace {

// Above this many rows one DELETE per row and a re-read of the view is cheaper
// than taking the rows out of the view one by one.
constexpr int kRereadAbove = 200;

// Many rows: one DELETE per row by rowid in one transaction, the rows kept
// as the table holds them for an undo to put back, then the view re-read.
void deleteByRowId(Dataset &view, GameDatabase &db, const QList<qint64> &rowIds,
                   const QString &text)
{
    std::unique_ptr<TableChange> change;
    if (view.keepsChanges())
        change = std::make_unique<TableChange>(view, text);
    {
        Transaction tx(db);
        const QString table = quoteIdentifier(view.tableName());
        auto st = db.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table));
        auto read =
            change ? db.prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid=?").arg(table))
                   : nullptr;
        for (qint64 id : rowIds) {
            if (read) {
                read->bindInt64(1, id);
                change->addDeletedRows(*read);
                read->reset();
            }
            st->bindInt64(1, id);
            st->execute();
            st->reset();
        }
        tx.commit();
    }
    view.recordChange(std::move(change));
    view.refresh();
}

// Fewer rows: taken out of the view one by one in one transaction; a refusal
// takes back every row and re-reads the view so it shows what the table holds.
void deleteThroughView(Dataset &view, GameDatabase &db, const QList<Dataset::Bookmark> &marks,
                       const QString &text)
{
    ChangeGroup group(view, text);
    ViewLoan loan(view);
    loan.stayWhereLeft();
    try {
        Transaction tx(db);
        for (Dataset::Bookmark b : marks)
            if (view.gotoBookmark(b))
                view.deleteRow();
        tx.commit();
    } catch (...) {
        group.discard();
        runGuarded([&] { view.refresh(); });
        throw;
    }
}

// Every selected row goes or, on a refusal, none; the whole run is one step
// on the table's undo stack.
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
    const QString text = QStringLiteral("删除 %1 条记录").arg(marks.size());
    if (!db) {
        ChangeGroup group(view, text);
        for (Dataset::Bookmark b : marks)
            if (view.gotoBookmark(b))
                view.deleteRow();
        return;
    }
    view.checkBrowseMode();
    if (marks.size() > kRereadAbove)
        deleteByRowId(view, *db, rowIds, text);
    else
        deleteThroughView(view, *db, marks, text);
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
