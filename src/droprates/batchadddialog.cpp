/*
 * A modal dialog for adding drop-rate lines to many monsters at once. Monster names go into the
 * names memo, typed or picked from a checkable monster grid (button or double-click), and the rate
 * lines go into the content memo. A radio button picks the mode, read through mode(). On "执行添加"
 * with preview on, the inputs are copied into a preview job, and only an accepted preview dialog
 * leads to WriteBatchAdd with that same preview. Otherwise a confirmation question precedes
 * BatchAddJournaled. Any interrupted batch add is offered first.
 */
#include "batchadddialog.h"

#include "datagrid.h"
#include "dropfile.h"
#include "droppreviewdialog.h"
#include "gamedata.h"
#include "guard.h"
#include "memotext.h"
#include "messages.h"
#include "monsterlist.h"
#include "paneutil.h"
#include "previewrunner.h"
#include "resumeoffer.h"
#include "serverpaths.h"
#include "setup.h"
#include "shell.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// Both helpers name the widget from a Latin-1 literal, so the names given must be plain ASCII.
QPushButton *makeButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QPlainTextEdit *makeMemo(const char *name, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    // With wrapping off, each visible row of the memo is one text line, the unit the memo's lines
    // are read in.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}
}  // namespace

// connectControls comes last because it uses every widget the build helpers create, including
// Memo1 and Memo2, which buildMemoBox sets through its out-parameter.
BatchAddDialog::BatchAddDialog(GameData *dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("爆率添加"));
    setModal(true);
    resize(960, 600);

    // Made in the order the tab key visits them.
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    QGroupBox *listBox = buildMonsterList(split);
    QGroupBox *namesBox = buildMemoBox(QStringLiteral("怪物名字"), "Memo2",
                                       QStringLiteral("每行一个怪物名"), split, &Memo2);
    QGroupBox *contentBox =
        buildMemoBox(QStringLiteral("爆率内容"), "Memo1",
                     QStringLiteral("要写入的爆率行，例如：1/100 金币"), split, &Memo1);
    split->addWidget(listBox);
    split->addWidget(namesBox);
    split->addWidget(contentBox);
    // Initial pane widths, 300 + 240 + 400 = 940, just under the 960 dialog width.
    // setChildrenCollapsible(false) keeps any pane from being dragged to nothing.
    split->setSizes({300, 240, 400});

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(split, 1);
    outer->addLayout(buildModeRow());
    connectControls();
}

QGroupBox *BatchAddDialog::buildMonsterList(QSplitter *split)
{
    auto *listBox = new QGroupBox(QStringLiteral("怪物列表"), split);
    auto *listLayout = new QVBoxLayout(listBox);
    DBGridEh4 = new DataGrid(listBox);
    DBGridEh4->setObjectName(QStringLiteral("DBGridEh4"));
    // The grid is bound to m_dm->UniMonster1, the same dataset whose recNo() the double-click
    // handler reads and whose activeChanged reapplies the columns.
    MonsterList::setup(DBGridEh4, &m_dm->UniMonster1);
    listLayout->addWidget(DBGridEh4, 1);
    auto *listButtons = new QHBoxLayout;
    Button3 = makeButton("Button3", QStringLiteral("全选"), listBox);
    Button4 = makeButton("Button4", QStringLiteral("反选"), listBox);
    Button5 = makeButton("Button5", QStringLiteral("取消"), listBox);
    Button2 = makeButton("Button2", QStringLiteral("添加"), listBox);
    Button2->setToolTip(QStringLiteral("把勾选的怪物名加入“怪物名字”（双击怪物名也可加入）"));
    for (QPushButton *b : {Button3, Button4, Button5})
        listButtons->addWidget(b);
    listButtons->addStretch(1);
    listButtons->addWidget(Button2);
    listLayout->addLayout(listButtons);
    return listBox;
}

// The memo is returned through memo rather than as the result, because the result is the enclosing
// group box the splitter needs.
QGroupBox *BatchAddDialog::buildMemoBox(const QString &title, const char *name,
                                        const QString &placeholder, QSplitter *split,
                                        QPlainTextEdit **memo)
{
    auto *box = new QGroupBox(title, split);
    auto *layout = new QVBoxLayout(box);
    *memo = makeMemo(name, box);
    (*memo)->setPlaceholderText(placeholder);
    layout->addWidget(*memo);
    return box;
}

