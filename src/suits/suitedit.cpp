/*
 * Edits the suit table in memory: inserting, deleting and copying suits, the keyword replace over
 * the name, slot and note columns, and the category filter. Each edit opens a ChangeGroup, so its
 * table changes form one command. Insert, delete and copy also move the suit counter Cout, and
 * keepCount records that move as a step of the same command, so undoing the command also restores
 * Cout. The category filter keeps the conditions of the checked captions and rebuilds the
 * dataset's filter from them after every toggle.
 */
#include "suitedit.h"

#include "columnstore.h"
#include "dataset.h"
#include "errors.h"
#include "suittable.h"
#include "tablechange.h"
#include "tablestore.h"

#include <algorithm>

namespace {
const QString kActivated = QStringLiteral("套装已激活.");

// The number of the next new suit goes back and forth with the suits a
// command puts in or takes out, so a suit added after an undo takes the
// number the undone one had.
class SuitCountStep final : public ChangeStep {
public:
    // m_after reads Cout now, so the step must be built after Cout has already changed.
    SuitCountStep(TSuite &suite, qint32 before)
        : m_suite(suite), m_before(before), m_after(suite.Cout)
    {
    }
    void undo(QStringList &) override { m_suite.Cout = m_before; }
    void redo(QStringList &) override { m_suite.Cout = m_after; }

private:
    TSuite &m_suite;
    qint32 m_before;
    qint32 m_after;
};

void keepCount(ChangeGroup &group, TSuite &suite, qint32 before)
{
    // No step is added when the table keeps no changes (no current change) or when Cout did not
    // move, for example when every row given to DeleteSuits was out of range.
    if (group.change() && suite.Cout != before)
        group.change()->addStep(std::make_unique<SuitCountStep>(suite, before));
}

QStringList nonBlank(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.trimmed().isEmpty())
            out << l;
    return out;
}
}  // namespace

int InsertSuit(TableStore &table, TSuite &suite)
{
    if (!table.holdsRows())
        throw AppError(QStringLiteral("套装表没有打开"));
    ChangeGroup group(table, QStringLiteral("新增套装"));
    // Columns not set below stay as null QVariants.
    QVector<QVariant> values(table.columnCount());
    values[SuitCol::Number] = suite.Cout;
    values[SuitCol::Name] = QStringLiteral("待编辑");
    values[SuitCol::ItemColor] = 215;
    values[SuitCol::AbilColor] = 215;
    values[SuitCol::ClientShow] = 1;
    values[SuitCol::CalcByPercent] = 1;
    values[SuitCol::Hint] = kActivated;
    const int row = insertSuitRow(table, QStringLiteral("新增套装"), values);
    ++suite.Cout;
    // Cout minus one is the value before the increment: with Cout 12 the new row gets number 12,
    // Cout becomes 13, and undo puts 12 back.
    keepCount(group, suite, suite.Cout - 1);
    suite.Save = true;
    return row;
}

int DeleteSuits(TableStore &table, TSuite &suite, const std::vector<int> &rows)
{
    if (!table.holdsRows())
        return 0;
    ChangeGroup group(table, QStringLiteral("删除套装"));
    TableStore::Restored out;
    out.text = QStringLiteral("删除套装");
    std::unique_ptr<TableChange> change;
    // The deleted rows' contents are recorded only when the table keeps changes; otherwise change
    // stays null.
    if (table.keepsChanges())
        change = std::make_unique<TableChange>(table, out.text);
    for (int r : rows) {
        if (r < 0 || r >= table.rowCount())
            continue;
        const qint64 id = table.rowId(r);
        // A row listed twice is counted once by its id, so rows {3, 3, 5} delete 2 suits and Cout
        // drops by 2.
        if (std::find(out.removed.begin(), out.removed.end(), id) != out.removed.end())
            continue;
        out.removed.push_back(id);
        if (change)
            change->addDeletedRow(id, table.row(r));
    }
    const int deleted = int(out.removed.size());
    table.recordChange(std::move(change));
    table.restore(out);
    suite.Cout -= deleted;
    keepCount(group, suite, suite.Cout + deleted);
    // A single deletion keeps the plain command text; only counts above one are named.
    if (group.change() && deleted > 1)
        group.change()->setText(QStringLiteral("删除 %1 个套装").arg(deleted));
    suite.Save = true;
    return deleted;
}

int CopySuit(TableStore &table, TSuite &suite, int row)
{
    if (!table.holdsRows() || row < 0 || row >= table.rowCount())
        return -1;
    ChangeGroup group(table, QStringLiteral("复制套装"));
    QVector<QVariant> values = table.row(row);
    values[SuitCol::Number] = suite.Cout;
    if (values[SuitCol::Hint].toString().isEmpty())
        values[SuitCol::Hint] = kActivated;
    // Every column from ItemColor to the last attribute column that is null or has empty text
    // becomes 0 in the copy.
    for (int c = SuitCol::ItemColor; c < SuitCol::FirstAttr + SuitCol::AttrCount; ++c)
        if (values[c].isNull() || values[c].toString().isEmpty())
            values[c] = 0;
    const int copy = insertSuitRow(table, QStringLiteral("复制套装"), values);
    ++suite.Cout;
    keepCount(group, suite, suite.Cout - 1);
    return copy;
}

