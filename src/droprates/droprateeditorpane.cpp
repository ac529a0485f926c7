/*
 * Shows a drop-rate file in a text editor beside its include tree, and writes each edit through
 * the DropRateEditor it owns. Selecting a monster or clicking a node loads text through
 * DropRateEditor, then showEditorText and showTree display it. Each text change the operator makes
 * reaches storeText, which writes at once; a refused write marks the text unsaved and keeps its
 * reason. The m_loading flag keeps text the program fills in from being written back, and
 * m_treeBuilding is the only time nodes may collapse. Before another monster, node, root or reload
 * replaces the text, mayDropText asks about unsaved text.
 */
#include "droprateeditorpane.h"

#include "dataset.h"
#include "dropfile.h"
#include "errors.h"
#include "gamedata.h"
#include "guard.h"
#include "memotext.h"
#include "messages.h"
#include "paneutil.h"
#include "shell.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

using DropRatePanes::FlagScope;
using DropRatePanes::serverRoot;

namespace {
// The key role holds the node key that DropRateEditor resolves; the path role holds the file path
// that showTree compares with the bound path.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
}  // namespace

DropRateEditorPane::DropRateEditorPane(GameData *dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    outer->addWidget(split);

    buildTree(split);
    buildEditor(split);
    split->addWidget(TreeView1);
    split->addWidget(GroupBox4);
    // Index 0 is the tree and index 1 the editor, so extra width goes to the editor while the tree
    // keeps its size; 190 and 570 are the starting widths in pixels.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({190, 570});
    connectControls();

    // Nothing is bound yet, so the editor starts read-only and empty with this hint as its
    // placeholder.
    showUnbound(QStringLiteral("点击左侧怪物名，在此编辑它的爆率文件；每次修改都会立即保存。"));
}

void DropRateEditorPane::buildTree(QSplitter *split)
{
    TreeView1 = new QTreeWidget(split);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    // This and the itemCollapsed handler in connectControls keep every node open, so the tree
    // always shows every include.
    TreeView1->setItemsExpandable(false);
    TreeView1->setExpandsOnDoubleClick(false);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIndentation(16);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setMinimumWidth(140);
    TreeView1->setToolTip(
        QStringLiteral("爆率文件及其 #CALL 引用的文件：单击在右侧编辑，双击用文本编辑器打开"));
    // The node that is being edited stays marked when the focus moves to the editor.
    QPalette pal = TreeView1->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    TreeView1->setPalette(pal);
}

void DropRateEditorPane::buildEditor(QSplitter *split)
{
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
    // At least 10 points; a larger system fixed font keeps its own size.
    mono.setPointSize(qMax(mono.pointSize(), 10));
    Memo1->setFont(mono);
    // A rewritten rate line is "1/<rate>" and a TAB: ten columns line the item names up.
    Memo1->setTabStopDistance(QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')) * 10);
    // Key presses on Memo1 pass through eventFilter to Memo1KeyDown first.
    Memo1->installEventFilter(this);
    editorLayout->addWidget(Memo1, 1);
    m_status = new QLabel(GroupBox4);
    m_status->setObjectName(QStringLiteral("Memo1Status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setMinimumWidth(50);
    editorLayout->addWidget(m_status);
}

void DropRateEditorPane::connectControls()
{
    connect(TreeView1, &QTreeWidget::itemClicked, this, guarded([this] { TreeView1Click(); }));
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
            guarded([this] { TreeView1DblClick(); }));
    // Only the program opens or closes nodes (setItemsExpandable(false) keeps the
    // user's clicks and keys away); anything else is undone at once.
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        // m_treeBuilding is set only while showTree rebuilds, so collapses caused by clearing the
        // tree are left alone.
        if (!m_treeBuilding)
            item->setExpanded(true);
    });
    connect(Memo1, &QPlainTextEdit::textChanged, this, guarded([this] { Memo1Change(); }));
    // A change of the active monster dataset may come with another server root; rootMaybeChanged
    // compares the roots.
    connect(&m_dm->UniMonster1, &Dataset::activeChanged, this,
            guarded([this] { rootMaybeChanged(); }));
}

void DropRateEditorPane::rootMaybeChanged()
{
    // Only a bound editor holds a file of some root; its root is the one setRoot recorded at the
    // last selectMonster.
    if (m_editor.isBound() && m_editor.root() != serverRoot()) {
        // Text that could not be saved still belongs to the old root's file;
        // kept (and bound to that file) when the operator goes on editing.
        if (!mayDropText())
            return;
        // Cleared only after mayDropText agreed, so text the operator chose to keep editing stays
        // bound to the old root's file.
        m_editor.clear();
        showUnbound(QStringLiteral("服务端目录已更换，请重新选择怪物。"));
        showTree();
    }
}

