// The suit tab: its controls, their wiring and the steps the main window runs.
#include "suittab.h"

#include "RzDBNavEx.h"
#include "datagrid.h"
#include "dataset.h"
#include "dialogs.h"
#include "documentundo.h"
#include "elidedlabel.h"
#include "errors.h"
#include "gamedata.h"
#include "guard.h"
#include "messages.h"
#include "recordview.h"
#include "saveview.h"
#include "setup.h"
#include "suitdelegates.h"
#include "suitfile.h"
#include "suitkeywordreplacedialog.h"
#include "suitsidepanel.h"
#include "suitskilladddialog.h"
#include "suittable.h"
#include "viewloan.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Creates a push button owned by parent and gives it an object name, as every other control built
// here gets one.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// True when w is the container itself or any widget under it. A null on either side counts as
// outside, so focus going to or coming from no widget still counts as leaving.
bool inside(const QWidget *w, const QWidget *container)
{
    return w && container && (w == container || container->isAncestorOf(w));
}
}  // namespace

// Both datasets get their columns before buildUi hands them to the grid, record view and side
// panel. The undo stack is created before connectHandlers, because connectData connects to m_undo
// and needs it to exist.
SuitTab::SuitTab(GameData *dm, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_suits(new Dataset(QStringLiteral("UniMemTable1"), this)),
      m_skills(new Dataset(QStringLiteral("UniMemTable2"), this))
{
    makeSuitTable(*m_suits);
    m_skills->setMemoryColumns(suitSkillColumns());
    m_skills->open();
    m_undo = new DocumentUndo(*m_suits, this);
    buildUi();
    connectHandlers();
    // The shortcuts go through undoClick and redoClick, so an open cell editor is committed before
    // the stack moves.
    DocumentUndo::addShortcuts(
        this, [this] { undoClick(); }, [this] { redoClick(); });
}

SuitTab::~SuitTab()
{
    // Child widgets are destroyed after this body runs, and their going can move the focus.
    // Cutting the application-wide focusChanged connection first keeps focusChanged from running
    // on a tab that is half destroyed.
    disconnect(qApp, nullptr, this, nullptr);
}

// Made in the order the tab key visits them.
void SuitTab::buildUi()
{
    // The left column (top controls, suit grid, info row) takes all spare width through its
    // stretch of 1. The record view and side panel keep fixed widths.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);

    auto *left = new QWidget(this);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildTop());
    column->addWidget(buildSuitGrid(left), 1);
    column->addLayout(buildInfoRow(left));
    outer->addWidget(left, 1);
    outer->addWidget(buildRecordView());
    outer->addWidget(buildSidePanel());
    buildMenus();

    // The add-skill dialog works on the skill table and calls JoinSuitSkills afterwards, so added
    // skills reach the current suit's 技能 text. The replace dialog needs DBGridEh5, which exists
    // only after buildSuitGrid.
    Form8 = new SuitSkillAddDialog(
        &m_dm->SuitesSkillQuery1, m_skills, [this] { JoinSuitSkills(); }, this);
    Form9 = new SuitKeywordReplaceDialog(DBGridEh5, this);
}

DataGrid *SuitTab::buildSuitGrid(QWidget *left)
{
    DBGridEh5 = new DataGrid(left);
    DBGridEh5->setObjectName(QStringLiteral("DBGridEh5"));
    DBGridEh5->setDataset(m_suits);
    // The first column stays in place while the other columns scroll sideways.
    DBGridEh5->setFrozenCols(1);
    DBGridEh5->setEmptyText(QStringLiteral("暂无数据"));
    DBGridEh5->setGridColumnHidden(SuitCol::Name, true);
    // 66 columns must scroll inside the grid, not widen the window.
    DBGridEh5->setMinimumSize(320, 200);
    // The skills text is hidden at the dataset level, not only in this grid. It is edited through
    // the side panel's skill table.
    m_suits->setColumnVisible(SuitCol::Skills, false);
    // The scrolling part and the frozen part are separate views. Each needs the delegate and the
    // event filter, so F1 works whichever part has the focus.
    for (QTableView *v : {DBGridEh5->view(), DBGridEh5->frozenView()}) {
        v->setItemDelegate(new SuitCellDelegate(v));
        v->installEventFilter(this);
    }
    return DBGridEh5;
}

