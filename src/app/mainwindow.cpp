#include "mainwindow.h"

#include "about.h"
#include "batchfilldialog.h"
#include "codepagetables.h"
#include "columnlayout.h"
#include "datagrid.h"
#include "dialogs.h"
#include "directoryedit.h"
#include "documentundo.h"
#include "dropratetab.h"
#include "errors.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "guard.h"
#include "guiseams.h"
#include "helpers.h"
#include "keywordreplacedialog.h"
#include "loadstatus.h"
#include "messages.h"
#include "quickopentab.h"
#include "rowwait.h"
#include "saveview.h"
#include "serverpaths.h"
#include "settingsstore.h"
#include "setup.h"
#include "shell.h"
#include "sidebar.h"
#include "statusline.h"
#include "suittab.h"
#include "tabletab.h"
#include "textfile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Between two steps of the start-up the loop turns: a timer rather than a
// posted call, which the loop would run right after the one before, ahead of
// the operator's input.
constexpr int kSuitStepGapMs = 5;
}  // namespace

// After every open of the game database: widths, class columns, drop-down
// editors (a view read on demand has its columns already).
void MainWindow::layoutTableGrids()
{
    const TSetup &s = Setup();
    ApplyColumnLayout({tableTab(0)->grid(), tableTab(1)->grid(), tableTab(2)->grid()},
                      {s.ItemClass, s.MonClass, s.SkillClass});
}

void MainWindow::tableViewRead(int index)
{
    if (m_captionsOnRead[index]) {
        m_captionsOnRead[index] = false;
        tableTab(index)->startCaptions();
    }
}

MainWindow::MainWindow(GameData *dm, QWidget *parent) : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Form1"));
    // FormCreate: the caption carries the program's own file version.
    setWindowTitle(QStringLiteral("Korvel编辑器V") +
                   GetExeVersion(QCoreApplication::applicationFilePath()) +
                   QStringLiteral("  Vantor引擎SQL专用"));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    setCentralWidget(central);

    buildTopBar();
    layout->addWidget(GroupBox16);
    buildMenu();
    buildTabs();
    layout->addWidget(PageControl1, 1);
    for (int i = 0; i < 3; ++i)
        connect(tableTab(i)->grid()->dataset(), &Dataset::activeChanged, this,
                [this, i](bool active) {
                    if (active)
                        runGuarded([this, i] { tableViewRead(i); });
                });
    buildPopupMenu();
    for (int i = 0; i < 3; ++i)
        connect(tableTab(i)->undoStack(), &DocumentUndo::changed, this,
                &MainWindow::updateEditMenu);
    connect(suitTab->undoStack(), &DocumentUndo::changed, this, &MainWindow::updateEditMenu);
    connect(PageControl1, &QTabWidget::currentChanged, this, &MainWindow::updateEditMenu);
    // A cell editor opening or closing takes or gives the focus.
    connect(qApp, &QApplication::focusChanged, this, &MainWindow::updateEditMenu);
    updateEditMenu();

    m_statusText = new StatusLine(this);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->addPermanentWidget(
        new LoadStatus(PageControl1, {tableTab(0), tableTab(1), tableTab(2)}, this));
    // An operation that succeeds takes an earlier error off the status bar.
    m_previousSuccess = ErrorHook::installSuccess([this] { m_statusText->clearError(); });
    // Said at open, before the first edit fails: writes to a read-only file cannot be saved.
    connect(&m_dm->UniConnection1, &GameDatabase::opened, this, [this] {
        const GameDatabase &db = m_dm->UniConnection1;
        sayNoDatabase(false, QString());
        m_statusText->setNote(db.isReadOnly()
                                  ? QStringLiteral("数据库文件为只读，修改将无法保存：") +
                                        QDir::toNativeSeparators(db.fileName())
                                  : QString());
    });
    connect(&m_dm->UniConnection1, &GameDatabase::closed, this,
            [this] { m_statusText->setNote(QString()); });

    placeOnScreen();
    GuiSeams::setDialogParent(this);
}

MainWindow::~MainWindow()
{
    // The tabs go after this body: a focus moving or a stack changing on the
    // way must not reach a menu half gone.
    disconnect(qApp, &QApplication::focusChanged, this, &MainWindow::updateEditMenu);
    for (int i = 0; i < 3; ++i)
        disconnect(tableTab(i)->undoStack(), nullptr, this, nullptr);
    disconnect(suitTab->undoStack(), nullptr, this, nullptr);
    ErrorHook::installSuccess(std::move(m_previousSuccess));
    if (GuiSeams::dialogParent() == this)
        GuiSeams::setDialogParent(nullptr);
}