QString suitReplaceMessage(SuitReplaceCheck check)
{
    switch (check) {
    case SuitReplaceCheck::Empty: return QStringLiteral("替换的数据为空！");
    case SuitReplaceCheck::CountMismatch: return QStringLiteral("替换的数据数量不相等！");
    case SuitReplaceCheck::Ok: break;
    }
    return QString();
}

SuitReplaceCheck checkSuitReplace(const QStringList &keywords, const QStringList &replacements)
{
    const QStringList keys = nonBlank(keywords);
    const QStringList repl = nonBlank(replacements);
    // Lists holding only blank lines count as empty.
    if (keys.isEmpty() || repl.isEmpty())
        return SuitReplaceCheck::Empty;
    if (keys.size() != repl.size())
        return SuitReplaceCheck::CountMismatch;
    return SuitReplaceCheck::Ok;
}

SuitReplaceCheck SuitKeywordReplace(TableStore &table, const std::vector<int> &rows,
                                    QStringList keywords, QStringList replacements)
{
    if (const SuitReplaceCheck check = checkSuitReplace(keywords, replacements);
        check != SuitReplaceCheck::Ok)
        return check;
    // The lists are filtered again because the check only looked at filtered copies. Line k of one
    // list pairs with line k of the other once blanks are gone: keywords "a", "", "b" and
    // replacements "x", "y" give a→x and b→y.
    keywords = nonBlank(keywords);
    replacements = nonBlank(replacements);
    // A table without rows reports Ok and changes nothing.
    if (!table.holdsRows())
        return SuitReplaceCheck::Ok;

    QVector<int> columns {SuitCol::Name};
    for (int k = 0; k < SuitCol::SlotCount; ++k)
        columns << SuitCol::FirstSlot + k;
    columns << SuitCol::Hint;

    // Every suit it changes is one step of one command.
    ChangeGroup group(table, QStringLiteral("套装关键字替换"));
    TableStore::Write write(table, QStringLiteral("套装关键字替换"));
    for (int r : rows) {
        if (r < 0 || r >= table.rowCount())
            continue;
        for (int c : columns) {
            const QString text = table.cells(c).display(r);
            for (int k = 0; k < keywords.size(); ++k) {
                // The search ignores case but the replace matches it. With text "Ring" and keyword
                // "ring", the keyword is found, nothing is replaced and no write is made, yet the
                // break still skips later keywords for that column.
                if (!text.contains(keywords[k], Qt::CaseInsensitive))
                    continue;
                QString changed = text;
                changed.replace(keywords[k], replacements[k], Qt::CaseSensitive);
                if (changed != text)
                    write.set(r, c, suitValue(table, c, changed));
                break;
            }
        }
    }
    write.commit();
    return SuitReplaceCheck::Ok;
}

const QVector<SuitCategory> &suitCategories()
{
    // The list is built on the first call. Each condition requires the caption's column to be
    // non-empty.
    static const QVector<SuitCategory> list = [] {
        QVector<SuitCategory> v;
        auto one = [&](const QString &caption) {
            v.append({caption, caption + QStringLiteral(" <> ''")});
        };
        one(QStringLiteral("衣服"));
        one(QStringLiteral("武器"));
        one(QStringLiteral("勋章"));
        one(QStringLiteral("项链"));
        one(QStringLiteral("头盔"));
        // Bracelets and rings match a filled left or right column.
        v.append({QStringLiteral("手镯"), QStringLiteral("左手镯 <> '' or 右手镯 <> ''")});
        v.append({QStringLiteral("戒指"), QStringLiteral("左戒指 <> '' or 右戒指 <> ''")});
        for (const char *c : {"毒符", "腰带", "靴子", "宝石", "斗笠", "军鼓", "马牌", "时装"})
            one(QString::fromUtf8(c));
        return v;
    }();
    return list;
}

bool SuitCategoryFilter::toggle(const QString &caption, Dataset &table)
{
    const bool nowChecked = !isChecked(caption);
    if (nowChecked) {
        const auto &cats = suitCategories();
        const auto it = std::find_if(cats.begin(), cats.end(),
                                     [&](const SuitCategory &c) { return c.caption == caption; });
        // An unknown caption throws before m_active or the table's filter changes.
        if (it == cats.end())
            throw AppError(QStringLiteral("没有分类“%1”").arg(caption));
        m_active.insert(caption, it->condition);
    } else {
        m_active.remove(caption);
    }
    apply(table);
    return nowChecked;
}

void SuitCategoryFilter::clearAll(Dataset &table)
{
    m_active.clear();
    // For an inactive dataset, only the checked state is cleared.
    if (table.isActive())
        table.clearFilter();
}

QString SuitCategoryFilter::filterText() const
{
    // QMap yields the conditions ordered by caption, not in box order.
    return QStringList(m_active.values()).join(QStringLiteral(" or "));
}

void SuitCategoryFilter::apply(Dataset &table) const
{
    if (!table.isActive())
        return;
    const QString text = filterText();
    if (text.isEmpty())
        table.clearFilter();
    else
        table.applyFilter(text);
}
