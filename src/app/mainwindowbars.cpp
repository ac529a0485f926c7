// The window's fixed frame, made once at start: the bar over the tabs with
// the dialogs its buttons open, the menus, the tabs and the grids' pop-up menu.
#include "mainwindow.h"

#include "about.h"
#include "backupdialog.h"
#include "batchfilldialog.h"
#include "datagrid.h"
#include "directoryedit.h"
#include "dropratetab.h"
#include "exportdialog.h"
#include "gamedata.h"
#include "importdialog.h"
#include "keywordreplacedialog.h"
#include "quickopentab.h"
#include "rowwait.h"
#include "sidebar.h"
#include "skillpicker.h"
#include "sqlconsoledialog.h"
#include "suitsidepanel.h"
#include "suittab.h"
#include "tabletab.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Creates a push button under the given parent and gives it an object name, which is what
// QObject::findChild and style-sheet selectors match on.
QPushButton *makeButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}
}  // namespace

// Builds the box above the tabs: the label, the directory edit, then six buttons in a fixed order.
// It ends by wiring them all, so every widget must exist before connectTopBar runs.
void MainWindow::buildTopBar()
{
    GroupBox16 = new QGroupBox(this);
    GroupBox16->setObjectName(QStringLiteral("GroupBox16"));
    auto *row = new QHBoxLayout(GroupBox16);
    row->setContentsMargins(6, 4, 6, 4);
    Label1 = new QLabel(QStringLiteral("版本路径："), GroupBox16);
    Label1->setObjectName(QStringLiteral("Label1"));
    JvDirectoryEdit1 = new DirectoryEdit(GroupBox16);
    JvDirectoryEdit1->setObjectName(QStringLiteral("JvDirectoryEdit1"));
    JvDirectoryEdit1->setMinimumWidth(420);
    Button3 = makeButton(QStringLiteral("Button3"), QStringLiteral("打开文件"), GroupBox16);
    Button25 = makeButton(QStringLiteral("Button25"), QStringLiteral("计算器"), GroupBox16);
    Button26 = makeButton(QStringLiteral("Button26"), QStringLiteral("执行SQL语句"), GroupBox16);
    // The backup button is kept in no field; connectTopBar receives it and is the only place that
    // wires it.
    auto *backups =
        makeButton(QStringLiteral("BackupManagerButton"), QStringLiteral("备份管理"), GroupBox16);
    Button1 = makeButton(QStringLiteral("Button1"), QStringLiteral("导入数据"), GroupBox16);
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("导出数据"), GroupBox16);
    row->addWidget(Label1);
    // A stretch factor of 1 gives the directory edit all the spare width of the row, while the
    // buttons keep their size hints.
    row->addWidget(JvDirectoryEdit1, 1);
    for (QPushButton *b : {Button3, Button25, Button26, backups, Button1, Button2})
        row->addWidget(b);
    connectTopBar(backups);
}

