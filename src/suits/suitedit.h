#pragma once
// Operations of the suit editor on the suit table that need no window: the
// navigator's insert and delete, copying a suit, the suit keyword replace and
// the category filter.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

class Dataset;
class TableStore;
struct TSuite;

// The operations take the suit table and the stored rows they work on; a
// window lends its view around them and moves its cursor as it likes after.
// Each is one change of the table (one command when it keeps changes), which
// the table's views hear of once.

// Appends "待编辑" with the default colours and note as suit number Cout,
// increases Cout, sets Save. Returns the stored row it made. Throws AppError
// when the table holds no rows yet (nothing loaded).
int InsertSuit(TableStore &table, TSuite &suite);

// Deletes the stored rows; Cout shrinks by the number deleted and Save is
// set. Returns the number deleted.
int DeleteSuits(TableStore &table, TSuite &suite, const std::vector<int> &rows);

// Appends a copy of the stored row `row` as number Cout (Cout increases): an
// empty note becomes "套装已激活.", empty numbers become 0. Save is not set.
// Returns the stored row of the copy; -1 when there is no such row.
int CopySuit(TableStore &table, TSuite &suite, int row);

// The keyword replace of the suit editor (RepItem) over the stored rows given
// (the suits a window shows): in 套装名称, the 17 slots and 套装注释, the
// first keyword (list order) a text contains without regard to case has every
// occurrence of it, matching case, replaced by the replacement on the same
// line. At most one keyword per column. Blank lines are dropped from both
// lists first; checkSuitReplace tells whether the lists can be used, and
// nothing changes when they cannot.
enum class SuitReplaceCheck { Ok, Empty, CountMismatch };
SuitReplaceCheck checkSuitReplace(const QStringList &keywords, const QStringList &replacements);
SuitReplaceCheck SuitKeywordReplace(TableStore &table, const std::vector<int> &rows,
                                    QStringList keywords, QStringList replacements);
// The message for a failed check: "替换的数据为空！" / "替换的数据数量不相等！".
QString suitReplaceMessage(SuitReplaceCheck check);

struct SuitCategory {
    QString caption;
    QString condition;
};
// The 15 categories of "分类显示" (SZFL1 … SZFL15), in the order of their boxes.
const QVector<SuitCategory> &suitCategories();

// The active category conditions; the table's filter is their " or " join.
class SuitCategoryFilter {
public:
    bool isChecked(const QString &caption) const { return m_active.contains(caption); }
    // Flips a category and re-applies the filter; returns the new state.
    bool toggle(const QString &caption, Dataset &table);
    // Unchecks everything and switches the table's filter off.
    void clearAll(Dataset &table);
    void reset() { m_active.clear(); }
    QString filterText() const;
    // The filter on exactly when its text is not empty.
    void apply(Dataset &table) const;

private:
    QMap<QString, QString> m_active;
};
