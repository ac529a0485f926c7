#pragma once
// The suit list's save and import called as the suit tab calls them: the tab
// lends its view (ViewLoan) and hands them the suit table, then the view shows
// where they left things.
#include "dataset.h"
#include "suitfile.h"
#include "suittable.h"
#include "viewloan.h"

namespace SuitTest {

// The save button: every suit, with the search set aside and the categories
// off; the cursor ends on the last suit written.
inline SuitSaveResult saveSuitsInView(Dataset &view, SuitIni &ini, TSuite &suite,
                                      const QString &serverRoot, QString &currentPath)
{
    ViewLoan loan(view, {.search = true});
    view.clearFilter();
    SuitSaveResult r = SaveSuits(view.table(), ini, suite, serverRoot, currentPath);
    if (r.lastWritten >= 0)
        loan.returnTo(view.table().bookmark(r.lastWritten));
    return r;
}

// The import button: a view never opened starts empty; the suits go after
// every row and the view comes back to its filter on its first row.
inline SuitImportResult importSuitsInView(const QString &file, Dataset &view, const SuitIni &ini,
                                          TSuite &suite)
{
    if (!view.isActive()) {
        if (view.columnCount() != SuitCol::Count)
            makeSuitTable(view);
        view.open();
        startEmptySuitTable(view.table(), ini, suite);
    }
    ViewLoan loan(view, {.filter = true});
    loan.returnToFirst();
    return ImportSuits(file, view.table(), suite);
}

}  // namespace SuitTest