// The selected suit's slots in words, and the navigator of the suit rows.
QHBoxLayout *SuitTab::buildInfoRow(QWidget *left)
{
    auto *bottom = new QHBoxLayout;
    GroupBox10 = new QGroupBox(QStringLiteral("套装信息"), left);
    GroupBox10->setObjectName(QStringLiteral("GroupBox10"));
    auto *info = new QHBoxLayout(GroupBox10);
    info->setContentsMargins(6, 2, 6, 2);
    // A long slot list must not widen the window under the operator's pointer.
    Label50 = new ElidedLabel(GroupBox10);
    Label50->setObjectName(QStringLiteral("Label50"));
    info->addWidget(Label50, 1);
    bottom->addWidget(GroupBox10, 1);
    // The navigator moves through and edits m_suits. Batch delete lets one delete cover several
    // selected suits.
    RzDBNavigatorEx4 = new TRzDBNavigatorEx(left);
    RzDBNavigatorEx4->setObjectName(QStringLiteral("RzDBNavigatorEx4"));
    RzDBNavigatorEx4->setDataSource(m_suits);
    RzDBNavigatorEx4->setSaveDate(true);
    RzDBNavigatorEx4->setBatchDel(true);
    // The ten hints follow the navigator's button order, from first row to refresh.
    RzDBNavigatorEx4->setHints({QStringLiteral("首行"), QStringLiteral("上一行"),
                                QStringLiteral("下一行"), QStringLiteral("尾行"),
                                QStringLiteral("插入/增加"), QStringLiteral("删除"),
                                QStringLiteral("修改"), QStringLiteral("保存"),
                                QStringLiteral("取消"), QStringLiteral("刷新")});
    RzDBNavigatorEx4->setFixedSize(241, 25);
    bottom->addWidget(RzDBNavigatorEx4);
    return bottom;
}

RecordView *SuitTab::buildRecordView()
{
    DBVertGridEh2 = new RecordView(this);
    DBVertGridEh2->setObjectName(QStringLiteral("DBVertGridEh2"));
    DBVertGridEh2->setDataset(m_suits);
    DBVertGridEh2->setItemDelegate(new SuitCellDelegate(DBVertGridEh2));
    // Label column 95 wide inside a fixed 210-pixel view.
    DBVertGridEh2->setColumnWidths(95);
    DBVertGridEh2->setFixedWidth(210);
    return DBVertGridEh2;
}

SuitSidePanel *SuitTab::buildSidePanel()
{
    // The side panel shares both datasets with the tab, so its skill grid edits m_skills directly.
    RzSizePanel2 = new SuitSidePanel(m_suits, m_skills, this);
    RzSizePanel2->setFixedWidth(SuitSidePanel::OpenWidth);
    DataGrid *skillGrid = RzSizePanel2->DBGridEh6;
    for (QTableView *v : {skillGrid->view(), skillGrid->frozenView()}) {
        // One per view: a delegate's commit and close signals reach every view it serves.
        v->setItemDelegateForColumn(
            SkillCol::Skill,
            new SkillNameDelegate(
                &m_dict, [skillGrid](int column) { return skillGrid->hasEditButton(column); }, v));
    }
    return RzSizePanel2;
}

