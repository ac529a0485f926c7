/*
 * Builds a table tab for one GameTable, plus its three concrete tabs. TableTab lays out a top row
 * with the language box and sort button, the grid in a splitter, and a bottom row with the class
 * box, a navigator slot and the duplicates combo and button, naming each widget from the table's
 * TabNames entry. The language and class boxes write their flag into Setup() and persist it
 * through SettingsStore unless StartupGuard() is set. ItemTab, MonsterTab and SkillTab finish the
 * top row and hook the navigator and buttons to named handlers that forward to TableTab; ItemTab
 * adds the side bar.
 */
#include "tabletab.h"

#include "RzDBNavEx.h"
#include "datagrid.h"
#include "documentundo.h"
#include "duplicates.h"
#include "gamedata.h"
#include "guard.h"
#include "settingsstore.h"
#include "setup.h"
#include "sidebar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
// Object names and captions of one tab's widgets, in the order namesOf's initializers give them.
struct TabNames {
    const char *grid;
    const char *language;
    const char *classBox;
    const char *classText;
    const char *sort;
    const char *sortText;
    const char *drCombo;
    const char *drButton;
};

const TabNames &namesOf(GameTable t)
{
    static const TabNames item {"DBGridEh1", "CheckBox21", "ItemClass",   "隐藏物品Class字段",
                                "Sort",      "排序物品",   "DRComboBox1", "DRStdItems"};
    static const TabNames monster {"DBGridEh2", "CheckBox22", "MonClass",    "隐藏怪物Class字段",
                                   "Button11",  "排序怪物",   "DRComboBox2", "DRMonster"};
    static const TabNames skill {"DBGridEh3", "CheckBox23", "SkillClass",  "隐藏技能Class字段",
                                 "SortMagic", "排序技能",   "DRComboBox3", "DRMagic"};
    switch (t) {
    case GameTable::Item: return item;
    case GameTable::Monster: return monster;
    case GameTable::Skill: return skill;
    }
    // An unmatched table falls back to the item names.
    return item;
}
}  // namespace

TableTab::TableTab(GameTable table, GameData *dm, QWidget *parent)
    : QWidget(parent), m_table(table), m_dm(dm), m_view(&dm->tableView(table)),
      m_worker(&dm->captionWorker(table))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    // Made in the order the tab key visits them.
    buildTopRow();
    outer->addLayout(m_topRow);
    buildGrid();
    outer->addWidget(m_splitter, 1);
    QHBoxLayout *navigatorSlot = buildBottomRow();
    outer->addLayout(m_bottomRow);

    // The worker hands this update to the UI thread and waits for it.
    m_worker->setUpdate([this] { runGuarded([this] { captionUpdate(); }); });

    connect(m_language, &QCheckBox::clicked, this, guarded([this] { languageClick(); }));
    connect(m_class, &QCheckBox::clicked, this, guarded([this] { classClick(); }));
    // Each time the view becomes active the class columns are hidden again if the flag is on; a
    // deactivation does nothing.
    connect(m_view, &Dataset::activeChanged, this, [this](bool active) {
        if (active)
            runGuarded([this] { applyColumnLayout(); });
    });

    // buildNavigator comes after buildGrid because it connects m_grid's signals and installs
    // filters on its views; navigatorSlot is the empty layout buildBottomRow left for it.
    buildNavigator(navigatorSlot);

    m_undo = new DocumentUndo(*m_view, this);
    DocumentUndo::addShortcuts(
        this, [this] { undoClick(); }, [this] { redoClick(); });
    // The commands know rows by rowid in this connection's file.
    connect(&dm->UniConnection1, &GameDatabase::aboutToClose, m_undo, &DocumentUndo::clear);
}

void TableTab::buildTopRow()
{
    const TabNames &n = namesOf(m_table);
    m_topRow = new QHBoxLayout;
    m_language = new QCheckBox(QStringLiteral("显示中文"), this);
    m_language->setObjectName(QString::fromLatin1(n.language));
    m_topRow->addWidget(m_language);
    // m_sort is made here but not placed: each subclass adds it to m_topRow itself, the item tab
    // after its side-bar box and Button4.
    m_sort = new QPushButton(QString::fromUtf8(n.sortText), this);
    m_sort->setObjectName(QString::fromLatin1(n.sort));
}

void TableTab::buildGrid()
{
    const TabNames &n = namesOf(m_table);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QString::fromLatin1(n.grid));
    // The search box is named after the grid, e.g. "DBGridEh1_SearchEdit" on the item tab.
    m_grid->searchEdit()->setObjectName(QString::fromLatin1(n.grid) +
                                        QStringLiteral("_SearchEdit"));
    m_grid->setDataset(m_view);
    m_grid->setFrozenCols(gameTable(m_table).frozenColumns);
    m_grid->setEmptyText(QStringLiteral("暂无数据"));

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->addWidget(m_grid);
    // Stretch 1 at index 0 gives the grid the width the splitter gains, and no child can be
    // collapsed to zero width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setChildrenCollapsible(false);
}

