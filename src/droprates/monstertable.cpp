/*
 * The file turns the monster table's stored rows into a full list of names and hands it to the
 * name-based DeleteOrphanDropFiles from maintenance.h. AllMonsterNames throws before anything is
 * deleted when the table has no Name column.
 */
#include "monstertable.h"

#include "errors.h"
#include "gamedatabase.h"
#include "tablestore.h"

QStringList AllMonsterNames(const TableStore &monsterTable)
{
    const int name = monsterTable.columnIndex(QStringLiteral("Name"));
    if (name < 0)
        throw AppError(QStringLiteral("怪物表没有 Name 字段，未删除任何文件"));
    QStringList names;
    names.reserve(monsterTable.rowCount());
    for (int p = 0; p < monsterTable.rowCount(); ++p)
        names.append(monsterTable.value(p, name).toString());
    return names;
}

DeleteOrphansResult DeleteOrphanDropFiles(const QString &root, const TableStore &monsterTable)
{
    const GameDatabase *db = monsterTable.database();
    // Without every monster no file can be known to have none.
    if (!db || !db->isOpen() || !monsterTable.holdsRows() || monsterTable.loading()) {
        DeleteOrphansResult refused;
        refused.refused = true;
        return refused;
    }
    return DeleteOrphanDropFiles(root, AllMonsterNames(monsterTable));
}
