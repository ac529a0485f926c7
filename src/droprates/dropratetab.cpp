#include "dropratetab.h"

#include "datagrid.h"
#include "datamodule.h"
#include "dataset.h"
#include "dropfile.h"
#include "errors.h"
#include "form4.h"
#include "guard.h"
#include "messages.h"
#include "monsterlist.h"
#include "serverpaths.h"
#include "setup.h"
#include "shell.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kKeyRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

// Clears a flag when the operation that set it ends, also on an error.
class FlagScope {
public:
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }

private:
    bool &m_flag;
};

QPushButton *makeButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(28);
    return b;
}
}  // namespace

DropRateTab::DropRateTab(TDataModule1 *dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    buildUi();
    connectHandlers();
    Form4 = new TForm4(dm, this);
    showUnbound(QStringLiteral("点击左侧怪物名，在此编辑它的爆率文件；每次修改都会立即保存。"));
}

DropRateTab::~DropRateTab() = default;

void DropRateTab::buildUi()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("DropRateSplitter"));
    split->setChildrenCollapsible(false);
    split->addWidget(buildListPane());
    split->addWidget(buildEditorPane());
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 760});
    outer->addWidget(split, 1);
    outer->addWidget(buildToolPane(), 0);
}

QWidget *DropRateTab::buildListPane()
{
    DBGridEh4 = new DataGrid(this);
    DBGridEh4->setObjectName(QStringLiteral("DBGridEh4"));
    DBGridEh4->setMinimumWidth(180);
    MonsterList::setup(DBGridEh4, &m_dm->UniMonster1);
    DBGridEh4->setSummaryVisible(true);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    q1 = PopupMenu2->addAction(QStringLiteral("全  选"));
    q1->setObjectName(QStringLiteral("q1"));
    N4 = PopupMenu2->addAction(QStringLiteral("反  选"));
    N4->setObjectName(QStringLiteral("N4"));
    N6 = PopupMenu2->addAction(QStringLiteral("取  消"));
    N6->setObjectName(QStringLiteral("N6"));
    return DBGridEh4;
}