void SuitTab::buildMenus()
{
    // PopupMenu3 opens on the suit grid's context request. PopupMenu4 opens on the skill grid only
    // through m_skillPopupAttached.
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    MenuItem1 = PopupMenu3->addAction(QStringLiteral("复制添加该行套装(&F1)"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem5 = PopupMenu3->addAction(QStringLiteral("套装关键字替换"));
    MenuItem5->setObjectName(QStringLiteral("MenuItem5"));
    PopupMenu4 = new QMenu(this);
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    MenuItem6 = PopupMenu4->addAction(QStringLiteral("添加技能"));
    MenuItem6->setObjectName(QStringLiteral("MenuItem6"));
    MenuItem8 = PopupMenu4->addAction(QStringLiteral("删除技能"));
    MenuItem8->setObjectName(QStringLiteral("MenuItem8"));
    q2 = PopupMenu4->addAction(QStringLiteral("清空技能"));
    q2->setObjectName(QStringLiteral("q2"));
}

QWidget *SuitTab::buildTop()
{
    auto *top = new QWidget(this);
    auto *rows = new QVBoxLayout(top);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);

    auto *first = new QHBoxLayout;
    first->addWidget(buildSettingsBox(top), 1);
    rows->addLayout(first);

    auto *second = new QHBoxLayout;
    second->addWidget(buildCategoryBox(top), 1);
    auto *switches = new QVBoxLayout;
    // Three controls beside the category box: hide item fields, hide the side panel, and show all.
    CheckBox34 = new QCheckBox(QStringLiteral("隐藏物品字段"), top);
    CheckBox34->setObjectName(QStringLiteral("CheckBox34"));
    CheckBox36 = new QCheckBox(QStringLiteral("隐藏侧边栏"), top);
    CheckBox36->setObjectName(QStringLiteral("CheckBox36"));
    Button19 = button(QStringLiteral("Button19"), QStringLiteral("全显"), top);
    switches->addWidget(CheckBox34);
    switches->addWidget(CheckBox36);
    second->addLayout(switches);
    second->addWidget(Button19);
    rows->addLayout(second);
    return top;
}

// The suit file in use and what can be done with it.
QGroupBox *SuitTab::buildSettingsBox(QWidget *top)
{
    GroupBox7 = new QGroupBox(QStringLiteral("设置"), top);
    GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
    // The path has a row of its own: beside the buttons it was too narrow to read.
    auto *settingsRows = new QVBoxLayout(GroupBox7);
    settingsRows->setContentsMargins(6, 2, 6, 2);
    settingsRows->setSpacing(2);
    auto *settings = new QHBoxLayout;
    auto *settingButtons = new QHBoxLayout;
    settingsRows->addLayout(settings);
    settingsRows->addLayout(settingButtons);
    settings->addWidget(new QLabel(QStringLiteral("自定义文件："), GroupBox7));
    JvFilenameEdit1 = new QLineEdit(GroupBox7);
    JvFilenameEdit1->setObjectName(QStringLiteral("JvFilenameEdit1"));
    JvFilenameEdit1->setPlaceholderText(QStringLiteral("服务器目录或套装文件"));
    // The browse icon sits inside the entry at its right end.
    QAction *browse = JvFilenameEdit1->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                 QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("JvFilenameEdit1Browse"));
    browse->setToolTip(QStringLiteral("选择套装文件"));
    connect(browse, &QAction::triggered, this, guarded([this] {
                const QString f = FileDialogs::getOpenFileName(
                    this, QStringLiteral("自定义文件"), JvFilenameEdit1->text(),
                    QStringLiteral("套装配置文件(*.txt *.ini *.TXT *.INI)"));
                // A cancelled dialog returns an empty name and leaves the entry unchanged. A
                // chosen file is set as text, which runs JvFilenameEdit1Change through
                // textChanged.
                if (!f.isEmpty())
                    JvFilenameEdit1->setText(f);
            }));
    settings->addWidget(JvFilenameEdit1, 1);
    Button15 = button(QStringLiteral("Button15"), QStringLiteral("清空"), GroupBox7);
    Button12 = button(QStringLiteral("Button12"), QStringLiteral("重载"), GroupBox7);
    Button13 = button(QStringLiteral("Button13"), QStringLiteral("导入"), GroupBox7);
    Button27 = button(QStringLiteral("Button27"), QStringLiteral("导出"), GroupBox7);
    Button17 = button(QStringLiteral("Button17"), QStringLiteral("打开文本"), GroupBox7);
    ButtonSuitBackups =
        button(QStringLiteral("ButtonSuitBackups"), QStringLiteral("套装备份"), GroupBox7);
    // The stretch pushes the buttons to the right edge.
    settingButtons->addStretch(1);
    for (QPushButton *b : {Button15, Button12, Button13, Button27, Button17, ButtonSuitBackups})
        settingButtons->addWidget(b);
    return GroupBox7;
}

