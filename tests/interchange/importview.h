#pragma once
// The import called as its dialog calls it: the view lent (its search and,
// for the item table, its filter set aside), every row read, the table given
// to the import, and the item view's category filter put back once rows may
// have changed.
#include "dataset.h"
#include "tableimport.h"
#include "viewloan.h"

inline ImportResult importIntoView(Dataset &view, GameTable table, const QString &text,
                                   const ImportOptions &o, const QString &categoryFilter,
                                   const ImportProgress &progress = {},
                                   const ConfirmChange &confirm = {})
{
    const bool items = table == GameTable::Item;
    ViewLoan loan(view, {.search = true, .filter = items});
    loan.stayWhereLeft();
    view.fetchAll();
    ImportResult result;
    try {
        result = ImportTable(view.table(), table, text, o, progress, confirm);
    } catch (...) {
        if (items)
            loan.putBackFilter(categoryFilter);
        throw;
    }
    if (items && !result.refused && !result.cancelled)
        loan.putBackFilter(categoryFilter);
    loan.giveBack();
    return result;
}
