#pragma once
// The export called as its dialog calls it: the view lent (mode 2 with its
// search text set aside), every row read, and the rows it then shows given
// to the export.
#include "dataset.h"
#include "tableexport.h"
#include "viewloan.h"

// The rows of a view, ready to be written, for as long as the view is lent.
struct LentExportRows {
    LentExportRows(Dataset &view, const ExportOptions &o)
        : loan(view, {.search = o.outMode == 2}), rows(view.table(), everyShownRow(view), o)
    {
    }
    static std::vector<int> everyShownRow(Dataset &view)
    {
        view.fetchAll();
        return view.shownStoredRows();
    }
    ViewLoan loan;
    ExportRows rows;
};

inline QString exportView(Dataset &view, const ExportOptions &o)
{
    LentExportRows lent(view, o);
    const QString path = exportPath(o);
    writeExportFile(path, lent.rows);
    return path;
}

inline QString exportViewText(Dataset &view, const ExportOptions &o)
{
    ViewLoan loan(view, {.search = o.outMode == 2});
    view.fetchAll();
    return buildExportText(view.table(), view.shownStoredRows(), o);
}
