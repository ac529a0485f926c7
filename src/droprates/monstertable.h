#pragma once
// The drop-file operations that need the monster table itself, not the list a
// window shows: "一键删除无怪物主爆率" must know every monster of the table.
#include <QString>
#include <QStringList>
#include <optional>

#include "maintenance.h"

class Dataset;

// The Name of every row of the table behind the view (re-read, or opened for
// this call and closed again). Nothing when the view's database is not open.
// Throws AppError when the table has no Name column.
std::optional<QStringList> AllMonsterNames(Dataset &monsterTable);

// DeleteOrphanDropFiles over every monster of the table; refused (nothing
// deleted, result.refused set) when the database is not open.
DeleteOrphansResult DeleteOrphanDropFiles(const QString &root, Dataset &monsterTable);

// What the window says when the deletion is refused.
inline constexpr char16_t kDeleteNeedsDatabase[] =
    u"数据库未打开，无法判断爆率文件属于哪个怪物，未删除任何文件！";