QWidget *DropRateTab::buildEditorPane()
{
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);

    TreeView1 = new QTreeWidget(split);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setItemsExpandable(false);
    TreeView1->setExpandsOnDoubleClick(false);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIndentation(16);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setMinimumWidth(140);
    TreeView1->setToolTip(QStringLiteral("爆率文件及其 #CALL 引用的文件：单击在右侧编辑，双击用文本编辑器打开"));
    // The node that is being edited stays marked when the focus moves to the editor.
    QPalette pal = TreeView1->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    TreeView1->setPalette(pal);

    GroupBox4 = new QGroupBox(split);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    auto *editorLayout = new QVBoxLayout(GroupBox4);
    editorLayout->setContentsMargins(6, 4, 6, 4);
    editorLayout->setSpacing(3);
    Memo1 = new QPlainTextEdit(GroupBox4);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(qMax(mono.pointSize(), 10));
    Memo1->setFont(mono);
    // A rewritten rate line is "1/<rate>" and a TAB: ten columns line the item names up.
    Memo1->setTabStopDistance(QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')) * 10);
    Memo1->installEventFilter(this);
    editorLayout->addWidget(Memo1, 1);
    m_status = new QLabel(GroupBox4);
    m_status->setObjectName(QStringLiteral("Memo1Status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setMinimumWidth(50);
    editorLayout->addWidget(m_status);

    split->addWidget(TreeView1);
    split->addWidget(GroupBox4);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({190, 570});
    return split;
}

QWidget *DropRateTab::buildToolPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("DropRateTools"));
    auto *v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    GroupBox6 = new QGroupBox(QStringLiteral("批量调整（怪物名可右键全选、反选、取消）"), pane);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    auto *g = new QGridLayout(GroupBox6);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(8);
    RzSpinEdit1 = new QDoubleSpinBox(GroupBox6);
    RzSpinEdit1->setObjectName(QStringLiteral("RzSpinEdit1"));
    RzSpinEdit1->setDecimals(2);
    RzSpinEdit1->setRange(0, 1000000);
    RzSpinEdit1->setValue(0);
    RzSpinEdit1->setAccelerated(true);
    ComboBox1 = new QComboBox(GroupBox6);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("加"), QStringLiteral("减"), QStringLiteral("乘"),
                         QStringLiteral("除"), QStringLiteral("等于")});
    ComboBox1->setCurrentIndex(0);
    RzSpinEdit2 = new QSpinBox(GroupBox6);
    RzSpinEdit2->setObjectName(QStringLiteral("RzSpinEdit2"));
    RzSpinEdit3 = new QSpinBox(GroupBox6);
    RzSpinEdit3->setObjectName(QStringLiteral("RzSpinEdit3"));
    for (QSpinBox *s : {RzSpinEdit2, RzSpinEdit3}) {
        s->setRange(1, 1000000);
        s->setValue(2);
        s->setAccelerated(true);
    }
    CheckBox24 = new QCheckBox(QStringLiteral("仅区间调整"), GroupBox6);
    CheckBox24->setObjectName(QStringLiteral("CheckBox24"));
    CheckBox33 = new QCheckBox(QStringLiteral("包含Call"), GroupBox6);
    CheckBox33->setObjectName(QStringLiteral("CheckBox33"));
    Button5 = makeButton("Button5", QStringLiteral("调整当前"), GroupBox6);
    Button10 = makeButton("Button10", QStringLiteral("调整全部"), GroupBox6);

    g->addWidget(new QLabel(QStringLiteral("爆率："), GroupBox6), 0, 0);
    g->addWidget(RzSpinEdit1, 0, 1);
    g->addWidget(ComboBox1, 0, 2, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("区间："), GroupBox6), 1, 0);
    g->addWidget(RzSpinEdit2, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("-"), GroupBox6), 1, 2, Qt::AlignCenter);
    g->addWidget(RzSpinEdit3, 1, 3);
    g->addWidget(CheckBox24, 2, 0, 1, 2);
    g->addWidget(CheckBox33, 2, 2, 1, 2);
    g->addWidget(Button5, 3, 0, 1, 2);
    g->addWidget(Button10, 3, 2, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    v->addWidget(GroupBox6);

    GroupBox8 = new QGroupBox(QStringLiteral("其他"), pane);
    GroupBox8->setObjectName(QStringLiteral("GroupBox8"));
    auto *o = new QVBoxLayout(GroupBox8);
    Button8 = makeButton("Button8", QStringLiteral("一键创建空爆率"), GroupBox8);
    Button8->setToolTip(QStringLiteral("为列表中每个还没有爆率文件的怪物创建空文件（城门、城墙、卫士等除外）"));
    Button7 = makeButton("Button7", QStringLiteral("一键删除无怪物主爆率"), GroupBox8);
    Button7->setToolTip(QStringLiteral("删除 MonItems 目录中不属于任何怪物的爆率文件；被怪物爆率 #CALL 引用的文件保留"));
    Button6 = makeButton("Button6", QStringLiteral("批量增加爆率"), GroupBox8);
    o->addWidget(Button8);
    o->addWidget(Button7);
    o->addWidget(Button6);
    v->addWidget(GroupBox8);

    GroupBox11 = new QGroupBox(QStringLiteral("快速打开"), pane);
    GroupBox11->setObjectName(QStringLiteral("GroupBox11"));
    auto *q = new QHBoxLayout(GroupBox11);
    Button20 = makeButton("Button20", QStringLiteral("QMapEvent文本"), GroupBox11);
    Button21 = makeButton("Button21", QStringLiteral("MonItems目录"), GroupBox11);
    q->addWidget(Button20);
    q->addWidget(Button21);
    v->addWidget(GroupBox11);
    v->addStretch(1);

    pane->setFixedWidth(qMax(300, GroupBox6->sizeHint().width()));
    return pane;
}

