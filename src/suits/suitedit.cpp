#include "suitedit.h"

#include "dataset.h"
#include "errors.h"
#include "suittable.h"
#include "tablechange.h"
#include "viewloan.h"

#include <algorithm>

namespace {
const QString kActivated = QStringLiteral("套装已激活.");

// The number of the next new suit goes back and forth with the suits a
// command puts in or takes out, so a suit added after an undo takes the
// number the undone one had.
class SuitCountStep final : public ChangeStep {
public:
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

void InsertSuit(Dataset &table, TSuite &suite)
{
    table.checkBrowseMode();
    ChangeGroup group(table, QStringLiteral("新增套装"));
    table.last();
    table.append();
    try {
        table.setValue(SuitCol::Number, suite.Cout);
        table.setValue(SuitCol::Name, QStringLiteral("待编辑"));
        table.setValue(SuitCol::ItemColor, 215);
        table.setValue(SuitCol::AbilColor, 215);
        table.setValue(SuitCol::ClientShow, 1);
        table.setValue(SuitCol::CalcByPercent, 1);
        table.setValue(SuitCol::Hint, kActivated);
        table.post();
    } catch (...) {
        table.cancel();
        throw;
    }
    ++suite.Cout;
    keepCount(group, suite, suite.Cout - 1);
    suite.Save = true;
}

int DeleteSuits(Dataset &table, TSuite &suite, const QList<int> &selectedRows, bool batchDel)
{
    if (!table.isActive())
        return 0;
    table.checkBrowseMode();
    ChangeGroup group(table, QStringLiteral("删除套装"));
    int deleted = 0;
    if (selectedRows.isEmpty()) {
        if (table.recNo() >= 0) {
            table.deleteRow();
            deleted = 1;
        }
    } else if (batchDel) {
        QList<Dataset::Bookmark> marks;
        for (int r : selectedRows)
            if (const Dataset::Bookmark b = table.bookmarkAt(r); b > 0)
                marks << b;
        ViewLoan loan(table);
        loan.stayWhereLeft();
        for (Dataset::Bookmark b : marks)
            if (table.gotoBookmark(b)) {
                table.deleteRow();
                ++deleted;
            }
    }
    suite.Cout -= deleted;
    keepCount(group, suite, suite.Cout + deleted);
    if (group.change() && deleted > 1)
        group.change()->setText(QStringLiteral("删除 %1 个套装").arg(deleted));
    suite.Save = true;
    return deleted;
}

void CopySuit(Dataset &table, TSuite &suite)
{
    if (!table.isActive() || table.recNo() < 0)
        return;
    table.checkBrowseMode();
    ChangeGroup group(table, QStringLiteral("复制套装"));
    const Dataset::Bookmark source = table.bookmark();
    QVector<QVariant> values(table.columnCount());
    for (int c = 0; c < table.columnCount(); ++c)
        values[c] = table.value(c);
    values[SuitCol::Number] = suite.Cout;
    if (values[SuitCol::Hint].toString().isEmpty())
        values[SuitCol::Hint] = kActivated;
    for (int c = SuitCol::ItemColor; c < SuitCol::FirstAttr + SuitCol::AttrCount; ++c)
        if (values[c].isNull() || values[c].toString().isEmpty())
            values[c] = 0;
    table.last();
    table.append();
    try {
        for (int c = 0; c < table.columnCount(); ++c)
            if (!values[c].isNull())
                table.setValue(c, values[c]);
        table.post();
    } catch (...) {
        table.cancel();
        table.gotoBookmark(source);
        throw;
    }
    ++suite.Cout;
    keepCount(group, suite, suite.Cout - 1);
    table.gotoBookmark(source);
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

SuitReplaceCheck SuitKeywordReplace(Dataset &table, QStringList keywords, QStringList replacements)
{
    keywords = nonBlank(keywords);
    replacements = nonBlank(replacements);
    if (keywords.isEmpty() || replacements.isEmpty())
        return SuitReplaceCheck::Empty;
    if (keywords.size() != replacements.size())
        return SuitReplaceCheck::CountMismatch;
    if (!table.isActive())
        return SuitReplaceCheck::Ok;

    table.checkBrowseMode();
    // Every suit it changes is one step on the table's undo stack.
    ChangeGroup group(table, QStringLiteral("套装关键字替换"));
    // The category filter stays: only the suits it shows are handled.
    ViewLoan loan(table, {.search = true});
    loan.returnTo(loan.remembered(), ViewLoan::Otherwise::First);
    QVector<int> columns {SuitCol::Name};
    for (int k = 0; k < SuitCol::SlotCount; ++k)
        columns << SuitCol::FirstSlot + k;
    columns << SuitCol::Hint;

    for (int r = 0; r < table.recordCount(); ++r) {
        table.moveTo(r);
        for (int c : columns) {
            const QString text = table.text(c);
            for (int k = 0; k < keywords.size(); ++k) {
                if (!text.contains(keywords[k], Qt::CaseInsensitive))
                    continue;
                QString changed = text;
                changed.replace(keywords[k], replacements[k], Qt::CaseSensitive);
                if (changed != text)
                    setSuitValue(table, c, changed);
                break;
            }
        }
        table.post();
    }
    return SuitReplaceCheck::Ok;
}

const QVector<SuitCategory> &suitCategories()
{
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
    if (table.isActive())
        table.clearFilter();
}

QString SuitCategoryFilter::filterText() const
{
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
