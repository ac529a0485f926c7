/*
 * Defines the fixed item categories and the filter that combines the ticked ones. itemCategories
 * builds its list once, and findItemCategory looks names up in it. ItemCategoryFilter keeps the
 * names and conditions of the ticked categories in tick order. Each change through Execute or
 * clearAll rebuilds the category expression and applies it to the item view, while reset changes
 * only the ticked list.
 */
#include "categories.h"

#include "dataset.h"

const QList<ItemCategory> &itemCategories()
{
    // Twenty categories are on page 0 and eight on page 1. Some conditions overlap, e.g. StdMode=2
    // in 双击触发 and 卷轴聚灵珠, and StdMode=1 in 食物 and 杂物; ticking both only repeats a term of the
    // or-expression. 气血石 alone uses parentheses, joining two and-groups with or.
    static const QList<ItemCategory> list = {
        {QStringLiteral("武器"), QStringLiteral("CheckBox1"), 0,
         QStringLiteral("Stdmode=5 or Stdmode=6")},
        {QStringLiteral("头盔"), QStringLiteral("CheckBox2"), 0, QStringLiteral("Stdmode=15")},
        {QStringLiteral("斗笠面巾"), QStringLiteral("CheckBox3"), 0, QStringLiteral("Stdmode=16")},
        {QStringLiteral("勋章蜡烛"), QStringLiteral("CheckBox4"), 0, QStringLiteral("Stdmode=30")},
        {QStringLiteral("女衣服"), QStringLiteral("CheckBox5"), 0, QStringLiteral("Stdmode=11")},
        {QStringLiteral("男衣服"), QStringLiteral("CheckBox6"), 0, QStringLiteral("Stdmode=10")},
        {QStringLiteral("戒指"), QStringLiteral("CheckBox7"), 0,
         QStringLiteral("Stdmode=22 or Stdmode=23")},
        {QStringLiteral("手镯"), QStringLiteral("CheckBox8"), 0,
         QStringLiteral("Stdmode=24 or Stdmode=26")},
        {QStringLiteral("项链"), QStringLiteral("CheckBox9"), 0,
         QStringLiteral("Stdmode=19 or Stdmode=20 or Stdmode=21")},
        {QStringLiteral("宝石"), QStringLiteral("CheckBox10"), 0, QStringLiteral("Stdmode=29")},
        {QStringLiteral("靴子"), QStringLiteral("CheckBox11"), 0, QStringLiteral("Stdmode=28")},
        {QStringLiteral("腰带"), QStringLiteral("CheckBox12"), 0, QStringLiteral("Stdmode=27")},
        {QStringLiteral("毒符"), QStringLiteral("CheckBox13"), 0, QStringLiteral("Stdmode=25")},
        {QStringLiteral("军鼓"), QStringLiteral("CheckBox14"), 0, QStringLiteral("Stdmode=17")},
        {QStringLiteral("马牌"), QStringLiteral("CheckBox15"), 0, QStringLiteral("Stdmode=18")},
        {QStringLiteral("时装男"), QStringLiteral("CheckBox16"), 0, QStringLiteral("Stdmode=12")},
        {QStringLiteral("气血石"), QStringLiteral("CheckBox17"), 0,
         QStringLiteral("(Stdmode=7 and Shape>=1 and Shape<=3) or (Stdmode=53 and Anicount>=1 and "
                        "Anicount<=3)")},
        {QStringLiteral("称号"), QStringLiteral("CheckBox18"), 0, QStringLiteral("Stdmode=51")},
        {QStringLiteral("时装女"), QStringLiteral("CheckBox19"), 0, QStringLiteral("Stdmode=13")},
        {QStringLiteral("镶嵌宝石"), QStringLiteral("CheckBox35"), 0, QStringLiteral("Stdmode=48")},
        {QStringLiteral("双击触发"), QStringLiteral("CheckBox25"), 1,
         QStringLiteral("Stdmode=31 or Stdmode=2")},
        {QStringLiteral("普通药品"), QStringLiteral("CheckBox26"), 1,
         QStringLiteral("Stdmode=0 and Shape=0")},
        {QStringLiteral("快速药品"), QStringLiteral("CheckBox27"), 1,
         QStringLiteral("Stdmode=0 and Shape=1")},
        {QStringLiteral("卷轴聚灵珠"), QStringLiteral("CheckBox28"), 1,
         QStringLiteral("Stdmode=3 or Stdmode=2")},
        {QStringLiteral("技能书"), QStringLiteral("CheckBox29"), 1, QStringLiteral("Stdmode=4")},
        {QStringLiteral("食物"), QStringLiteral("CheckBox30"), 1, QStringLiteral("Stdmode=1")},
        {QStringLiteral("宝箱钥匙"), QStringLiteral("CheckBox31"), 1,
         QStringLiteral(
             "Stdmode=55 or Stdmode=56 or Stdmode=57 or Stdmode=58 or Stdmode=59 or Stdmode=46")},
        {QStringLiteral("杂物"), QStringLiteral("CheckBox32"), 1,
         QStringLiteral("Stdmode=1 or Stdmode=41 or Stdmode=42 or Stdmode=43 or Stdmode=44 or "
                        "Stdmode=45 or Stdmode=46 or Stdmode=49")},
    };
    return list;
}

const ItemCategory *findItemCategory(const QString &name)
{
    // Linear search by exact name. The pointer refers into the static list and stays valid; an
    // unknown name gives nullptr.
    for (const ItemCategory &c : itemCategories())
        if (c.name == name)
            return &c;
    return nullptr;
}

bool ItemCategoryFilter::isChecked(const QString &name) const
{
    for (const auto &e : m_selected)
        if (e.first == name)
            return true;
    return false;
}

QStringList ItemCategoryFilter::checkedNames() const
{
    QStringList names;
    for (const auto &e : m_selected)
        names << e.first;
    return names;
}

void ItemCategoryFilter::Execute(const QString &name, Dataset &items)
{
    const ItemCategory *c = findItemCategory(name);
    // An unknown name changes nothing, not even the view's filter.
    if (!c)
        return;
    bool removed = false;
    // Only the first match is removed; Execute never appends a name already present, so there is
    // at most one.
    for (int i = 0; i < m_selected.size(); ++i) {
        if (m_selected[i].first == name) {
            m_selected.removeAt(i);
            removed = true;
            break;
        }
    }
    if (!removed)
        m_selected.append({c->name, c->condition});
    applyCategoryFilter(items);
}

void ItemCategoryFilter::clearAll(Dataset &items)
{
    m_selected.clear();
    applyCategoryFilter(items);
}

void ItemCategoryFilter::reset()
{
    m_selected.clear();
}

QString ItemCategoryFilter::expression() const
{
    QString expr;
    // Example: ticking 头盔 then 普通药品 gives "Stdmode=15 or Stdmode=0 and Shape=0"; with nothing
    // ticked the result is empty.
    for (const auto &e : m_selected) {
        if (!expr.isEmpty())
            expr += QStringLiteral(" or ");
        expr += e.second;
    }
    return expr;
}

void ItemCategoryFilter::applyCategoryFilter(Dataset &items)
{
    const QString expr = expression();
    // An empty expression removes the filter rather than setting an empty one, so unticking the
    // last category shows every item again.
    if (expr.isEmpty())
        items.clearFilter();
    else
        items.applyFilter(expr);
}