void DropRateTab::connectHandlers()
{
    connect(DBGridEh4, &DataGrid::cellClicked, this,
            [this](const QModelIndex &index) { runGuarded([&] { DBGridEh4CellClick(index); }); });
    connect(DBGridEh4, &DataGrid::cellDoubleClicked, this, guarded([this] { DBGridEh4DblClick(); }));
    connect(DBGridEh4, &DataGrid::contextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(pos); });
    connect(&m_dm->UniMonster1, &Dataset::activeChanged, this, guarded([this] {
        MonsterList::applyColumns(DBGridEh4);
        // Another server root: the file in the editor belongs to the old one.
        if (m_editor.isBound() && m_editor.root() != root()) {
            m_editor.clear();
            showUnbound(QStringLiteral("服务端目录已更换，请重新选择怪物。"));
            showTree();
        }
    }));
    connect(q1, &QAction::triggered, this, guarded([this] { q1Click(); }));
    connect(N4, &QAction::triggered, this, guarded([this] { N4Click(); }));
    connect(N6, &QAction::triggered, this, guarded([this] { N6Click(); }));

    connect(TreeView1, &QTreeWidget::itemClicked, this, guarded([this] { TreeView1Click(); }));
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, guarded([this] { TreeView1DblClick(); }));
    // Only the program opens or closes nodes (setItemsExpandable(false) keeps the
    // user's clicks and keys away); anything else is undone at once.
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (!m_treeBuilding)
            item->setExpanded(true);
    });
    connect(Memo1, &QPlainTextEdit::textChanged, this, guarded([this] { Memo1Change(); }));

    connect(Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(Button10, &QPushButton::clicked, this, guarded([this] { Button10Click(); }));
    connect(Button8, &QPushButton::clicked, this, guarded([this] { Button8Click(); }));
    connect(Button7, &QPushButton::clicked, this, guarded([this] { Button7Click(); }));
    connect(Button6, &QPushButton::clicked, this, guarded([this] { Button6Click(); }));
    connect(Button20, &QPushButton::clicked, this, guarded([this] { Button20Click(); }));
    connect(Button21, &QPushButton::clicked, this, guarded([this] { Button21Click(); }));
}

QString DropRateTab::root() const
{
    return Setup().Path;
}

void DropRateTab::tabEntered()
{
    Dataset &list = m_dm->UniMonster1;
    if (list.isActive())
        list.refresh();
    MonsterList::applyColumns(DBGridEh4);
}

// ---- the editor -------------------------------------------------------------

void DropRateTab::DBGridEh4CellClick(const QModelIndex &index)
{
    if (!index.isValid() || index.column() != MonsterList::nameColumn(&m_dm->UniMonster1))
        return;
    selectMonster(MonsterList::nameAt(DBGridEh4, index.row()));
}

void DropRateTab::selectMonster(const QString &name)
{
    FlagScope loading(m_loading);
    m_editor.setRoot(root());
    QString text;
    bool loaded = false;
    try {
        loaded = m_editor.selectMonster(name, text);
    } catch (const AppError &e) {
        showUnbound(QStringLiteral("“%1”的爆率文件无法读取，未打开编辑。").arg(name));
        showTree();
        setStatus(e.text(), true);
        throw;
    }
    if (!loaded) {
        showUnbound(QStringLiteral("“%1”还没有爆率文件。双击左侧怪物名可以创建。").arg(name));
        showTree();
        setStatus(QDir::toNativeSeparators(DropFile::mainFilePath(root(), name)) +
                  QStringLiteral("  （不存在）"));
        return;
    }
    GroupBox4->setTitle(m_editor.shownMonster());
    showEditorText(text);
    showTree();
}

void DropRateTab::showEditorText(const QString &text)
{
    Memo1->setPlaceholderText(QString());
    Memo1->setReadOnly(false);
    Memo1->setPlainText(text);
    setStatus(QDir::toNativeSeparators(m_editor.boundPath()));
}

void DropRateTab::showUnbound(const QString &hint)
{
    GroupBox4->setTitle(QString());
    Memo1->clear();
    Memo1->setReadOnly(true);
    Memo1->setPlaceholderText(hint);
    setStatus(QString());
}