void DropRateEditorPane::selectMonster(const QString &name)
{
    if (!mayDropText())
        return;
    // While m_loading is set, the textChanged that setPlainText causes is skipped by Memo1Change,
    // so loaded text is never written straight back.
    FlagScope loading(m_loading);
    const QString root = serverRoot();
    m_editor.setRoot(root);
    QString text;
    bool loaded = false;
    try {
        loaded = m_editor.selectMonster(name, text);
    } catch (const AppError &e) {
        // DropRateEditor has already cleared itself; the pane shows it unbound, puts the error in
        // red, and rethrows for the caller's guard to report.
        showUnbound(QStringLiteral("“%1”的爆率文件无法读取，未打开编辑。").arg(name));
        showTree();
        setStatus(e.text(), true);
        throw;
    }
    if (!loaded) {
        showUnbound(QStringLiteral("“%1”还没有爆率文件。双击左侧怪物名可以创建。").arg(name));
        showTree();
        // The status names the path the main file would have, so the operator sees where a created
        // file will go.
        setStatus(QDir::toNativeSeparators(DropFile::mainFilePath(root, name)) +
                  QStringLiteral("  （不存在）"));
        return;
    }
    GroupBox4->setTitle(m_editor.shownMonster());
    showEditorText(text);
    showTree();
}

void DropRateEditorPane::showEditorText(const QString &text)
{
    // Text just read from the file is never unsaved.
    m_unsaved = false;
    Memo1->setPlaceholderText(QString());
    Memo1->setPlainText(text);
    // A file that leads out of the server tree is shown, never written.
    const QString refusal = m_editor.writeRefusal();
    // A refused file is still shown, but as read-only, with the refusal in red in place of its
    // path.
    Memo1->setReadOnly(!refusal.isEmpty());
    if (refusal.isEmpty())
        setStatus(QDir::toNativeSeparators(m_editor.boundPath()));
    else
        setStatus(refusal, true);
}

void DropRateEditorPane::showUnbound(const QString &hint)
{
    m_unsaved = false;
    GroupBox4->setTitle(QString());
    Memo1->clear();
    Memo1->setReadOnly(true);
    Memo1->setPlaceholderText(hint);
    setStatus(QString());
}

void DropRateEditorPane::showTree()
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
        // The first node becomes the bold top item and every later node a direct child of it, so
        // the tree is two levels deep.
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
            // An empty path marks a node outside the drop folder; both it and a missing file are
            // greyed. Whether the file exists is checked only when the tree is rebuilt.
            if (node.path.isEmpty()) {
                item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
                item->setToolTip(0, QStringLiteral("不在爆率目录内，不打开"));
            } else if (!QFileInfo(node.path).isFile()) {
                item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
                item->setToolTip(0, QDir::toNativeSeparators(node.path) +
                                        QStringLiteral("  （不存在）"));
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
    // The current item is kept when it already stands for the bound path; otherwise the first item
    // with that path is marked, or none when unbound or nothing matches.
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

void DropRateEditorPane::TreeView1Click()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return;
    if (!mayDropText()) {
        // The click already moved the current item; showTree marks the node of the bound file
        // again.
        showTree();  // the node of the file still in the editor is marked again
        return;
    }
    FlagScope loading(m_loading);
    QString text;
    // When showNode returns false (unknown key or missing file), Memo1 keeps the text it had.
    if (m_editor.showNode(item->data(0, kKeyRole).toString(), text))
        showEditorText(text);
}

void DropRateEditorPane::TreeView1DblClick()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return;
    FlagScope loading(m_loading);
    const QString path = m_editor.nodePath(item->data(0, kKeyRole).toString());
    // Nodes outside the drop folder have no path and open nothing.
    if (!path.isEmpty())
        Shell::instance().openInEditor(path);
}

void DropRateEditorPane::Memo1Change()
{
    // Text the program fills in, or typing into an unbound editor, is never written.
    if (m_loading || !m_editor.isBound())
        return;
    storeText();
}