TableTab *MainWindow::tableTab(int index) const
{
    switch (index) {
    case 0: return itemTab;
    case 1: return monsterTab;
    case 2: return skillTab;
    default: return nullptr;
    }
}

QList<Dataset *> MainWindow::tableViews() const
{
    return {tableTab(0)->view(), tableTab(1)->view(), tableTab(2)->view()};
}

TableTab *MainWindow::activeTableTab() const
{
    return tableTab(PageControl1->currentIndex());
}

QSize MainWindow::designedSize() const
{
    return {1311, 731 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height()};
}

void MainWindow::placeOnScreen()
{
    QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!scr)
        return;
    const QRect avail = scr->availableGeometry();
    // The frame the window system adds is known only once the window is shown;
    // before, allow for a title bar and thin borders.
    QMargins frame;
    if (isVisible() && frameGeometry() != geometry()) {
        const QRect f = frameGeometry();
        const QRect g = geometry();
        frame = {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                 f.bottom() - g.bottom()};
    } else {
        const int border = 4;
        frame = {border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border};
    }
    const QSize room(avail.width() - frame.left() - frame.right(),
                     avail.height() - frame.top() - frame.bottom());
    // The designed size where the screen has room for it, else the room there is.
    const QSize size = designedSize().boundedTo(room).expandedTo(minimumSizeHint());
    resize(size);
    const QSize outer(size.width() + frame.left() + frame.right(),
                      size.height() + frame.top() + frame.bottom());
    const int x = avail.left() + qMax(0, (avail.width() - outer.width()) / 2);
    const int y = avail.top() + qMax(0, (avail.height() - outer.height()) / 2);
    move(x, y);  // the position of the frame's corner
}

void MainWindow::showEvent(QShowEvent *ev)
{
    QMainWindow::showEvent(ev);
    if (!m_shown) {
        m_shown = true;
        runGuarded([this] { FormShow(); });
        // The real frame is known now: a window that came out too large for
        // the screen (a thicker frame than allowed for) is fitted once more.
        QTimer::singleShot(0, this, [this] {
            QScreen *scr = screen();
            if (scr && !scr->availableGeometry().contains(frameGeometry()))
                placeOnScreen();
        });
    }
}

void MainWindow::FormShow()
{
    StartupGuard() = true;
    // The guard must not outlive start-up even when opening the database fails:
    // the display toggles would otherwise stay dead until the next start.
    struct GuardReset {
        ~GuardReset() { StartupGuard() = false; }
    } guardReset;

    // The code page's conversion tables take a while to build and every text
    // file needs them, the suit list first: built beside the show.
    QThreadPool::globalInstance()->start(
        [] { CodePageTables::forCodePage(TextFile::codePageName()); });
    LoadSetup();
    JvDirectoryEdit1->setText(Setup().Path);  // Mode is 0: the change does nothing
    for (int i = 0; i < 3; ++i)
        tableTab(i)->loadToggles();
    JvDirectoryEdit1->setText(Setup().Path);
    quickOpenTab->loadDropButtons(Setup());
    quickOpenTab->FillFixedDrives();
    quickOpenTab->showVersionLabels(Setup().MirPath);
    m_suitStoreRoot = Setup().Path;
    m_suitStorePending = true;
    suitTab->startReading(m_suitStoreRoot);
    m_deferSuitLoad = true;
    struct DeferReset {
        bool &flag;
        ~DeferReset() { flag = false; }
    } deferReset {m_deferSuitLoad};
    OpenGameDB();
    m_suitStepsAfterPaint = true;
    update();
}

void MainWindow::paintEvent(QPaintEvent *ev)
{
    QMainWindow::paintEvent(ev);
    if (m_suitStepsAfterPaint) {
        m_suitStepsAfterPaint = false;
        scheduleSuitStep();
    }
}

bool MainWindow::suitStepsLeft() const
{
    return m_suitStorePending || m_suitLoadPending || suitTab->loadInProgress();
}

void MainWindow::scheduleSuitStep()
{
    if (m_suitStepScheduled)
        return;
    m_suitStepScheduled = true;
    QTimer::singleShot(kSuitStepGapMs, this, [this] {
        m_suitStepScheduled = false;
        runGuarded([this] { nextSuitStep(false); });
        if (suitStepsLeft())
            scheduleSuitStep();
    });
}

