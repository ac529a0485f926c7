#pragma once
// The operations over a table, called as their windows call them: the window
// lends its view (ViewLoan), every row is read, and the operation gets the
// table and the stored rows it works on.
#include "dataset.h"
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
