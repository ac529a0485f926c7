#include "gametables.h"

namespace {

// The import has always written "Mon_" for SQLite text but "mon_" for DBC text
// and renumbering; the game server reads ClassName as it is, so each keeps its own.
const GameTableFacts kFacts[] = {
    {GameTable::Item, QStringLiteral("item"), 0, QStringLiteral("Item_"), QStringLiteral("Item_"),
     QStringLiteral("item_"), QStringLiteral("Name"), 3, 4, 47, QStringLiteral("物品"),
     QStringLiteral("UniStdItems")},
    {GameTable::Monster, QStringLiteral("monster"), 200000, QStringLiteral("mon_"),
     QStringLiteral("Mon_"), QStringLiteral("mon_"), QStringLiteral("Name"), 3, 4, 29,
     QStringLiteral("怪物"), QStringLiteral("UniMonster")},
    {GameTable::Skill, QStringLiteral("skill"), 100000, QStringLiteral("Skill_"),
     QStringLiteral("Skill_"), QStringLiteral("Skill_"), QStringLiteral("SkillName"), 5, 6, 47,
     QStringLiteral("技能"), QStringLiteral("UniMagic")},
};

}  // namespace

const GameTableFacts &gameTable(GameTable table)
{
    const int i = int(table);
    return kFacts[i >= 0 && i < 3 ? i : 0];
}

std::optional<GameTable> gameTableAt(int index)
{
    if (index < 0 || index > 2)
        return std::nullopt;
    return GameTable(index);
}