QHBoxLayout *BatchAddDialog::buildModeRow()
{
    RadioButton1 = new QRadioButton(QStringLiteral("追加"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(
        QStringLiteral("爆率文件存在时，追加数据\r\n爆率文件不存在时，创建并增加"));
    RadioButton2 = new QRadioButton(QStringLiteral("覆盖"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(QStringLiteral("无论爆率文件是否存在，内容均替换为爆率内容"));
    RadioButton3 = new QRadioButton(QStringLiteral("新增"), this);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setToolTip(
        QStringLiteral("爆率文件存在时跳过\r\n爆率文件不存在时，创建并保存爆率内容"));
    // Append is the default here, and FormShow sets it again on every show.
    RadioButton1->setChecked(true);
    Button1 = makeButton("Button1", QStringLiteral("执行添加"), this);
    Button1->setMinimumHeight(30);
    Button1->setMinimumWidth(120);

    CheckBoxPreview = new QCheckBox(QStringLiteral("写入前预览"), this);
    CheckBoxPreview->setObjectName(QStringLiteral("CheckBoxPreview"));
    CheckBoxPreview->setToolTip(
        QStringLiteral("执行前先列出将修改、新建、不变和失败的文件及其内容，确认后再写入"));
    // The checkbox starts from the shared preview choice. The two connections below keep them in
    // step both ways: a toggle stores the choice, and a change made elsewhere sets the box.
    CheckBoxPreview->setChecked(DropRatePanes::previewRuns());

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("方式："), this));
    bottom->addWidget(RadioButton1);
    bottom->addWidget(RadioButton2);
    bottom->addWidget(RadioButton3);
    bottom->addStretch(1);
    bottom->addWidget(CheckBoxPreview);
    bottom->addWidget(Button1);
    return bottom;
}

void BatchAddDialog::connectControls()
{
    Memo1->installEventFilter(this);
    Memo2->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(CheckBoxPreview, &QCheckBox::toggled, this,
            [](bool on) { runGuarded([on] { DropRatePanes::setPreviewRuns(on); }); });
    connect(DropRatePanes::PreviewChoice::instance(), &DropRatePanes::PreviewChoice::changed,
            CheckBoxPreview, &QCheckBox::setChecked);
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
    connect(Button4, &QPushButton::clicked, this, guarded([this] { Button4Click(); }));
    connect(Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(DBGridEh4, &DataGrid::cellDoubleClicked, this,
            guarded([this] { DBGridEh4DblClick(); }));
    connect(&m_dm->UniMonster1, &Dataset::activeChanged, this,
            guarded([this] { MonsterList::applyColumns(DBGridEh4); }));
}

BatchAddMode BatchAddDialog::mode() const
{
    // Overwrite is tested first, then CreateOnly; with neither checked the mode falls back to
    // Append.
    if (RadioButton2->isChecked())
        return BatchAddMode::Overwrite;
    if (RadioButton3->isChecked())
        return BatchAddMode::CreateOnly;
    return BatchAddMode::Append;
}

void BatchAddDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    // Runs on every show, after the base class, so each opening starts with empty memos, no grid
    // search text and Append selected.
    runGuarded([this] { FormShow(); });
}

void BatchAddDialog::FormShow()
{
    RadioButton1->setChecked(true);
    Memo1->clear();
    Memo2->clear();
    DBGridEh4->setSearchText(QString());
    MonsterList::applyColumns(DBGridEh4);
}

void BatchAddDialog::Button1Click()
{
    // Only the names memo must be non-empty; an empty content memo is not refused here.
    if (MemoText(Memo2).trimmed().isEmpty()) {
        Messages::instance().information(QStringLiteral("怪物名字为空"));
        return;
    }
    // A batch add that was interrupted is dealt with before another starts:
    // its journal would otherwise be replaced. (The tab reloads its editor
    // when the dialog closes.)
    ResumeOffer::offerBatchAdd(Setup().Path);
    // The mode is read once. The preview lambda captures it and copies of both memos' lines by
    // value, so edits made after the click do not change what is previewed.
    const BatchAddMode m = mode();
    if (CheckBoxPreview->isChecked()) {
        // The preview is the question: it shows what "写入" would do.
        PreviewRunner::start(
            this, QStringLiteral("正在生成预览…"),
            [root = Setup().Path, content = MemoLines(MemoText(Memo1)),
             names = MemoLines(MemoText(Memo2)),
             m](const PreviewProgress &progress, const std::atomic<bool> *cancel) {
                return PreviewBatchAdd(root, content, names, m, progress, cancel);
            },
            [this](RunPreview &&preview) { showPreview(std::move(preview)); });
        return;
    }
    // The caption only names the chosen mode in the confirmation question, for example Overwrite
    // gives "覆盖".
    const QString caption = m == BatchAddMode::Overwrite    ? QStringLiteral("覆盖")
                            : m == BatchAddMode::CreateOnly ? QStringLiteral("新增")
                                                            : QStringLiteral("追加");
    if (Messages::instance().question(QStringLiteral("提示"),
                                      QStringLiteral("当前即将执行！") + caption +
                                          QStringLiteral("操作，是否继续执行?"),
                                      Messages::Ok | Messages::Cancel) != Messages::Ok)
        return;
    // Without a preview, the memos are read again at this point, after the confirmation, and the
    // journaled batch add writes into the report folder.
    ResumeOffer::showBatchAddResult(BatchAddJournaled(Setup().Path, MemoLines(MemoText(Memo1)),
                                                      MemoLines(MemoText(Memo2)), m,
                                                      ServerPaths::reportFolder()));
}

void BatchAddDialog::showPreview(RunPreview &&preview)
{
    auto *dialog = new DropPreviewDialog(std::move(preview), this);
    // The preview is taken out of the dialog before it is scheduled for deletion. The write uses
    // exactly that preview, and only on Accepted, so what is written is what was shown; any other
    // close writes nothing.
    connect(dialog, &QDialog::finished, this, [dialog](int code) {
        const RunPreview shown = dialog->takePreview();
        dialog->deleteLater();
        if (code == QDialog::Accepted)
            runGuarded([&] {
                ResumeOffer::showBatchAddResult(WriteBatchAdd(shown, ServerPaths::reportFolder()));
            });
    });
    // open() shows the preview without blocking here; the finished handler above is the only place
    // the result is acted on.
    dialog->open();
}

void BatchAddDialog::addName(const QString &name)
{
    // The new name is compared with every existing line using DropFile::sameTextAscii. A match
    // leaves the memo unchanged, so picking a monster twice adds it once.
    for (const QString &line : MemoLines(MemoText(Memo2))) {
        if (DropFile::sameTextAscii(line, name))
            return;
    }
    // appendPlainText starts a new line even after a final line break, which
    // would leave an empty name line (counted as a failure); the empty last
    // line takes the name instead.
    if (!Memo2->document()->isEmpty() && Memo2->document()->lastBlock().text().isEmpty()) {
        QTextCursor end(Memo2->document());
        end.movePosition(QTextCursor::End);
        end.insertText(name);
        return;
    }
    Memo2->appendPlainText(name);
}

void BatchAddDialog::Button2Click()
{
    // Each checked name goes through addName, so names already in the memo are skipped.
    for (const QString &name : MonsterList::checkedNames(DBGridEh4))
        addName(name);
}

void BatchAddDialog::Button3Click()
{
    MonsterList::checkAll(DBGridEh4);
}

void BatchAddDialog::Button4Click()
{
    MonsterList::invertChecks(DBGridEh4);
}

void BatchAddDialog::Button5Click()
{
    MonsterList::clearChecks(DBGridEh4);
}

void BatchAddDialog::DBGridEh4DblClick()
{
    // The name comes from the dataset's current record, not from the clicked cell's coordinates.
    // An empty name is ignored.
    const QString name = MonsterList::nameAt(DBGridEh4, m_dm->UniMonster1.recNo());
    if (!name.isEmpty())
        addName(name);
}

bool BatchAddDialog::eventFilter(QObject *obj, QEvent *ev)
{
    // Memo1KeyDown, Memo2KeyDown: Ctrl+A selects the whole text.
    if ((obj == Memo1 || obj == Memo2) && ev->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(ev);
        // The modifiers must equal Control exactly, so Ctrl+Shift+A is not caught. Returning true
        // consumes the key press, so the memo does not handle it itself.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            static_cast<QPlainTextEdit *>(obj)->selectAll();
            return true;
        }
    }
    // Every other event, and every object other than the two memos, goes on to the base filter.
    return QDialog::eventFilter(obj, ev);
}
