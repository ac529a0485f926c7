#pragma once
// The operations over a table, called as their windows call them: the window
// lends its view (ViewLoan), every row is read, and the operation gets the
// table and the stored rows it works on.
#include "dataset.h"
#include "keywordreplace.h"
#include "renumber.h"
#include "rowcopy.h"
#include "viewloan.h"

// Copies the view's current row, as the row copy key (F1) does.
inline RowCopyResult copyCurrentRow(Dataset &view, const RowCopyRule &rule,
                                    QString *refusal = nullptr)
{
    ViewLoan loan(view);
    view.fetchAll();
    const int row = view.recNo() >= 0 ? view.physicalRow(view.recNo()) : -1;
    return CopyDatas(view.table(), row, rule, refusal);
}

// Renumbers the rows the view shows with its search text (and, with
// liftFilter, its filter) set aside, as the sort button does.
inline RenumberResult renumberView(Dataset &view, const RenumberRange &range,
                                   const QString &serverRoot, bool liftFilter,
                                   const RenumberProgress &progress = {},
                                   const ConfirmChange &confirm = {})
{
    ViewLoan loan(view, {.search = true, .filter = liftFilter});
    loan.returnToFirst();
    view.fetchAll();
    return RenumberTable(view.table(), view.shownStoredRows(), range, serverRoot, progress,
                         confirm);
}

// Renumbers the rows the view shows now, without a backup.
inline RenumberResult renumberShown(Dataset &view, const RenumberRange &range)
{
    ViewLoan loan(view);
    view.fetchAll();
    return RenumberRows(view.table(), view.shownStoredRows(), range);
}

// The keyword replace over the items the view shows with its search text
// (and, with liftFilter, its filter) set aside, as its dialog runs it.
inline KeywordReplaceResult repItemView(Dataset &view, const QList<KeywordPair> &pairs,
                                        const QString &serverRoot, bool liftFilter,
                                        const ConfirmChange &confirm = {})
{
    ViewLoan loan(view, {.search = true, .filter = liftFilter});
    loan.returnToFirst();
    view.fetchAll();
    return RepItem(view.table(), view.shownStoredRows(), pairs, serverRoot, confirm);
}

// The same over the monsters (their filter stays).
inline KeywordReplaceResult repMonView(Dataset &view, const QList<KeywordPair> &pairs,
                                       const QString &serverRoot, bool moveDropFiles,
                                       const ConfirmChange &confirm = {})
{
    ViewLoan loan(view, {.search = true});
    loan.returnToFirst();
    view.fetchAll();
    return RepMon(view.table(), view.shownStoredRows(), pairs, serverRoot, moveDropFiles, confirm);
}
