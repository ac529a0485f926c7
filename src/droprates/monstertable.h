#pragma once
// The drop-file operations that need the monster table itself, not the list a
// window shows: "一键删除无怪物主爆率" must know every monster of the table.
#include <QString>
#include <QStringList>

#include "maintenance.h"

class TableStore;

// The Name of every stored row of the monster table (the caller has read
// every row as the database holds it now). Throws AppError when the table has
// no Name column.
QStringList AllMonsterNames(const TableStore &monsterTable);

// DeleteOrphanDropFiles over every monster of the table; refused (nothing
// deleted, result.refused set) when its database is not open or its rows were
// not read.
DeleteOrphansResult DeleteOrphanDropFiles(const QString &root, const TableStore &monsterTable);

// What the window says when the deletion is refused.
inline constexpr char16_t kDeleteNeedsDatabase[] =
    u"数据库未打开，无法判断爆率文件属于哪个怪物，未删除任何文件！";
