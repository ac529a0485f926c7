#pragma once
// The duplicates filters of the table tabs: the grouping query behind each
// check (DRTextSQL), the expression of each drop-down entry, and the toggle
// that switches a tab's filter on and off.
#include "captions.h"

#include <QString>
#include <functional>

class Dataset;
class GameDatabase;

// What a duplicates query groups. The values are those the filter entries
// have always passed, so a stored number still means the same query.
enum class DuplicateSource {
    TriggerNumbers = -1,  // Anicount values shared by double-click trigger items
    Item = 0,
    Monster = 1,
    Skill = 2,  // grouped by `groupBy`, which may name several columns
};

// Runs the grouping query of `source` and turns its values of `field` into a
// filter expression "F='a' or F='b'" (each value quoted, inner quotes doubled);
// empty when the query returns no rows or the source is unknown. `field` and
// `groupBy` are column names of the program's own, never the user's text.
// Throws AppError when the query cannot run (a missing table or column).
QString DRTextSQL(GameDatabase &db, DuplicateSource source, const QString &field,
                  const QString &groupBy);

// The entries of a tab's drop-down list, in order.
QStringList duplicatesEntries(GameTable table);
// The filter expression of entry `entry` of a tab (a fixed text or DRTextSQL).
QString duplicatesExpression(GameDatabase &db, GameTable table, int entry);

// The toggle of one tab: tag 0 "开始过滤" (not filtering), tag 1 "取消过滤".
class DuplicatesToggle {
public:
    enum class Outcome { Started, NothingFound, Cancelled };

    int tag() const { return m_tag; }
    QString caption() const;
    QString savedSearch() const { return m_savedSearch; }

    // One click. getSearch/setSearch read and set the grid's search box;
    // expression builds the filter for the selected entry. On start the search
    // text is set aside and the box emptied; nothing found puts the toggle and the
    // search text back (the caller tells the user "暂无重复数据！"); cancel clears the filter and
    // restores the search text. When building or applying the filter fails, the
    // toggle, the filter and the search box are put back as they were and the
    // error is thrown.
    Outcome click(Dataset &view, const std::function<QString()> &expression,
                  const std::function<QString()> &getSearch,
                  const std::function<void(const QString &)> &setSearch);
    // Back to the start without touching the view (a new database).
    void reset();

private:
    int m_tag = 0;
    QString m_savedSearch;
};
