/*
 * Lays out the three table grids in one pass over column indexes, up to the widest grid, visiting
 * at each index every grid that has that column. The first kClassColumns columns are only ever
 * hidden, when their grid's flag is set. Every later column gets a width, 140 if its name matches
 * that table's name column and 70 otherwise. The item grid's Anicount column gets the trigger
 * editor. After the loop, the monster grid's column at index kRaceColumn gets the humanoid opener.
 */
#include "columnlayout.h"

#include "datagrid.h"
#include "dataset.h"
#include "gametables.h"
#include "humanoidopener.h"
#include "triggereditor.h"

namespace {
constexpr int kClassColumns = 3;
constexpr int kWidth = 70;
constexpr int kNameWidth = 140;
constexpr int kRaceColumn = 4;

// Gives 0 for a null grid, a grid without a dataset, or a dataset that is neither pending open nor
// active, so such a grid is skipped everywhere below.
int columnCount(const DataGrid *grid)
{
    const Dataset *ds = grid ? grid->dataset() : nullptr;
    return ds && (ds->openPending() || ds->isActive()) ? ds->columnCount() : 0;
}
}  // namespace

void ApplyColumnLayout(const TableGrids &grids, const ClassFlags &hideClass)
{
    struct Grid {
        DataGrid *grid;
        bool hideClass;
        QString nameColumn;
    };
    const Grid all[3] = {
        {grids.items, hideClass.items, gameTable(GameTable::Item).nameColumn},
        {grids.monsters, hideClass.monsters, gameTable(GameTable::Monster).nameColumn},
        {grids.skills, hideClass.skills, gameTable(GameTable::Skill).nameColumn}};
    int widest = 0;
    for (const Grid &g : all)
        widest = qMax(widest, columnCount(g.grid));

    for (int i = 0; i < widest; ++i) {
        for (const Grid &g : all) {
            if (i >= columnCount(g.grid))
                continue;
            Dataset *ds = g.grid->dataset();
            if (i < kClassColumns) {
                // The flag only hides; a cleared flag leaves the column as it is.
                if (g.hideClass)
                    ds->setColumnVisible(i, false);
                continue;
            }
            // Titles are drawn centred by the grid in every column.
            const QString name = ds->column(i).name;
            // The match ignores case: with a name column "Name", a column "NAME" gets 140 and
            // "Level" gets 70.
            const bool isName = name.compare(g.nameColumn, Qt::CaseInsensitive) == 0;
            g.grid->setColumnWidth(i, isName ? kNameWidth : kWidth);
            if (g.grid == grids.items &&
                name.compare(QLatin1String("Anicount"), Qt::CaseInsensitive) == 0)
                TriggerEditor::bind(g.grid, name);
        }
    }
    // Index 4 exists only when there are at least five columns; a grid of four columns, or one
    // counted as 0, gets no opener.
    if (columnCount(grids.monsters) > kRaceColumn)
        HumanoidOpener::bind(grids.monsters, grids.monsters->dataset()->column(kRaceColumn).name);
}
