#pragma once
// The three game tables and what every feature needs to know of each: one
// place for the facts that renumbering, row copy, the table tabs, export and
// import would otherwise each repeat.
#include <QString>
#include <array>
#include <optional>

// The numbers are also the page of the table's tab and the DBC mode of the
// text forms.
enum class GameTable { Item = 0, Monster = 1, Skill = 2 };

struct GameTableFacts {
    GameTable table;
    QString name;  // the SQL table: "item", "monster", "skill"
    qint64 firstClassId;  // ClassID of the first row: 0, 200000, 100000
    QString classNamePrefix;  // ClassName = prefix + ClassID after renumbering or a row copy
    QString sqliteTextPrefix;  // ClassName prefix of rows imported from SQLite text
    QString dbcTextPrefix;  // ClassName prefix of rows imported from DBC text
    QString nameColumn;  // the column that names a row
    int nameColumnIndex;  // its position in the reference column order
    int frozenColumns;  // leading columns the table's grid keeps in view
    int dbcParts;  // parts of a DBC line split at ';' (its values and one empty part)
    QString exportBaseName;  // the export file's name without extension: 物品, 怪物, 技能
    QString viewName;  // the data module's main view of the table
};

// The tables in page order.
inline constexpr std::array<GameTable, 3> kGameTables {GameTable::Item, GameTable::Monster,
                                                       GameTable::Skill};

const GameTableFacts &gameTable(GameTable table);

// The table of a tab page or DBC mode 0..2; none for any other number.
std::optional<GameTable> gameTableAt(int index);