// Wires the directory edit and the top-bar buttons. The export, import, SQL-console and backup
// dialogs are created once here with this window as parent, so they are deleted with it. Each
// lambda captures its dialog's pointer and reuses the dialog on every click. All handlers except
// the import dialog's page request are wrapped in guarded(), as are the menu actions.
void MainWindow::connectTopBar(QPushButton *backups)
{
    // textChanged fires whenever the text changes, including text set from code, so
    // JvDirectoryEdit1Change also runs for those changes.
    connect(JvDirectoryEdit1, &QLineEdit::textChanged, this,
            guarded([this] { JvDirectoryEdit1Change(); }));
    connect(JvDirectoryEdit1, &DirectoryEdit::beforeDialog, this,
            guarded([this] { JvDirectoryEdit1BeforeDialog(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
    connect(Button25, &QPushButton::clicked, this, guarded([this] { Button25Click(); }));
    // interchange: Button1 (import), Button2 (export), Button26 (SQL console)
    auto *exportDialog = new ExportDialog(m_dm, this);
    auto *importDialog = new ImportDialog(m_dm, this);
    auto *sqlConsole = new SqlConsoleDialog(m_dm, this);
    // The only handler here without guarded(). Setting the index emits currentChanged, which
    // reaches PageControl1Change through the connection made in buildTabs. PageControl1 is read
    // when the request arrives, so buildTabs must have run by then.
    connect(importDialog, &ImportDialog::pageRequested, this,
            [this](int page) { PageControl1->setCurrentIndex(page); });
    // Export, import and the SQL console work on whole tables: the rows still
    // read come in first.
    connect(Button1, &QPushButton::clicked, this, guarded([this, importDialog] {
                // When waitForEveryRow returns false, the dialog does not open.
                if (!waitForEveryRow(this, tableViews()))
                    return;
                // The dialog preselects its table from the index of the tab now shown.
                importDialog->chooseTableForPage(PageControl1->currentIndex());
                // Import opens modeless. Raising and activating it brings an already open import
                // dialog to the front on a repeated click. Export and the SQL console, by
                // contrast, run modally through exec().
                importDialog->show();
                importDialog->raise();
                importDialog->activateWindow();
            }));
    connect(Button2, &QPushButton::clicked, this, guarded([this, exportDialog] {
                if (!waitForEveryRow(this, tableViews()))
                    return;
                exportDialog->chooseTableForPage(PageControl1->currentIndex());
                // exec() blocks here until the export dialog closes.
                exportDialog->exec();
            }));
    connect(Button26, &QPushButton::clicked, this, guarded([this, sqlConsole] {
                if (waitForEveryRow(this, tableViews()))
                    sqlConsole->exec();
            }));
    // Unlike the three buttons above, the backup button waits for no rows; it calls refresh() on
    // every click, before showing the dialog.
    auto *backupDialog = new BackupDialog(m_dm, this);
    connect(backups, &QPushButton::clicked, this, guarded([backupDialog] {
                backupDialog->refresh();
                backupDialog->show();
                backupDialog->raise();
                backupDialog->activateWindow();
            }));
}

// Builds the three menus: the file menu with N2, which opens the database dialog, the edit menu
// with undo and redo, and the about menu. The about dialog is made once here and kept in Form6 for
// N31Click.
void MainWindow::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *fileMenu = bar->addMenu(QStringLiteral("打开文件"));
    fileMenu->setObjectName(QStringLiteral("N1"));
    N2 = fileMenu->addAction(QStringLiteral("选择指定数据库"));
    N2->setObjectName(QStringLiteral("N2"));
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    // The edit menu and its two actions are kept in fields so that updateEditMenu can rename and
    // enable them for the tab that is shown.
    EditMenu = bar->addMenu(QStringLiteral("编辑"));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    UndoAction = EditMenu->addAction(QStringLiteral("撤销"));
    UndoAction->setObjectName(QStringLiteral("UndoAction"));
    RedoAction = EditMenu->addAction(QStringLiteral("重做"));
    RedoAction->setObjectName(QStringLiteral("RedoAction"));
    // No keys of their own: Ctrl+Z and Ctrl+Y belong to the tab with the focus,
    // so the text editors of the other tabs keep theirs.
    connect(UndoAction, &QAction::triggered, this, guarded([this] { UndoActionClick(); }));
    connect(RedoAction, &QAction::triggered, this, guarded([this] { RedoActionClick(); }));
    QMenu *aboutMenu = bar->addMenu(QStringLiteral("关于"));
    aboutMenu->setObjectName(QStringLiteral("N30"));
    N31 = aboutMenu->addAction(QStringLiteral("关于本工具"));
    N31->setObjectName(QStringLiteral("N31"));
    Form6 = new AboutDialog(this);
    connect(N31, &QAction::triggered, this, guarded([this] { N31Click(); }));
}

// Creates the seven tabs in a fixed order. This order gives the item, monster and skill tabs the
// indices 0 to 2, the range tableTab() accepts and buildPopupMenu loops over. The drop-rate, suit,
// quick-open and update-log tabs follow.
void MainWindow::buildTabs()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    itemTab = new ItemTab(m_dm, PageControl1);
    itemTab->setObjectName(QStringLiteral("TabSheet1"));
    monsterTab = new MonsterTab(m_dm, PageControl1);
    monsterTab->setObjectName(QStringLiteral("TabSheet2"));
    skillTab = new SkillTab(m_dm, PageControl1);
    skillTab->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(itemTab, QStringLiteral("物品数据库"));
    PageControl1->addTab(monsterTab, QStringLiteral("怪物数据库"));
    PageControl1->addTab(skillTab, QStringLiteral("技能数据库"));

    // drop-rate tab
    auto *dropRates = new DropRateTab(m_dm, PageControl1);
    dropRateTab = dropRates;
    dropRateTab->setObjectName(QStringLiteral("TabSheet4"));
    // Its monster list follows every change of the monster table.
    connect(monsterTab, &TableTab::monsterTableChanged, dropRates,
            &DropRateTab::monsterTableChanged);
    PageControl1->addTab(dropRateTab, QStringLiteral("爆率设置"));
    suitTab = new SuitTab(m_dm, PageControl1);
    suitTab->setObjectName(QStringLiteral("TabSheet5"));
    PageControl1->addTab(suitTab, QStringLiteral("套装修改"));
    // The skill picker of the pickers folder on the suit tab's skill column.
    SkillPicker::bind(suitTab->sidePanel()->DBGridEh6, QStringLiteral("技能名称"),
                      &m_dm->SuitesSkillQuery1);
    suitTab->setSkillPickerBound(true);
    quickOpenTab = new QuickOpenTab(PageControl1);
    PageControl1->addTab(quickOpenTab, QStringLiteral("快速打开"));
    PageControl1->addTab(new UpdateLogPage(PageControl1), QStringLiteral("更新日志"));
    // Index 0 is set before currentChanged is connected below, so building the tabs never calls
    // PageControl1Change.
    PageControl1->setCurrentIndex(0);
    // Every tab switch ends in PageControl1Change: the user's clicks and the import dialog's page
    // requests alike.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { runGuarded([&] { PageControl1Change(index); }); });
}

// Builds the one context menu that the three table grids share, and makes its two dialogs once
// with this window as parent. It reads tableTab(0..2) and itemTab, so buildTabs must run first.
void MainWindow::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    f1 = PopupMenu1->addAction(QStringLiteral("复制添加该行数据(&F1)"));
    f1->setObjectName(QStringLiteral("f1"));
    N8 = PopupMenu1->addAction(QStringLiteral("批量增减数据"));
    N8->setObjectName(QStringLiteral("N8"));
    N13 = PopupMenu1->addAction(QStringLiteral("关键字替换"));
    N13->setObjectName(QStringLiteral("N13"));
    Form10 = new BatchFillDialog(this);
    // The keyword-replace dialog receives the addresses of the data module's UniStdItems and
    // UniMonster, so it works on those two members directly.
    Form7 = new KeywordReplaceDialog(&m_dm->UniStdItems, &m_dm->UniMonster, this);
    connect(f1, &QAction::triggered, this, guarded([this] { f1Click(); }));
    connect(N8, &QAction::triggered, this, guarded([this] { N8Click(); }));
    connect(N13, &QAction::triggered, this, guarded([this] { N13Click(); }));
    // resetTableFilters emits tableFiltersReset, and this handler unticks the category boxes in
    // the item tab's side bar.
    connect(this, &MainWindow::tableFiltersReset, this,
            [this] { itemTab->RzSizePanel1->resetCategories(); });
    for (int i = 0; i < 3; ++i) {
        TableTab *tab = tableTab(i);
        // The grid's position goes straight to QMenu::popup, which takes global screen
        // coordinates, so each grid must emit its request in those coordinates.
        connect(tab->grid(), &DataGrid::contextMenuRequested, this,
                [this](const QPoint &pos) { PopupMenu1->popup(pos); });
    }
}
