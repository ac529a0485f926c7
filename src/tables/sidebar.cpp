/*
 * Builds the item side bar: a collapse handle above a body that holds the record view and two
 * tabbed pages of category check boxes. It keeps the categories, actions, boxes and stored
 * expression in step. A box click runs Execute, which flips the state held in m_categories,
 * mirrors it on the action and box, and lets m_categories filter the item view. changeCategories
 * then writes the expression into Setup() however the change ends.
 */
#include "sidebar.h"

#include "dataset.h"
#include "guard.h"
#include "recordview.h"
#include "setup.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The body gets stretch 1 so the record view takes the free height, and resetColumnWidths runs
// last because it needs DBVertGridEh1 built.
SideBar::SideBar(Dataset *items, QWidget *parent) : QWidget(parent), m_items(items)
{
    setObjectName(QStringLiteral("RzSizePanel1"));
    setMaximumWidth(MaxWidth);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 0, 0, 0);
    outer->setSpacing(2);
    outer->addWidget(buildHotSpot());

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    DBVertGridEh1 = new RecordView(m_body);
    DBVertGridEh1->setObjectName(QStringLiteral("DBVertGridEh1"));
    DBVertGridEh1->setDataset(items);
    body->addWidget(DBVertGridEh1, 1);
    body->addWidget(buildCategoryPages());
    outer->addWidget(m_body, 1);

    connect(HotSpot, &QToolButton::clicked, this, guarded([this] { RzSizePanel1HotSpotClick(); }));
    resetColumnWidths();
}

QToolButton *SideBar::buildHotSpot()
{
    HotSpot = new QToolButton(this);
    HotSpot->setObjectName(QStringLiteral("RzSizePanel1HotSpot"));
    HotSpot->setArrowType(Qt::RightArrow);
    HotSpot->setAutoRaise(true);
    HotSpot->setToolTip(QStringLiteral("收起/展开侧边栏"));
    HotSpot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    HotSpot->setFixedHeight(12);
    return HotSpot;
}

// A check box for each item category on its page, each with the action that
// filters by it.
QTabWidget *SideBar::buildCategoryPages()
{
    PageControl2 = new QTabWidget(m_body);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    FL1 = new QWidget(PageControl2);
    FL1->setObjectName(QStringLiteral("FL1"));
    FL2 = new QWidget(PageControl2);
    FL2->setObjectName(QStringLiteral("FL2"));
    PageControl2->addTab(FL1, QStringLiteral("装备类"));
    PageControl2->addTab(FL2, QStringLiteral("触发类"));
    auto *grid1 = new QGridLayout(FL1);
    auto *grid2 = new QGridLayout(FL2);
    for (QGridLayout *g : {grid1, grid2}) {
        g->setContentsMargins(6, 6, 6, 6);
        g->setHorizontalSpacing(8);
        g->setVerticalSpacing(4);
    }
    int placed[2] = {0, 0};
    int n = 0;
    for (const ItemCategory &c : itemCategories()) {
        auto *a = new QAction(c.name, this);
        a->setObjectName(QStringLiteral("Action%1").arg(++n));
        a->setCheckable(true);
        a->setToolTip(c.condition);  // the hint is the category's condition
        ActionList1 << a;
        QWidget *page = c.page == 0 ? FL1 : FL2;
        auto *box = new QCheckBox(c.name, page);
        box->setObjectName(c.checkBox);
        box->setToolTip(c.condition);
        QGridLayout *g = c.page == 0 ? grid1 : grid2;
        // Each page counts its own boxes and fills three columns row by row: the fifth box on a
        // page (i = 4) goes to row 1, column 1.
        const int i = placed[c.page]++;
        g->addWidget(box, i / 3, i % 3);
        // The box shows the action's state; a click executes the action.
        connect(a, &QAction::toggled, box, &QCheckBox::setChecked);
        // QCheckBox::clicked comes only from the user, not from setChecked, so the toggled link
        // above never re-enters Execute.
        connect(box, &QCheckBox::clicked, this, [this, a] { runGuarded([&] { Execute(a); }); });
    }
    // A stretching empty row after the last used row keeps the boxes packed at the top of each
    // page.
    grid1->setRowStretch(grid1->rowCount(), 1);
    grid2->setRowStretch(grid2->rowCount(), 1);
    return PageControl2;
}

QCheckBox *SideBar::checkBox(const QString &category) const
{
    const ItemCategory *c = findItemCategory(category);
    // Null when the category is unknown or no child carries its check-box object name.
    return c ? findChild<QCheckBox *>(c->checkBox) : nullptr;
}

QAction *SideBar::action(const QString &category) const
{
    // The first action whose caption equals the category wins; null when none does.
    for (QAction *a : ActionList1)
        if (a->text() == category)
            return a;
    return nullptr;
}

void SideBar::Execute(QAction *a)
{
    // The new state is the opposite of what m_categories holds, not of the box, which a click has
    // already flipped.
    const bool wasChecked = m_categories.isChecked(a->text());
    // The state goes first so the box and the action agree even if the filter fails.
    a->setChecked(!wasChecked);
    if (QCheckBox *box = checkBox(a->text()))
        box->setChecked(!wasChecked);
    changeCategories([&] { m_categories.Execute(a->text(), *m_items); });
}

template <typename Change> void SideBar::changeCategories(Change change)
{
    struct Publish {
        const ItemCategoryFilter &categories;
        // Runs when publish leaves scope, after change() returns or while an exception unwinds.
        ~Publish() { Setup().ItemCategoryExpression = categories.expression(); }
    } publish {m_categories};
    change();
}

void SideBar::ShowAll()
{
    // The boxes and actions are unticked before the item filter is cleared; the Setup expression
    // follows through changeCategories.
    resetCategories();
    changeCategories([&] { m_categories.clearAll(*m_items); });
}

void SideBar::applyCategoryFilter()
{
    changeCategories([&] { m_categories.applyCategoryFilter(*m_items); });
}

void SideBar::resetCategories()
{
    // This goes around changeCategories, so Setup().ItemCategoryExpression is left as it was.
    m_categories.reset();
    for (QAction *a : ActionList1) {
        a->setChecked(false);
        if (QCheckBox *box = checkBox(a->text()))
            box->setChecked(false);
    }
}

void SideBar::RzSizePanel1HotSpotClick()
{
    m_collapsed = !m_collapsed;
    m_body->setVisible(!m_collapsed);
    HotSpot->setArrowType(m_collapsed ? Qt::LeftArrow : Qt::RightArrow);
    // Collapsed, the panel is as wide as the handle plus 4 pixels, e.g. a 20-pixel hint gives 24;
    // expanded, it may grow to MaxWidth (321).
    setMaximumWidth(m_collapsed ? HotSpot->sizeHint().width() + 4 : MaxWidth);
    resetColumnWidths();
}

void SideBar::resetColumnWidths()
{
    DBVertGridEh1->setColumnWidths(ColumnWidth);
}
