/*
 * Gathers keywords and their replacements line for line from two text boxes, checks them, and runs
 * the keyword replace over the item or the monster table. The radio buttons choose the table, and
 * FormShow enables the drop-rate option only while monsters are chosen. Button1Click cleans and
 * checks the lists, waits until the chosen table is fully read, lends the view for RepItem or
 * RepMon with a preview callback, and reports what happened.
 */
#include "keywordreplacedialog.h"

#include "changepreviewdialog.h"
#include "dataset.h"
#include "guard.h"
#include "keywordreplace.h"
#include "messages.h"
#include "rowwait.h"
#include "setup.h"
#include "viewloan.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// An empty box gives an empty list, not a list holding one empty line.
QStringList memoLines(QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

}  // namespace

KeywordReplaceDialog::KeywordReplaceDialog(Dataset *items, Dataset *monsters, QWidget *parent)
    : QDialog(parent), m_items(items), m_monsters(monsters)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("关键字替换"));
    resize(460, 360);

    GroupBox1 = new QGroupBox(QStringLiteral("被替换关键字"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    (new QVBoxLayout(GroupBox1))->addWidget(Memo1);

    GroupBox2 = new QGroupBox(QStringLiteral("替换为"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Memo2 = new QPlainTextEdit(GroupBox2);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    (new QVBoxLayout(GroupBox2))->addWidget(Memo2);

    GroupBox3 = new QGroupBox(QStringLiteral("数据库"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    RadioButton1 = new QRadioButton(QStringLiteral("物品"), GroupBox3);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // Items is the starting choice, so the constructor's FormShow leaves the drop-rate option
    // disabled.
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("怪物"), GroupBox3);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    auto *radios = new QHBoxLayout(GroupBox3);
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);

    GroupBox4 = new QGroupBox(QStringLiteral("可选项"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    CheckBox1 = new QCheckBox(QStringLiteral("同步修改爆率文件名"), GroupBox4);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    (new QHBoxLayout(GroupBox4))->addWidget(CheckBox1);

    Button1 = new QPushButton(QStringLiteral("开始替换"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(GroupBox1, 0, 0);
    grid->addWidget(GroupBox2, 0, 1);
    grid->addWidget(GroupBox3, 1, 0);
    grid->addWidget(GroupBox4, 1, 1);
    grid->addWidget(Button1, 2, 0, 1, 2, Qt::AlignHCenter);
    grid->setRowStretch(0, 1);

    connect(RadioButton1, &QRadioButton::clicked, this, guarded([this] { RadioButton1Click(); }));
    connect(RadioButton2, &QRadioButton::clicked, this, guarded([this] { RadioButton2Click(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    FormShow();
}

// setChecked does not emit clicked, so the click handlers never run here and FormShow is called
// directly to update the option.
bool KeywordReplaceDialog::prepareFor(int page)
{
    if (page == 0)
        RadioButton1->setChecked(true);
    else if (page == 1)
        RadioButton2->setChecked(true);
    else
        return false;
    FormShow();
    return true;
}

void KeywordReplaceDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    // Runs on every show, so the option matches the radio button chosen before the dialog
    // reappears.
    runGuarded([this] { FormShow(); });
}

void KeywordReplaceDialog::FormShow()
{
    // The option only concerns monsters; its tick stays while it is disabled.
    CheckBox1->setEnabled(RadioButton2->isChecked());
}

void KeywordReplaceDialog::RadioButton1Click()
{
    FormShow();
}

void KeywordReplaceDialog::RadioButton2Click()
{
    FormShow();
}

void KeywordReplaceDialog::Button1Click()
{
    // Blank lines go before pairing, so line i of one box pairs with the i-th non-blank line of
    // the other: keywords "A", "", "B" and replacements "x", "y" pair A→x and B→y.
    const QStringList keywords = removeBlankLines(memoLines(Memo1));
    const QStringList replacements = removeBlankLines(memoLines(Memo2));
    // The cleaned lists are written back so the operator sees the pairing that will actually be
    // used.
    Memo1->setPlainText(keywords.join(QLatin1Char('\n')));
    Memo2->setPlainText(replacements.join(QLatin1Char('\n')));
    const QString refusal = keywordListsRefusal(keywords, replacements);
    if (!refusal.isEmpty()) {
        Messages::instance().information(refusal);
        return;
    }
    const QList<KeywordPair> pairs = keywordPairs(keywords, replacements);
    // The replace throws while its table is still loading, so the click waits for every row of the
    // chosen view; a false answer ends it with nothing done.
    if (!waitForEveryRow(this, {RadioButton1->isChecked() ? m_items : m_monsters}))
        return;
    // The operator sees the renames before anything (the backup too) is written.
    const ConfirmChange preview = [this](TableChange &change, const QStringList &notes) {
        return ChangePreviewDialog::confirm(this, change, notes, QStringLiteral("关键字替换预览"));
    };
    // The choice is read again after the wait and drives both the view and the function called.
    const bool items = RadioButton1->isChecked();
    Dataset &view = items ? *m_items : *m_monsters;
    KeywordReplaceResult result;
    {
        // The rows the grid holds with its search text (and, for items, the
        // category filter) set aside; the cursor goes to the first row after.
        ViewLoan loan(
            view, {.search = true, .filter = items && !Setup().ItemCategoryExpression.isEmpty()});
        loan.returnToFirst();
        view.fetchAll();
        // The rows are taken and the replace runs inside the loan's scope, so the view gets its
        // search text and filter back when the scope ends, even when the replace throws.
        const std::vector<int> rows = view.shownStoredRows();
        if (items)
            result = RepItem(view.table(), rows, pairs, Setup().Path, preview);
        else
            result =
                RepMon(view.table(), rows, pairs, Setup().Path, CheckBox1->isChecked(), preview);
    }
    // A declined preview wrote nothing, not even the backup, so no message is shown.
    if (result.cancelled)
        return;
    // Shown after any run that was not cancelled, including one that renamed no row.
    Messages::instance().information(QStringLiteral("替换完成！"));
    if (!result.notMoved.isEmpty()) {
        // A file of the new name was there already: nothing was overwritten.
        ErrorHook::report(QStringLiteral("以下爆率文件未改名（新文件名已存在）：") +
                          result.notMoved.join(QStringLiteral("；")));
    }
}