void DropRateTab::showTree()
{
    const QList<DropFile::TreeNode> &nodes = m_editor.nodes();
    // Unchanged includes (the usual keystroke) leave the tree alone.
    bool same = TreeView1->topLevelItemCount() == (nodes.isEmpty() ? 0 : 1);
    if (same && !nodes.isEmpty()) {
        QTreeWidgetItem *top = TreeView1->topLevelItem(0);
        same = top->childCount() == nodes.size() - 1 && top->text(0) == nodes.first().caption;
        for (int i = 1; same && i < nodes.size(); ++i) {
            QTreeWidgetItem *child = top->child(i - 1);
            same = child->text(0) == nodes.at(i).caption &&
                   child->data(0, kPathRole).toString() == nodes.at(i).path;
        }
    }
    if (!same) {
        FlagScope building(m_treeBuilding);
        TreeView1->clear();
        QTreeWidgetItem *top = nullptr;
        for (const DropFile::TreeNode &node : nodes) {
            auto *item = top ? new QTreeWidgetItem(top) : new QTreeWidgetItem(TreeView1);
            item->setText(0, node.caption);
            item->setData(0, kKeyRole, node.key);
            item->setData(0, kPathRole, node.path);
            if (!top) {
                QFont f = item->font(0);
                f.setBold(true);
                item->setFont(0, f);
                top = item;
            }
            if (node.path.isEmpty()) {
                item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
                item->setToolTip(0, QStringLiteral("不在爆率目录内，不打开"));
            } else if (!QFileInfo(node.path).isFile()) {
                item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
                item->setToolTip(0, QDir::toNativeSeparators(node.path) + QStringLiteral("  （不存在）"));
            } else {
                item->setToolTip(0, QDir::toNativeSeparators(node.path));
            }
        }
        TreeView1->expandAll();
    }
    // Mark the node whose file the editor holds (a file included twice keeps
    // the node that was clicked).
    QTreeWidgetItem *current = TreeView1->currentItem();
    const QString bound = m_editor.boundPath();
    if (!current || bound.isEmpty() || current->data(0, kPathRole).toString() != bound) {
        QTreeWidgetItem *match = nullptr;
        for (QTreeWidgetItemIterator it(TreeView1); *it && !bound.isEmpty(); ++it) {
            if ((*it)->data(0, kPathRole).toString() == bound) {
                match = *it;
                break;
            }
        }
        TreeView1->setCurrentItem(match);
    }
}

void DropRateTab::TreeView1Click()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return;
    FlagScope loading(m_loading);
    QString text;
    if (m_editor.showNode(item->data(0, kKeyRole).toString(), text))
        showEditorText(text);
}

void DropRateTab::TreeView1DblClick()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return;
    FlagScope loading(m_loading);
    const QString path = m_editor.nodePath(item->data(0, kKeyRole).toString());
    if (!path.isEmpty())
        Shell::instance().openInEditor(path);
}

void DropRateTab::Memo1Change()
{
    if (m_loading || !m_editor.isBound())
        return;
    bool rebuilt = false;
    try {
        rebuilt = m_editor.store(Memo1->toPlainText());
    } catch (const AppError &e) {
        setStatus(e.text(), true);
        throw;
    }
    setStatus(QDir::toNativeSeparators(m_editor.boundPath()) + QStringLiteral("  已保存 ") +
              QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    if (rebuilt)
        showTree();
}

void DropRateTab::reloadEditor()
{
    if (!m_editor.isBound())
        return;
    FlagScope loading(m_loading);
    const int scroll = Memo1->verticalScrollBar()->value();
    QString text;
    try {
        text = m_editor.reload();
    } catch (const AppError &e) {
        m_editor.clear();
        showUnbound(QStringLiteral("爆率文件无法重新读取，编辑已关闭。"));
        showTree();
        setStatus(e.text(), true);
        throw;
    }
    Memo1->setPlainText(text);
    Memo1->verticalScrollBar()->setValue(scroll);
}

void DropRateTab::setStatus(const QString &text, bool error)
{
    m_status->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QStringLiteral("color: #606060;"));
    m_status->setText(text);
    m_status->setToolTip(text);
}

bool DropRateTab::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == Memo1 && ev->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(ev);
        // Memo1KeyDown: exactly Ctrl held and "A" selects the whole text.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            Memo1->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

// ---- the monster list's menu --------------------------------------------------

void DropRateTab::q1Click()
{
    MonsterList::checkAll(DBGridEh4);
}

void DropRateTab::N4Click()
{
    MonsterList::invertChecks(DBGridEh4);
}

void DropRateTab::N6Click()
{
    MonsterList::clearChecks(DBGridEh4);
}
