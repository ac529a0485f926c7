/*
 * Builds and drives the drop-down editor for one item's trigger section. The spin box holds the
 * trigger number, the memo shows the section's lines, and the buttons pass the work to the
 * TriggerEdit member, which reads, checks and writes the script. On opening,
 * CustomDropDownFormEhShow loads the section and fills the controls. After that, editing the memo
 * or the number drops any prepared write, "修改" (Button3Click) prepares one and enables "保存", and
 * "保存" (Button1Click) writes it and closes with Accepted. The code sets m_filling whenever it
 * changes the memo or spin box itself, so the change handlers ignore those changes.
 */
#include "triggereditor.h"

#include "dataset.h"
#include "errors.h"
#include "guard.h"
#include "messages.h"
#include "serverpaths.h"
#include "setup.h"
#include "shell.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
const QString kNoteTitle = QStringLiteral("错误提示：");

QPushButton *makeButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter in the box must not press "修改" or "保存" by surprise.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
}  // namespace

TriggerEditor::TriggerEditor(const QString &serverRoot, QWidget *parent)
    : TCustomDropDownFormEh(parent), m_root(serverRoot)
{
    setObjectName(QStringLiteral("DropDownForm3"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    // Stretch factor 1 gives the trigger box all extra height, while the note box keeps its
    // natural size.
    outer->addWidget(buildTriggerBox(), 1);
    outer->addWidget(buildNoteBox());
    resize(560, 460);
    connectControls();
}

// The trigger number, the buttons, the error line and the script section.
QGroupBox *TriggerEditor::buildTriggerBox()
{
    GroupBox1 = new QGroupBox(QStringLiteral("触发"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *frame = new QVBoxLayout(GroupBox1);
    frame->addLayout(buildNumberRow());
    Label2 = new QLabel(kNoteTitle, GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    frame->addWidget(Label2);
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    frame->addWidget(Memo1, 1);
    return GroupBox1;
}

QHBoxLayout *TriggerEditor::buildNumberRow()
{
    auto *row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("触发号:"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    RzSpinEdit1 = new QSpinBox(GroupBox1);
    RzSpinEdit1->setObjectName(QStringLiteral("RzSpinEdit1"));
    // The range matches TriggerScript::hasTrigger, which rejects an AniCount above 255, so every
    // number accepted on opening fits in the box.
    RzSpinEdit1->setRange(0, 255);
    RzSpinEdit1->setMinimumWidth(70);
    Label1->setBuddy(RzSpinEdit1);
    Button3 = makeButton(QStringLiteral("Button3"), QStringLiteral("修改"), GroupBox1);
    Button1 = makeButton(QStringLiteral("Button1"), QStringLiteral("保存"), GroupBox1);
    // Saving stays off until "修改" has prepared a write. Button3Click, Button1Click and both change
    // handlers are what switch it.
    Button1->setEnabled(false);
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("取消"), GroupBox1);
    Button4 = makeButton(QStringLiteral("Button4"), QStringLiteral("打开QF文本"), GroupBox1);
    row->addWidget(Label1);
    row->addWidget(RzSpinEdit1);
    row->addSpacing(8);
    for (QPushButton *b : {Button3, Button1, Button2, Button4})
        row->addWidget(b);
    row->addStretch(1);
    return row;
}

// How the trigger number is made from the item's fields.
QGroupBox *TriggerEditor::buildNoteBox()
{
    GroupBox2 = new QGroupBox(QStringLiteral("说明"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *note = new QVBoxLayout(GroupBox2);
    Label3 = new QLabel(
        QStringLiteral(
            "1. Reserved>0时，将自动计算StdModeFuncXX触发号，公式: XX = Reserved * 256 + "
            "AniCount\r\n2. Reserved=255时，物品双击不消失，适合做永久传送石类物品\r\n\r\n"
            "注意: AniCount段为0~255"),
        GroupBox2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    note->addWidget(Label3);
    return GroupBox2;
}

void TriggerEditor::connectControls()
{
    // Each handler runs through runGuarded. The spin box and memo signals also fire when the code
    // fills them, and the handlers filter those cases out with m_filling.
    connect(RzSpinEdit1, &QSpinBox::valueChanged, this,
            [this](int v) { runGuarded([&] { RzSpinEdit1Change(v); }); });
    connect(Memo1, &QPlainTextEdit::textChanged, this,
            [this] { runGuarded([&] { Memo1Change(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { runGuarded([&] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { runGuarded([&] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { runGuarded([&] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { runGuarded([&] { Button4Click(); }); });
}

DropDownColumn *TriggerEditor::bind(DataGrid *grid, const QString &field)
{
    // The factory reads Setup().Path each time it makes an editor, so every editor holds the
    // server root as it was at creation.
    return DropDownColumn::bind(
        grid, field, QStringLiteral("TDropDownForm3"), QStringLiteral("Anicount"),
        [](QWidget *parent) { return new TriggerEditor(Setup().Path, parent); });
}

void TriggerEditor::CustomDropDownFormEhShow(const DropDownContext &context)
{
    Dataset &ds = *context.dataset;
    GroupBox1->setTitle(QStringLiteral("当前选择的物品：") +
                        ds.value(QStringLiteral("Name")).toString());
    const int stdMode = ds.value(QStringLiteral("StdMode")).toInt();
    const int aniCount = ds.value(QStringLiteral("AniCount")).toInt();
    const int reserved = ds.value(QStringLiteral("Reserved")).toInt();
    // Items whose StdMode and AniCount have no trigger close the form at once with Rejected. For
    // example, StdMode 2 with AniCount 0, or any AniCount above 255.
    if (!TriggerScript::hasTrigger(stdMode, aniCount)) {
        closeForm(QDialog::Rejected);
        return;
    }
    // Without a server root the script's path would point at the top of the disk.
    if (m_root.isEmpty())
        throw AppError(QStringLiteral("未设置服务端目录，无法读取触发脚本"));
    // open reads the section from the script file and, when the file has none, seeds it with the
    // bare header line, which the memo then shows.
    m_edit.open(ServerPaths::qFunction(m_root), stdMode, aniCount, reserved);
    // m_filling covers both fills. Without it, setValue would fire RzSpinEdit1Change and rewrite
    // the header in a memo that is still being filled.
    m_filling = true;
    RzSpinEdit1->setValue(aniCount);
    setMemoLines(m_edit.loadedSection());
    m_filling = false;
    // A missing file is only reported here; later, prepare refuses because readScript throws
    // inside its try block.
    if (!m_edit.scriptExists())
        setNote(kNoteTitle + QStringLiteral("脚本文件不存在：%1；无法修改保存")
                                 .arg(QDir::toNativeSeparators(m_edit.scriptFile())));
}

void TriggerEditor::CustomDropDownFormEhReturnParams(QVariantList &params)
{
    // The spin box's value goes back to the grid, not the number in the memo's header; prepare
    // refuses a write when the two name different sections.
    params[0] = RzSpinEdit1->value();
}

QStringList TriggerEditor::memoLines() const
{
    // QPlainTextEdit separates lines with \n, so an empty memo yields a list with one empty string
    // rather than an empty list.
    return Memo1->toPlainText().split(u'\n');
}

void TriggerEditor::setMemoLines(const QStringList &lines)
{
    // Skipping an identical text keeps the user's cursor and undo history; an empty memo is always
    // written.
    if (lines == memoLines() && !Memo1->toPlainText().isEmpty())
        return;
    // The flag is restored rather than cleared, because CustomDropDownFormEhShow calls this while
    // m_filling is already set.
    const bool wasFilling = m_filling;
    m_filling = true;
    Memo1->setPlainText(lines.join(u'\n'));
    m_filling = wasFilling;
}

void TriggerEditor::setNote(const QString &text)
{
    Label2->setText(text);
}

void TriggerEditor::RzSpinEdit1Change(int value)
{
    if (m_filling)
        return;
    QStringList lines = memoLines();
    // The index is taken before rewriteHeader changes the line. rewriteHeader uses the same
    // search, so both point at the first line that holds any header.
    const int at = TriggerScript::headerLine(lines);
    if (!m_edit.rewriteHeader(lines, value))
        return;
    // Only the header line changes: the user's place and undo stay in the memo.
    m_filling = true;
    QTextCursor cursor(Memo1->document()->findBlockByNumber(at));
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(lines.at(at));
    m_filling = false;
    // A new number makes any prepared write stale, just as an edit of the memo does.
    m_edit.discardPrepared();
    Button1->setEnabled(false);
}

void TriggerEditor::Memo1Change()
{
    if (m_filling)
        return;
    // What "修改" prepared no longer matches the memo.
    m_edit.discardPrepared();
    Button1->setEnabled(false);
}

void TriggerEditor::MemoTrim()
{
    // Removes blank lines above the last header for the current number and keeps everything from
    // that header on.
    setMemoLines(TriggerScript::memoTrim(memoLines(), m_edit.currentNumber()));
}

bool TriggerEditor::CheckFun()
{
    // Rereads the script from disk each time; an AppError from readScript is not caught here.
    return m_edit.CheckFun(RzSpinEdit1->value());
}

void TriggerEditor::Button3Click()
{
    QStringList trimmedMemo;
    const TriggerEdit::Outcome outcome =
        m_edit.prepare(memoLines(), RzSpinEdit1->value(), &trimmedMemo);
    // Unchanged means the memo equals the loaded section apart from letter case, so there is
    // nothing to write and the form just closes.
    if (outcome == TriggerEdit::Outcome::Unchanged) {
        closeForm(QDialog::Rejected);
        return;
    }
    // The memo shows the trimmed lines even when prepare refuses, because prepare fills
    // trimmedMemo before its checks.
    setMemoLines(trimmedMemo);
    if (outcome == TriggerEdit::Outcome::Refused) {
        setNote(m_edit.message());
        Button1->setEnabled(false);
        return;
    }
    // Setting the note back to its bare title clears any message left by an earlier refusal.
    setNote(kNoteTitle);
    Button1->setEnabled(true);
}

void TriggerEditor::Button1Click()
{
    try {
        m_edit.save(m_root);
    } catch (const AppError &e) {
        setNote(kNoteTitle + e.text());
        // save clears the prepared state when the file changed after "修改", so saving then stays
        // off. After other errors the same write can be tried again.
        Button1->setEnabled(m_edit.prepared());
        return;
    }
    closeForm(QDialog::Accepted);
}

void TriggerEditor::Button2Click()
{
    closeForm(QDialog::Rejected);
}

void TriggerEditor::Button4Click()
{
    // This opens the whole script file, not just the section, and nothing in the memo is saved
    // first.
    const QString file = ServerPaths::qFunction(m_root);
    if (QFileInfo(file).isFile()) {
        Shell::instance().openInEditor(file);
        return;
    }
    Messages::instance().openError(QDir::toNativeSeparators(file) +
                                   QStringLiteral("\r\n文件不存在，打开失败！"));
}
