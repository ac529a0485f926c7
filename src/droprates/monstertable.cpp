#include "monstertable.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"

std::optional<QStringList> AllMonsterNames(Dataset &monsterTable)
{
    if (!monsterTable.database() || !monsterTable.database()->isOpen())
        return std::nullopt;
    if (monsterTable.isActive())
        monsterTable.refresh();
    else
        monsterTable.open();
    const int name = monsterTable.columnIndex(QStringLiteral("Name"));
    if (name < 0)
        throw AppError(QStringLiteral("怪物表没有 Name 字段，未删除任何文件"));
    QStringList names;
    names.reserve(monsterTable.physicalCount());
    for (int p = 0; p < monsterTable.physicalCount(); ++p)
        names.append(monsterTable.storedValue(p, name).toString());
    monsterTable.close();
    return names;
}

DeleteOrphansResult DeleteOrphanDropFiles(const QString &root, Dataset &monsterTable)
{
    const std::optional<QStringList> names = AllMonsterNames(monsterTable);
    if (!names) {
        DeleteOrphansResult refused;
        refused.refused = true;
        return refused;
    }
    return DeleteOrphanDropFiles(root, *names);
}
