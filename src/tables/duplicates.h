#pragma once
// The duplicates filters of the table tabs: the grouping query behind each
// check (DRTextSQL), the expression of each drop-down entry, and the toggle
// that switches a tab's filter on and off.
#include "captions.h"

#include <QString>
#include <functional>

class Dataset;
class GameDatabase;

// Runs the grouping query chosen by Mode and turns its values into a filter
// expression "F='a' or F='b'" (each value quoted, inner quotes doubled); empty
// when the query returns no rows or Mode is unknown. Throws AppError when the
// query cannot run (a missing table or column).
//   Mode -1: Anicount values shared by double-click trigger items
//   Mode 0: F of item, Mode 1: F of monster, Mode 2: F of skill grouped by Condition
// ComboxIndex carries the selected entry; it does not change the result.
QString DRTextSQL(GameDatabase &db, int Mode, int ComboxIndex, const QString &FieldName,
                  const QString &Condition);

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
