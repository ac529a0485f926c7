#pragma once
// Chinese column captions of the three game tables ("upper|lower" two-level
// titles), the caption update of a table view and class-column hiding.
#include "gametables.h"

#include <QList>
#include <QPair>
#include <QString>

class Dataset;

namespace Captions {
// The caption table of a table, in the order it is built.
const QList<QPair<QString, QString>> &entries(GameTable table);
// The caption of a column (names compared exactly, case included); empty when none.
QString caption(GameTable table, const QString &column);
// With on: every column that has a caption gets it as its title, others keep
// theirs; without: every title is emptied (the column name shows). A closed
// view is left alone.
void apply(Dataset &view, GameTable table, bool on);
// Hides (or shows) the first three columns (ClassID, ClassName, ClassType) of an open view.
void hideClassColumns(Dataset &view, bool hide);
}  // namespace Captions