// A check box for each suit category, each with the action that filters by it.
QGroupBox *SuitTab::buildCategoryBox(QWidget *top)
{
    GroupBox9 = new QGroupBox(QStringLiteral("分类显示"), top);
    GroupBox9->setObjectName(QStringLiteral("GroupBox9"));
    auto *boxes = new QGridLayout(GroupBox9);
    boxes->setContentsMargins(6, 2, 6, 2);
    boxes->setVerticalSpacing(2);
    // n counts from 1, giving names TZ1…, SZFL1… and eight boxes per grid row. For example, n = 9
    // goes to row (9-1)/8 = 1, column (9-1)%8 = 0.
    int n = 0;
    for (const SuitCategory &c : suitCategories()) {
        ++n;
        auto *a = new QAction(c.caption, this);
        a->setObjectName(QStringLiteral("TZ%1").arg(n));
        a->setCheckable(true);
        a->setToolTip(c.condition);
        ActionList2 << a;
        auto *box = new QCheckBox(c.caption, GroupBox9);
        box->setObjectName(QStringLiteral("SZFL%1").arg(n));
        box->setToolTip(c.condition);
        SZFL << box;
        boxes->addWidget(box, (n - 1) / 8, (n - 1) % 8);
        // The action drives the box's checked state. The box reacts through clicked, which
        // QCheckBox emits only on user interaction and not on setChecked, so mirroring the action
        // never runs TZExecute again.
        connect(a, &QAction::toggled, box, &QCheckBox::setChecked);
        connect(box, &QCheckBox::clicked, this, [this, a] { runGuarded([&] { TZExecute(a); }); });
    }
    return GroupBox9;
}

void SuitTab::connectHandlers()
{
    // Grids first, then the buttons, then the data signals.
    connectGrids();
    connectButtons();
    connectData();
}

void SuitTab::connectGrids()
{
    connect(DBGridEh5, &DataGrid::cellClicked, this, guarded([this] { DBGridEh5CellClick(); }));
    connect(DBGridEh5, &DataGrid::keyReleased, this,
            [this](int key) { runGuarded([&] { DBGridEh5KeyUp(key); }); });
    connect(DBGridEh5, &DataGrid::wheelScrolled, this, guarded([this] { DBGridEh5MouseWheel(); }));
    connect(DBGridEh5, &DataGrid::contextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu3->popup(p); });
    connect(MenuItem1, &QAction::triggered, this, guarded([this] { MenuItem1Click(); }));
    connect(MenuItem5, &QAction::triggered, this, guarded([this] { MenuItem5Click(); }));
    connect(MenuItem6, &QAction::triggered, this, guarded([this] { MenuItem6Click(); }));
    connect(MenuItem8, &QAction::triggered, this, guarded([this] { MenuItem8Click(); }));
    connect(q2, &QAction::triggered, this, guarded([this] { q2Click(); }));
    // PopupMenu4Popup runs before the menu shows, so it can prepare the items first.
    connect(PopupMenu4, &QMenu::aboutToShow, this, guarded([this] { PopupMenu4Popup(); }));
    connect(RzSizePanel2->DBGridEh6, &DataGrid::contextMenuRequested, this,
            [this](const QPoint &p) {
                // No menu appears on the skill grid until one has been attached.
                if (m_skillPopupAttached)
                    m_skillPopupAttached->popup(p);
            });
    RzDBNavigatorEx4->setAfterSaveDBDate(
        [this](TRzNavigatorButton b) { RzDBNavigatorEx4AfterSaveDBDate(b); });
    // A change whose previous index is invalid is the first current row being set, not a move away
    // from a row. Only a real move runs DBVertGridEh2RowExit.
    connect(DBVertGridEh2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &, const QModelIndex &previous) {
                if (previous.isValid())
                    runGuarded([&] { DBVertGridEh2RowExit(); });
            });
    connect(RzSizePanel2->Button14, &QPushButton::clicked, this,
            guarded([this] { Button14Click(); }));
    connect(RzSizePanel2->SuitesSave, &QPushButton::clicked, this,
            guarded([this] { SuitesSaveClick(); }));
    connect(RzSizePanel2->Button16, &QPushButton::clicked, this,
            guarded([this] { Button16Click(); }));
    connect(RzSizePanel2->HotSpot, &QToolButton::clicked, this,
            guarded([this] { RzSizePanel2HotSpotClick(); }));
}