QHBoxLayout *TableTab::buildBottomRow()
{
    const TabNames &n = namesOf(m_table);
    m_bottomRow = new QHBoxLayout;
    m_class = new QCheckBox(QString::fromUtf8(n.classText), this);
    m_class->setObjectName(QString::fromLatin1(n.classBox));
    m_bottomRow->addWidget(m_class);
    // Left empty and returned so the constructor can fill it with the navigator once the grid
    // exists.
    auto *navigatorSlot = new QHBoxLayout;
    m_bottomRow->addLayout(navigatorSlot);
    m_bottomRow->addStretch(1);
    m_drCombo = new QComboBox(this);
    m_drCombo->setObjectName(QString::fromLatin1(n.drCombo));
    m_drCombo->addItems(duplicatesEntries(m_table));
    m_drButton = new QPushButton(QStringLiteral("开始过滤"), this);
    m_drButton->setObjectName(QString::fromLatin1(n.drButton));
    m_bottomRow->addWidget(m_drCombo);
    m_bottomRow->addWidget(m_drButton);
    return navigatorSlot;
}

bool &StartupGuard()
{
    // One flag for the whole program, false until something sets it; while it is true, the toggle
    // clicks change no setting.
    static bool guard = false;
    return guard;
}

bool &TableTab::languageFlag() const
{
    // Returns a reference into the settings record, so assigning through it, as languageClick
    // does, changes Setup() itself; an unmatched table gives the item flag.
    TSetup &s = Setup();
    switch (m_table) {
    case GameTable::Item: return s.ItemLanguage;
    case GameTable::Monster: return s.MonLanguage;
    case GameTable::Skill: return s.SkillLanguage;
    }
    return s.ItemLanguage;
}

bool &TableTab::classFlag() const
{
    TSetup &s = Setup();
    switch (m_table) {
    case GameTable::Item: return s.ItemClass;
    case GameTable::Monster: return s.MonClass;
    case GameTable::Skill: return s.SkillClass;
    }
    return s.ItemClass;
}

// The settings key for the flag languageFlag returns for this table; empty for an unmatched table.
QString TableTab::languageKey() const
{
    switch (m_table) {
    case GameTable::Item: return QStringLiteral("ItemLanguage");
    case GameTable::Monster: return QStringLiteral("MonLanguage");
    case GameTable::Skill: return QStringLiteral("SkillLanguage");
    }
    return {};
}

QString TableTab::classKey() const
{
    switch (m_table) {
    case GameTable::Item: return QStringLiteral("ItemClass");
    case GameTable::Monster: return QStringLiteral("MonClass");
    case GameTable::Skill: return QStringLiteral("SkillClass");
    }
    return {};
}

void TableTab::loadToggles()
{
    // setChecked does not emit clicked, so loading the boxes writes nothing back to the settings.
    m_class->setChecked(classFlag());
    m_language->setChecked(languageFlag());
}

void TableTab::captionUpdate()
{
    m_grid->beginUpdate();
    // Captions are applied inside a grid update, and syncColumns runs after endUpdate, on the
    // result.
    Captions::apply(*m_view, m_table, m_language->isChecked());
    m_grid->endUpdate();
    m_grid->syncColumns();
}

void TableTab::startCaptions()
{
    m_worker->Start();
}

void TableTab::applyColumnLayout()
{
    // This only hides: with the flag off, the columns stay as the view has them.
    if (classFlag())
        Captions::hideClassColumns(*m_view, true);
}

void TableTab::resetSearch()
{
    m_grid->setSearchText(QString());
}

void TableTab::languageClick()
{
    if (StartupGuard())
        return;
    // The flag is taken from the box after the click and stored, then the caption worker starts,
    // and its update redraws the captions through captionUpdate.
    languageFlag() = m_language->isChecked();
    SettingsStore::RegWriteBool(SettingsStore::keyPath(), languageKey(), languageFlag());
    startCaptions();
}

void TableTab::classClick()
{
    if (StartupGuard())
        return;
    classFlag() = m_class->isChecked();
    SettingsStore::RegWriteBool(SettingsStore::keyPath(), classKey(), classFlag());
    // An inactive view is left alone; applyColumnLayout hides the columns when it becomes active,
    // and only when the flag is on.
    if (m_view->isActive())
        Captions::hideClassColumns(*m_view, classFlag());
}

