#pragma once
// The item tab's side bar (RzSizePanel1): the record view DBVertGridEh1 of the
// current item above the category pages "装备类" and "触发类". Each check box
// is bound to one action of ActionList1 (caption: the category, hint: its
// condition); executing an action ticks or unticks its category and
// re-applies the category filter (applyCategoryFilter), which the side bar also keeps
// in the settings record (Setup().ItemCategoryExpression) for the windows that set the
// category filter aside.
#include "categories.h"

#include <QList>
#include <QWidget>

class Dataset;
class QAction;
class QCheckBox;
class QTabWidget;
class QToolButton;
class RecordView;

class SideBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxWidth = 321;
    static constexpr int ColumnWidth = 125;

    SideBar(Dataset *items, QWidget *parent = nullptr);

    RecordView *DBVertGridEh1 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QWidget *FL1 = nullptr;  // "装备类"
    QWidget *FL2 = nullptr;  // "触发类"
    QToolButton *HotSpot = nullptr;  // the collapse handle
    QList<QAction *> ActionList1;

    QCheckBox *checkBox(const QString &category) const;
    QAction *action(const QString &category) const;
    ItemCategoryFilter &categories() { return m_categories; }

    // Executing an action (ticking or unticking its box).
    void Execute(QAction *action);
    // "显示全部": unticks every category and clears the item filter.
    void ShowAll();
    // Applies the ticked categories to the item view again.
    void applyCategoryFilter();
    // Unticks every box and forgets the categories; the caller has cleared the
    // filter already (a new database or server root).
    void resetCategories();
    // The collapse handle: collapses or expands the panel, then resets the widths.
    void RzSizePanel1HotSpotClick();
    bool collapsed() const { return m_collapsed; }
    // Sets both columns of the record view to 125 pixels.
    void resetColumnWidths();

private:
    QToolButton *buildHotSpot();
    QTabWidget *buildCategoryPages();
    // Runs a change of the categories; the settings record follows, also on failure.
    template <typename Change> void changeCategories(Change change);

    Dataset *m_items;
    ItemCategoryFilter m_categories;
    QWidget *m_body = nullptr;
    bool m_collapsed = false;
};
