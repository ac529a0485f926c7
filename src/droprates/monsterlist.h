#pragma once
// The monster list of the drop-rate tab and of the batch-add dialog: a DataGrid
// over UniMonster1 that shows the Name column only, read-only, one check box per
// row. The checked rows are the list's selection.
#include <QStringList>

class DataGrid;
class Dataset;

namespace MonsterList {

// Read-only, the "暂无任何数据" empty text, check boxes, one current row at a time.
void setup(DataGrid *grid, Dataset *monsters);
// Shows the Name column only and puts the check boxes there (after every open:
// opening builds the columns anew).
void applyColumns(DataGrid *grid);
int nameColumn(const Dataset *monsters);

// "全  选", "反  选", "取  消" over the rows the list shows.
void checkAll(DataGrid *grid);
void invertChecks(DataGrid *grid);
void clearChecks(DataGrid *grid);

QStringList checkedNames(const DataGrid *grid);
QStringList shownNames(const DataGrid *grid);
// The Name of a shown row ("" when there is none).
QString nameAt(const DataGrid *grid, int row);

}  // namespace MonsterList