ItemTab::ItemTab(GameData *dm, QWidget *parent) : TableTab(GameTable::Item, dm, parent)
{
    CheckBox20 = new QCheckBox(QStringLiteral("显示侧边栏"), this);
    CheckBox20->setObjectName(QStringLiteral("CheckBox20"));
    Button4 = new QPushButton(QStringLiteral("显示全部"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    m_topRow->addWidget(CheckBox20);
    m_topRow->addWidget(Button4);
    m_topRow->addWidget(m_sort);
    m_topRow->addStretch(1);

    // The side bar shares the item view and starts hidden; stretch 0 lets it keep its width while
    // the grid takes any resize.
    RzSizePanel1 = new SideBar(m_view, m_splitter);
    m_splitter->addWidget(RzSizePanel1);
    m_splitter->setStretchFactor(1, 0);
    RzSizePanel1->hide();

    // The navigator's host callback reaches AfterSaveDBDate through the item tab's own handler
    // name.
    navigator()->setAfterSaveDBDate(
        [this](TRzNavigatorButton b) { RzDBNavigatorEx1AfterSaveDBDate(b); });
    connect(m_sort, &QPushButton::clicked, this, guarded([this] { SortClick(); }));
    connect(m_drButton, &QPushButton::clicked, this, guarded([this] { DRStdItemsClick(); }));
    connect(Button4, &QPushButton::clicked, this, guarded([this] { Button4Click(); }));
    connect(CheckBox20, &QCheckBox::clicked, this, guarded([this] { CheckBox20Click(); }));
    connect(m_grid, &DataGrid::searchTextChanged, this, [this](const QString &t) {
        runGuarded([&] { DBGridEh1SearchPanelSearchEditChange(t); });
    });
}

// The named handlers only forward to the shared TableTab methods.
void ItemTab::SortClick()
{
    Sort();
}
void ItemTab::DRStdItemsClick()
{
    DuplicatesClick();
}
void ItemTab::RzDBNavigatorEx1AfterSaveDBDate(TRzNavigatorButton button)
{
    AfterSaveDBDate(button);
}
void ItemTab::DBGridEh1SearchPanelSearchEditChange(const QString &text)
{
    SearchEditChange(text);
}
void ItemTab::Button4Click()
{
    RzSizePanel1->ShowAll();
}
void ItemTab::applyCategoryFilter()
{
    RzSizePanel1->applyCategoryFilter();
}

void ItemTab::CheckBox20Click()
{
    const bool show = CheckBox20->isChecked();
    RzSizePanel1->setVisible(show);
    if (show) {
        // Shown, the panel takes its full width from the grid.
        const int total = m_splitter->width();
        // E.g. a 1000-pixel splitter gives 679 to the grid and 321 to the panel; below 321 the
        // grid gets 0.
        m_splitter->setSizes({qMax(0, total - SideBar::MaxWidth), SideBar::MaxWidth});
    }
    RzSizePanel1->resetColumnWidths();
}

MonsterTab::MonsterTab(GameData *dm, QWidget *parent) : TableTab(GameTable::Monster, dm, parent)
{
    // The monster tab's top row holds only the language box and the sort button.
    m_topRow->addWidget(m_sort);
    m_topRow->addStretch(1);

    navigator()->setAfterSaveDBDate(
        [this](TRzNavigatorButton b) { RzDBNavigatorEx2AfterSaveDBDate(b); });
    connect(m_sort, &QPushButton::clicked, this, guarded([this] { SortMonClick(); }));
    connect(m_drButton, &QPushButton::clicked, this, guarded([this] { DRMonsterClick(); }));
    connect(m_grid, &DataGrid::searchTextChanged, this, [this](const QString &t) {
        runGuarded([&] { DBGridEh2SearchPanelSearchEditChange(t); });
    });
}

void MonsterTab::SortMonClick()
{
    Sort();
}
void MonsterTab::DRMonsterClick()
{
    DuplicatesClick();
}
void MonsterTab::RzDBNavigatorEx2AfterSaveDBDate(TRzNavigatorButton button)
{
    AfterSaveDBDate(button);
}
void MonsterTab::DBGridEh2SearchPanelSearchEditChange(const QString &text)
{
    SearchEditChange(text);
}

SkillTab::SkillTab(GameData *dm, QWidget *parent) : TableTab(GameTable::Skill, dm, parent)
{
    // As on the monster tab, the sort button is placed right after the language box.
    m_topRow->addWidget(m_sort);
    m_topRow->addStretch(1);

    navigator()->setAfterSaveDBDate(
        [this](TRzNavigatorButton b) { RzDBNavigatorEx3AfterSaveDBDate(b); });
    connect(m_sort, &QPushButton::clicked, this, guarded([this] { SortMagicClick(); }));
    connect(m_drButton, &QPushButton::clicked, this, guarded([this] { DRMagicClick(); }));
    connect(m_grid, &DataGrid::searchTextChanged, this, [this](const QString &t) {
        runGuarded([&] { DBGridEh3SearchPanelSearchEditChange(t); });
    });
}

void SkillTab::SortMagicClick()
{
    Sort();
}
void SkillTab::DRMagicClick()
{
    DuplicatesClick();
}
void SkillTab::RzDBNavigatorEx3AfterSaveDBDate(TRzNavigatorButton button)
{
    AfterSaveDBDate(button);
}
void SkillTab::DBGridEh3SearchPanelSearchEditChange(const QString &text)
{
    SearchEditChange(text);
}
