/*
 * These functions set up a DataGrid over a monster Dataset so that it shows only the Name column,
 * with a check box on each row, and they read names back from it. setup attaches the dataset and
 * ends with applyColumns, which callers run again each time the dataset reopens. Every name lookup
 * goes through nameColumn, which gives -1 when there is no dataset or it has no columns yet. In
 * that case nameAt returns "" and the name lists hold empty strings.
 */
#include "monsterlist.h"

#include "datagrid.h"
#include "dataset.h"
#include "datasetmodel.h"

#include <QHeaderView>
#include <QTableView>

namespace MonsterList {

int nameColumn(const Dataset *monsters)
{
    // A null dataset or one with no columns yet gives -1; otherwise the result is whatever
    // columnIndex reports for "Name", and callers treat any negative value as no Name column.
    return monsters && monsters->columnCount() > 0 ? monsters->columnIndex(QStringLiteral("Name"))
                                                   : -1;
}

void setup(DataGrid *grid, Dataset *monsters)
{
    grid->setDataset(monsters);
    grid->setReadOnly(true);
    grid->setRowCheckBoxes(true);
    grid->setEmptyText(QStringLiteral("暂无任何数据"));
    QTableView *view = grid->view();
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAlternatingRowColors(true);
    view->horizontalHeader()->setStretchLastSection(true);
    applyColumns(grid);
}

void applyColumns(DataGrid *grid)
{
    Dataset *ds = grid->dataset();
    const int name = nameColumn(ds);
    if (name < 0)
        return;
    // Visibility is rewritten only if some column differs from the wanted state. For example, with
    // Name at column 2 of 5 and only column 2 already visible, no setColumnVisible call is made.
    bool changed = false;
    for (int c = 0; c < ds->columnCount(); ++c) {
        if (ds->column(c).visible != (c == name)) {
            changed = true;
            break;
        }
    }
    if (changed) {
        for (int c = 0; c < ds->columnCount(); ++c)
            ds->setColumnVisible(c, c == name);
    }
    // The check column is set again on every call, even when no visibility changed.
    grid->model()->setCheckColumn(name);
    grid->syncColumns();
}

namespace {
    void setAll(DataGrid *grid, bool checked)
    {
        DatasetModel *m = grid->model();
        grid->beginUpdate();
        // Only the model's rows are changed, that is, the rows the list shows now.
        for (int row = 0; row < m->rowCount(); ++row)
            m->setRowChecked(row, checked);
        grid->endUpdate();
    }
}  // namespace

void checkAll(DataGrid *grid)
{
    setAll(grid, true);
}

void clearChecks(DataGrid *grid)
{
    setAll(grid, false);
}

void invertChecks(DataGrid *grid)
{
    // Checks are toggled in place: the current row never moves.
    DatasetModel *m = grid->model();
    grid->beginUpdate();
    // Each row's own state is flipped: a list with rows 0 and 2 of 3 checked ends with only row 1
    // checked.
    for (int row = 0; row < m->rowCount(); ++row)
        m->setRowChecked(row, !m->isRowChecked(row));
    grid->endUpdate();
}

QString nameAt(const DataGrid *grid, int row)
{
    const Dataset *ds = grid->dataset();
    const int name = nameColumn(ds);
    // The row is checked against the dataset's recordCount and then used as a record number, so
    // model rows and dataset records share one index.
    if (name < 0 || row < 0 || row >= ds->recordCount())
        return {};
    return ds->textAt(row, name);
}

QStringList checkedNames(const DataGrid *grid)
{
    QStringList names;
    const DatasetModel *m = grid->model();
    if (!m)
        return names;
    for (int row = 0; row < m->rowCount(); ++row) {
        // A checked row whose name cannot be read adds "" instead of being skipped.
        if (m->isRowChecked(row))
            names.append(nameAt(grid, row));
    }
    return names;
}

QStringList shownNames(const DataGrid *grid)
{
    QStringList names;
    const DatasetModel *m = grid->model();
    if (!m)
        return names;
    // The list gets one entry per shown row, in display order, empty names included.
    names.reserve(m->rowCount());
    for (int row = 0; row < m->rowCount(); ++row)
        names.append(nameAt(grid, row));
    return names;
}

}  // namespace MonsterList