void MainWindow::nextSuitStep(bool wait)
{
    if (m_suitStorePending) {
        // The read runs beside the loop: its turn comes when it is done.
        if (!wait && !suitTab->readingDone())
            return;
        m_suitStorePending = false;
        suitTab->createStore(m_suitStoreRoot);
    } else if (m_suitLoadPending) {
        m_suitLoadPending = false;
        suitTab->beginLoadAfterOpen();
    } else if (wait) {
        suitTab->finishLoad();
    } else {
        suitTab->fillSome();
    }
}

void MainWindow::finishSuitSteps()
{
    while (suitStepsLeft())
        nextSuitStep(true);
}

void MainWindow::OpenGameDB()
{
    if (!m_deferSuitLoad)
        finishSuitSteps();
    const QString root = JvDirectoryEdit1->text();
    if (root.isEmpty()) {
        if (!m_dm->UniConnection1.isOpen())
            sayNoDatabase(true, root);
        return;
    }
    TSetup &s = Setup();
    s.Mode = 1;
    m_dm->closeMainViews();
    const QString file = ServerPaths::gameDatabase(root);
    if (!QFileInfo(file).isFile()) {
        sayNoDatabase(true, root);
        return;
    }
    s.Path = root;
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), root);
    openDatabaseFile(file);
    if (m_deferSuitLoad)
        m_suitLoadPending = true;
    else
        suitTab->loadAfterOpen();
}

void MainWindow::openDatabaseFile(const QString &file, bool readOnly)
{
    m_dm->openGameDatabase(file, readOnly);
    layoutTableGrids();
    const TSetup &s = Setup();
    const bool flags[3] = {s.ItemLanguage, s.MonLanguage, s.SkillLanguage};
    for (int i = 0; i < 3; ++i) {
        // The captions read the view: one not read yet gets them when it is.
        m_captionsOnRead[i] = flags[i] && tableTab(i)->grid()->dataset()->openPending();
        if (flags[i] && !m_captionsOnRead[i])
            tableTab(i)->startCaptions();
    }
}

void MainWindow::sayNoDatabase(bool none, const QString &root)
{
    // A first start shows the default root, which rarely exists here: without a
    // word the operator faces empty grids and does not know where to begin.
    static const QString where = QStringLiteral(
        "请在上方“版本路径：”中填写服务器目录，或点击该栏右端的文件夹按钮（F4）选择");
    QList<DataGrid *> grids;
    for (int i = 0; i < 3; ++i)
        grids.append(tableTab(i)->grid());
    if (auto *monsters = dropRateTab->findChild<DataGrid *>(QStringLiteral("DBGridEh4")))
        grids.append(monsters);
    if (m_emptyTexts.isEmpty())
        for (DataGrid *g : grids)
            m_emptyTexts.append(g->emptyText());
    if (!none) {
        for (qsizetype i = 0; i < grids.size() && i < m_emptyTexts.size(); ++i)
            grids[i]->setEmptyText(m_emptyTexts[i]);
        return;
    }
    const QString what =
        root.isEmpty()
            ? QStringLiteral("未设置服务器目录，没有打开游戏数据库")
            : QStringLiteral("在 %1 下未找到游戏数据库 %2")
                  .arg(QDir::toNativeSeparators(root),
                       QDir::toNativeSeparators(QStringLiteral("Mud2/DB/DataTable_HeroDB.db")));
    m_statusText->setNote(what + QStringLiteral("：") + where);
    for (qsizetype i = 0; i < grids.size() && i < m_emptyTexts.size(); ++i)
        grids[i]->setEmptyText(m_emptyTexts[i] + QStringLiteral("\n\n") + what +
                               QStringLiteral("\n") + where);
}

void MainWindow::resetTableFilters()
{
    for (int i = 0; i < 3; ++i)
        tableTab(i)->resetSearch();
    Setup().ItemCategoryExpression.clear();
    if (m_dm->UniStdItems.isActive())
        m_dm->UniStdItems.clearFilter();
    emit tableFiltersReset();
}

void MainWindow::OpenDialog()
{
    const QString chosen = FileDialogs::getOpenFileName(
        this, QStringLiteral("选择指定数据库"), Setup().Path, QStringLiteral("VantorSQLite(*.db)"));
    if (chosen.isEmpty())
        return;
    const QString current = m_dm->UniConnection1.fileName();
    if (!current.isEmpty() && QFileInfo(chosen).absoluteFilePath().compare(
                                  QFileInfo(current).absoluteFilePath(), Qt::CaseInsensitive) == 0)
        return;
    resetTableFilters();
    m_dm->openGameDatabase(chosen);
    layoutTableGrids();
}

