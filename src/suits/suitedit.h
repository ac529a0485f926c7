#pragma once
// Operations of the suit editor on the suit table that need no window: the
// navigator's insert and delete, copying a suit, the suit keyword replace and
// the category filter.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class Dataset;
struct TSuite;

// Appends "待编辑" with the default colours and note as suit number Cout,
// increases Cout, sets Save.
void InsertSuit(Dataset &table, TSuite &suite);

// Deletes the selected rows when batch delete is on (none when it is off), or
// the current row when none is selected; Cout shrinks by the number deleted
// and Save is set. Returns the number deleted.
int DeleteSuits(Dataset &table, TSuite &suite, const QList<int> &selectedRows, bool batchDel);

// Appends a copy of the current suit as number Cout (Cout increases): an empty
// note becomes "套装已激活.", empty numbers become 0. The current row stays
// the source. Save is not set.
void CopySuit(Dataset &table, TSuite &suite);

// The keyword replace of the suit editor (RepItem) over the suits the table
// shows: in 套装名称, the 17 slots and 套装注释, the first keyword (list order)
// a text contains without regard to case has every occurrence of it, matching
// case, replaced by the replacement on the same line. At most one keyword per
// column. Blank lines are dropped from both lists first.
enum class SuitReplaceCheck { Ok, Empty, CountMismatch };
SuitReplaceCheck SuitKeywordReplace(Dataset &table, QStringList keywords, QStringList replacements);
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