void DropRateEditorPane::storeText()
{
    bool rebuilt = false;
    try {
        try {
            // DropFileChanged derives from AppError, so the inner catch takes it first. An
            // AppError from the retry with overwrite set reaches the outer catch.
            rebuilt = m_editor.store(MemoText(Memo1));
        } catch (const DropFileChanged &changed) {
            // False means the file was read again or the binding was dropped; nothing is written.
            if (!overwriteChangedFile(changed.path()))
                return;
            rebuilt = m_editor.store(MemoText(Memo1), true);
        }
    } catch (const AppError &e) {
        // The flag and reason are what mayDropText later asks about; the error is rethrown for the
        // guard to report.
        m_unsaved = true;
        m_unsavedWhy = e.text();
        setStatus(e.text(), true);
        throw;
    }
    m_unsaved = false;
    setStatus(QDir::toNativeSeparators(m_editor.boundPath()) + QStringLiteral("  已保存 ") +
              QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // The tree is redrawn only when store rebuilt it from the text, so ordinary keystrokes leave
    // it alone.
    if (rebuilt)
        showTree();
}

bool DropRateEditorPane::mayDropText()
{
    if (!m_unsaved)
        return true;
    // With no file to write to, unsaved text cannot be saved anywhere, so it simply goes.
    if (!m_editor.isBound()) {
        m_unsaved = false;
        return true;
    }
    const QString text =
        QDir::toNativeSeparators(m_editor.boundPath()) +
        QStringLiteral("\r\n编辑器中的修改尚未保存：") + m_unsavedWhy +
        QStringLiteral("\r\n是：再次保存\r\n否：放弃这些修改\r\n取消：返回编辑器继续修改");
    switch (Messages::instance().question(QStringLiteral("爆率文件未保存"), text,
                                          Messages::Yes | Messages::No | Messages::Cancel)) {
    case Messages::No:
        // The editor shows the file again, whatever comes next.
        m_unsaved = false;
        // m_unsaved is already false, so the mayDropText inside reloadEditor returns true at once
        // and the reload goes ahead. A failed reload clears the binding, so the note is shown only
        // when the reload succeeded and a file is still bound.
        if (runGuarded([this] { reloadEditor(); }) && m_editor.isBound())
            setStatus(QDir::toNativeSeparators(m_editor.boundPath()) +
                      QStringLiteral("  未保存的修改已放弃"));
        return true;
    case Messages::Yes:
        // Refused again: the reason is in the status line and the text stays.
        return runGuarded([this] { storeText(); }) && !m_unsaved;
    // Cancel, or closing the question, keeps the text and the binding.
    default: return false;
    }
}

bool DropRateEditorPane::overwriteChangedFile(const QString &path)
{
    // As text editors do: the file on disk is not written over without a word.
    const bool gone = !QFileInfo(path).isFile();
    const QString text =
        QDir::toNativeSeparators(path) + QStringLiteral("\r\n") +
        (gone ? QStringLiteral("该文件已被其他程序删除。")
              : QStringLiteral("该文件已被其他程序修改。")) +
        QStringLiteral("\r\n是：重新读取磁盘上的文件（放弃本次输入）\r\n否：用编辑器中的内容覆盖");
    if (Messages::instance().question(QStringLiteral("爆率文件已更改"), text,
                                      Messages::Yes | Messages::No) == Messages::No)
        return true;
    FlagScope loading(m_loading);
    QString fresh;
    // setPlainText resets the scroll position, so it is saved here and restored after.
    const int scroll = Memo1->verticalScrollBar()->value();
    // False means the file is gone and the binding was dropped.
    if (!m_editor.reloadChanged(fresh)) {
        showUnbound(QStringLiteral("刚才编辑的爆率文件已被删除。"));
        showTree();
        return false;
    }
    Memo1->setPlainText(fresh);
    Memo1->verticalScrollBar()->setValue(scroll);
    m_unsaved = false;
    showTree();
    setStatus(QDir::toNativeSeparators(path) + QStringLiteral("  已重新读取 ") +
              QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // False in both reload cases, so storeText writes nothing; what was typed since the last write
    // is lost.
    return false;
}

void DropRateEditorPane::reloadEditor()
{
    // Unsaved text is not replaced without a word (the runs ask before they start).
    if (!m_editor.isBound() || !mayDropText())
        return;
    FlagScope loading(m_loading);
    // Kept so that the reread text shows at the same place.
    const int scroll = Memo1->verticalScrollBar()->value();
    QString text;
    try {
        text = m_editor.reload();
    } catch (const AppError &e) {
        // Cleared so that further typing cannot target a file that could not be read.
        m_editor.clear();
        showUnbound(QStringLiteral("爆率文件无法重新读取，编辑已关闭。"));
        showTree();
        setStatus(e.text(), true);
        throw;
    }
    Memo1->setPlainText(text);
    Memo1->verticalScrollBar()->setValue(scroll);
    m_unsaved = false;
}

void DropRateEditorPane::forgetDeletedFile()
{
    // A file the editor holds may be gone now; typing must not bring it back.
    if (m_editor.isBound() && !QFileInfo(m_editor.boundPath()).isFile() && mayDropText()) {
        m_editor.clear();
        showUnbound(QStringLiteral("刚才编辑的爆率文件已被删除。"));
        showTree();
    }
}

void DropRateEditorPane::setStatus(const QString &text, bool error)
{
    // Errors in red, other notes in grey. The tooltip repeats the text in case the label cuts it
    // off.
    m_status->setStyleSheet(error ? QStringLiteral("color: #b00000;")
                                  : QStringLiteral("color: #606060;"));
    m_status->setText(text);
    m_status->setToolTip(text);
}

bool DropRateEditorPane::Memo1KeyDown(QKeyEvent *key)
{
    // The modifiers must equal Control exactly; Ctrl+Shift+A is left to Memo1.
    if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
        Memo1->selectAll();
        return true;
    }
    return false;
}

bool DropRateEditorPane::eventFilter(QObject *obj, QEvent *ev)
{
    // Returning true consumes the key press, so Memo1 does not handle it as well.
    if (obj == Memo1 && ev->type() == QEvent::KeyPress &&
        Memo1KeyDown(static_cast<QKeyEvent *>(ev)))
        return true;
    return QWidget::eventFilter(obj, ev);
}