void MainWindow::JvDirectoryEdit1Change()
{
    if (Setup().Mode != 1)
        return;
    finishSuitSteps();
    // Another root replaces the suit table: unsaved suits are settled before
    // the first keystroke takes effect. Cancel stays with the root in use.
    if (!suitTab->mayDiscardSuits()) {
        Setup().Mode = 0;
        JvDirectoryEdit1->setText(Setup().Path);
        Setup().Mode = 1;
        return;
    }
    suitTab->serverRootChanged();
    resetTableFilters();
    OpenGameDB();
}

void MainWindow::JvDirectoryEdit1BeforeDialog()
{
    JvDirectoryEdit1->setToolTip(JvDirectoryEdit1->text());
}

void MainWindow::PageControl1Change(int index)
{
    // drop-rate tab: re-query the monster list when entered
    if (auto *tab = qobject_cast<DropRateTab *>(dropRateTab);
        tab && PageControl1->widget(index) == tab)
        tab->tabEntered();
    if (PageControl1->widget(index) == suitTab) {
        finishSuitSteps();
        suitTab->tabEntered();
    }
}

bool MainWindow::FormCloseQuery()
{
    // A suit fill under way ends before the suit question (the tab sees to
    // that); steps not begun hold no edits, and their boxes have no place
    // in a closing window.
    auto *drops = qobject_cast<DropRateTab *>(dropRateTab);
    return (!drops || drops->closeQuery()) && suitTab->closeQuery();
}

void MainWindow::closeEvent(QCloseEvent *ev)
{
    bool mayClose = true;
    runGuarded([&] { mayClose = FormCloseQuery(); });
    if (mayClose) {
        // Nothing reads on once the window is gone.
        for (Dataset *view : tableViews())
            if (view->loading())
                view->close();
        ev->accept();
    } else {
        ev->ignore();
    }
}

void MainWindow::f1Click()
{
    if (TableTab *tab = activeTableTab())
        tab->CopyDatas();
}

void MainWindow::N8Click()
{
    TableTab *tab = activeTableTab();
    if (tab && !waitForEveryRow(this, {tab->view()}))
        return;
    if (tab && PrepareBatchFill(tab->grid(), Form10))
        Form10->open();
}

void MainWindow::N13Click()
{
    if (Form7->prepareFor(PageControl1->currentIndex()))
        Form7->open();
}

DocumentUndo *MainWindow::currentDocument() const
{
    if (TableTab *tab = activeTableTab())
        return tab->undoStack();
    if (PageControl1->currentWidget() == suitTab)
        return suitTab->undoStack();
    return nullptr;
}

bool MainWindow::editPending() const
{
    if (PageControl1->currentWidget() == suitTab)
        return suitTab->hasPendingEdit();
    const DocumentUndo *doc = currentDocument();
    return doc && doc->view() && hasPendingEdit(*doc->view());
}

void MainWindow::updateEditMenu()
{
    const DocumentUndo *doc = currentDocument();
    // An edit still being typed is posted by the undo and then undone first.
    const bool pending = doc && editPending();
    const bool undo = doc && (doc->canUndo() || pending);
    const bool redo = doc && doc->canRedo() && !pending;
    UndoAction->setEnabled(undo);
    UndoAction->setText(!undo     ? QStringLiteral("撤销")
                        : pending ? QStringLiteral("撤销 修改记录")
                                  : QStringLiteral("撤销 ") + doc->undoText());
    RedoAction->setEnabled(redo);
    RedoAction->setText(redo ? QStringLiteral("重做 ") + doc->redoText() : QStringLiteral("重做"));
}

void MainWindow::UndoActionClick()
{
    if (TableTab *tab = activeTableTab())
        tab->undoClick();
    else if (PageControl1->currentWidget() == suitTab)
        suitTab->undoClick();
}

void MainWindow::RedoActionClick()
{
    if (TableTab *tab = activeTableTab())
        tab->redoClick();
    else if (PageControl1->currentWidget() == suitTab)
        suitTab->redoClick();
}

void MainWindow::Button25Click()
{
    Shell::instance().startCalculator();
}

void MainWindow::N31Click()
{
    Form6->open();
}

void MainWindow::ApplicationEvents1Exception(const QString &text)
{
    m_statusText->showError(text);
}