void SuitTab::connectButtons()
{
    connect(Button19, &QPushButton::clicked, this, guarded([this] { Button19Click(); }));
    // Check boxes use clicked, so setting them from code does not run their handlers.
    connect(CheckBox34, &QCheckBox::clicked, this, guarded([this] { CheckBox34Click(); }));
    connect(CheckBox36, &QCheckBox::clicked, this, guarded([this] { CheckBox36Click(); }));
    connect(Button12, &QPushButton::clicked, this, guarded([this] { Button12Click(); }));
    connect(Button15, &QPushButton::clicked, this, guarded([this] { Button15Click(); }));
    // Change runs on every keystroke; Exit runs on Enter or when the entry loses the focus.
    connect(JvFilenameEdit1, &QLineEdit::textChanged, this,
            guarded([this] { JvFilenameEdit1Change(); }));
    connect(JvFilenameEdit1, &QLineEdit::editingFinished, this,
            guarded([this] { JvFilenameEdit1Exit(); }));
    connect(Button17, &QPushButton::clicked, this, guarded([this] { Button17Click(); }));
    connect(Button13, &QPushButton::clicked, this, guarded([this] { Button13Click(); }));
    connect(Button27, &QPushButton::clicked, this, guarded([this] { Button27Click(); }));
    connect(ButtonSuitBackups, &QPushButton::clicked, this,
            guarded([this] { ButtonSuitBackupsClick(); }));
}

void SuitTab::connectData()
{
    // A reset of all rows can leave a different row current without a currentChanged signal, so
    // both signals lead to followCurrent.
    connect(m_suits, &Dataset::currentChanged, this, guarded([this] { followCurrent(); }));
    connect(m_suits, &Dataset::rowsReset, this, guarded([this] { followCurrent(); }));
    // Inserts and changes in the skill table mark the skills as edited. Changes made while
    // m_splitting is set do not count.
    for (auto signal : {&Dataset::rowChanged, &Dataset::rowInserted}) {
        connect(m_skills, signal, this, [this] {
            if (!m_splitting)
                m_skillsDirty = true;
        });
    }
    // Whatever path stored an edit (a cell, the record view, the side panel, a
    // copy, a replace, an import, the skills, the navigator), it is a command
    // on the stack: the suits are unsaved while the stack is off its clean
    // state, which loads and saves set. The record's flag follows it.
    auto unsaved = [this] { Suite().Save = !m_undo->isClean(); };
    // changed covers each push, undo and redo; cleanChanged covers setClean from loads, saves and
    // a given-up question. Both keep Suite().Save equal to "stack not clean".
    connect(m_undo, &DocumentUndo::changed, this, unsaved);
    connect(m_undo, &DocumentUndo::cleanChanged, this, unsaved);
    connect(m_skills, &Dataset::stored, this, &SuitTab::skillsStored);
    // focusChanged is application-wide. It is the only signal here that the destructor cuts by
    // hand.
    connect(qApp, &QApplication::focusChanged, this, &SuitTab::focusChanged);
}

bool SuitTab::eventFilter(QObject *obj, QEvent *ev)
{
    // F1 in either suit view goes to DBGridEh5KeyDown. Returning true stops the view from also
    // handling the key. Every other event goes on as usual.
    if (ev->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(ev)->key() == Qt::Key_F1) {
        runGuarded([&] { DBGridEh5KeyDown(Qt::Key_F1); });
        return true;
    }
    return QWidget::eventFilter(obj, ev);
}

void SuitTab::focusChanged(QWidget *old, QWidget *now)
{
    // A handler runs only when focus moves from inside the widget to outside it. Moving between
    // the frozen and scrolling parts of one grid, or into a cell editor within it, triggers
    // nothing.
    if (inside(old, DBGridEh5) && !inside(now, DBGridEh5))
        runGuarded([&] { DBGridEhExit(); });
    if (inside(old, RzSizePanel2->DBGridEh6) && !inside(now, RzSizePanel2->DBGridEh6))
        runGuarded([&] { DBGridEh6Exit(); });
    if (inside(old, DBVertGridEh2) && !inside(now, DBVertGridEh2))
        runGuarded([&] { DBVertGridEh2Exit(); });
}

QString SuitTab::serverRoot() const
{
    return Setup().Path;
}

// ---- steps of the main window ---------------------------------------------------

