#pragma once
// The item categories of the side bar: 28 fixed conditions on StdMode (some
// also on Shape or AniCount). The ticked ones are joined with " or " into the
// category expression, set as the item view's filter (the side bar keeps it in
// the settings record for the other windows). A condition with "and" needs no
// parentheses: "and" binds tighter.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Dataset;

struct ItemCategory {
    QString name;  // the action's caption and the check box's text
    QString checkBox;  // the check box's objectName
    int page = 0;  // 0: "装备类", 1: "触发类"
    QString condition;  // the action's hint
};

// The 28 categories in side-bar order.
const QList<ItemCategory> &itemCategories();
const ItemCategory *findItemCategory(const QString &name);

class ItemCategoryFilter {
public:
    bool isChecked(const QString &name) const;
    QStringList checkedNames() const;
    // Execute: ticks an unticked category, unticks a ticked one, then applyCategoryFilter.
    // The category is ticked or unticked even when setting the filter fails.
    void Execute(const QString &name, Dataset &items);
    // "显示全部": unticks every category, then applyCategoryFilter (which clears the filter).
    void clearAll(Dataset &items);
    // Unticks every category without touching a view (the caller clears the filter).
    void reset();
    // The category expression of the ticked categories.
    QString expression() const;
    // Sets the category expression as the item view's filter (off when empty).
    void applyCategoryFilter(Dataset &items);

private:
    QList<QPair<QString, QString>> m_selected;  // name → condition, in the order ticked
};