void SuitTab::tabEntered()
{
    // The dictionary is filled at most once. While the connection is closed it stays empty, so a
    // later entry tries again. Closing the query before opening it starts it afresh even if it was
    // left open.
    if (!m_dict.isEmpty())
        return;
    Dataset &query = m_dm->MemQuery;
    if (!m_dm->UniConnection1.isOpen())
        return;
    query.close();
    query.open();
    m_dict.fill(query);
    query.close();
}

void SuitTab::serverRootChanged()
{
    RzSizePanel2->Button16->setEnabled(false);
}

bool SuitTab::closeQuery()
{
    // Closing offers only Yes and No; a refused save is the one way to stay open.
    return askToSave(Messages::Yes | Messages::No);
}

bool SuitTab::mayDiscardSuits()
{
    return askToSave(Messages::Yes | Messages::No | Messages::Cancel);
}

bool SuitTab::askToSave(int buttons)
{
    // The question is about the whole table, and what follows works on it.
    finishLoad();
    // Committing first makes typed but unstored text part of the stack, so isClean judges it too.
    commitPending();
    if (m_undo->isClean())
        return true;
    const auto answer = Messages::instance().question(
        QStringLiteral("提示"), QStringLiteral("套装已修改，尚未保存，是否开始保存"), buttons);
    if (answer == Messages::No) {
        // Given up: the table is about to go, and asking again at every
        // keystroke of a new root would not change the answer.
        m_undo->setClean();
        return true;
    }
    if (answer != Messages::Yes)
        return false;
    // True only when the save ran and left the stack clean. A save that stops early, for example
    // at the question about m_risk, keeps the caller from going on.
    const bool saved = runGuarded([this] { SuitesSaveClick(); });
    return saved && m_undo->isClean();
}

bool SuitTab::hasPendingEdit() const
{
    // An open cell editor is the index widget of its view's current index. Without one, a dataset
    // with an unposted row still counts as a pending edit.
    for (QAbstractItemView *v : editingViews()) {
        const QModelIndex at = v->currentIndex();
        if (at.isValid() && v->indexWidget(at))
            return true;
    }
    return ::hasPendingEdit(*m_suits) || ::hasPendingEdit(*m_skills);
}

QList<QAbstractItemView *> SuitTab::editingViews() const
{
    // Both parts of each DataGrid plus the record view: every place a cell editor can be open.
    return {DBGridEh5->view(), DBGridEh5->frozenView(), DBVertGridEh2,
            RzSizePanel2->DBGridEh6->view(), RzSizePanel2->DBGridEh6->frozenView()};
}

void SuitTab::undoClick()
{
    undoOrRedo(true);
}

void SuitTab::redoClick()
{
    undoOrRedo(false);
}

void SuitTab::undoOrRedo(bool undo)
{
    // Committing first turns typed text into a command, which this undo then takes back.
    commitPending();
    QStringList notes;
    // The panel shows the suit again afterwards; meanwhile it must not join
    // skills into rows the command is putting back.
    withoutFollowing([&] {
        if (undo)
            m_undo->undo(&notes);
        else
            m_undo->redo(&notes);
    });
    // Only a side panel that is already showing a suit is refilled. Otherwise only the slot list
    // of the current suit is refreshed. Messages gathered by the command are reported once, joined
    // by "；".
    if (RzSizePanel2->flag())
        ShowSuit();
    else
        DBGridEh5MouseWheel();  // the slot list of the current suit
    if (!notes.isEmpty())
        ErrorHook::report(notes.join(QStringLiteral("；")));
}

void SuitTab::commitPending()
{
    for (QAbstractItemView *v : editingViews()) {
        // The in-place editor of a cell is the view's index widget while it is open.
        const QModelIndex at = v->currentIndex();
        QWidget *editor = at.isValid() ? v->indexWidget(at) : nullptr;
        if (QAbstractItemDelegate *d = editor ? v->itemDelegateForIndex(at) : nullptr) {
            // commitData stores the editor's value through the delegate. closeEditor with NoHint
            // then removes the editor without moving to another cell.
            emit d->commitData(editor);
            emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    // Skill edits go into the suit's text before the suit row is posted, so the post carries them.
    runGuarded([this] { DBGridEh6Exit(); });
    postSuit();
}
