/*
 * Runs a non-modal import window: an ExactMemo for the pasted text, a target table, a data type, a
 * clear-first option, a start button and a progress bar. The start button can be pressed only
 * while no import runs and the memo holds a character above space. Button1Click builds
 * ImportOptions and calls importIntoView. That method lends the table's view under a ViewLoan and
 * passes the memo's exact text to ImportTable, together with a progress callback and a preview
 * confirmation. While an import runs, m_closeGuard is false, so closeEvent and reject refuse, and
 * onProgress lets pending events run under an InputBlocker. A scope guard restores both flags when
 * the import ends.
 */
#include "importdialog.h"

#include "changepreviewdialog.h"
#include "errors.h"
#include "exactmemo.h"
#include "gamedata.h"
#include "guard.h"
#include "messages.h"
#include "setup.h"
#include "viewloan.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// While the import lets pending events run, every window keeps painting and the
// progress moves, but no click, key, drop or close request gets through: the
// rows go in inside one transaction on the program's only connection, and a
// click that reopened the database or started another bulk change there would
// pull it from under the import.
class InputBlocker : public QObject {
public:
    // Returning true drops the event. A Close is also marked ignored so that its sender sees a
    // refusal. Every other input event (mouse, key, wheel, touch) is swallowed, while paint and
    // timer events pass.
    bool eventFilter(QObject *, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::Close: ev->ignore(); return true;
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return true;
        default: return ev->isInputEvent();
        }
    }
};

// How often the import lets the window breathe: often enough to look alive,
// rarely enough that a 100,000-line paste is not slowed down by repainting.
constexpr int kEventIntervalMs = 40;
// The import is asked to report progress once every 64 rows. onProgress then decides whether that
// report also lets events run.
constexpr int kRowsBetweenChecks = 64;

// Only UTF-16 units above 32 count as visible. Text of only spaces, tabs or control characters
// gives false, while " a" or a no-break space gives true.
bool hasVisibleCharacter(const QTextDocument *doc)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        for (QChar c : t)
            if (c.unicode() > 32)
                return true;
    }
    return false;
}

}  // namespace

ImportDialog::ImportDialog(GameData *dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("导入"));
    setModal(false);
    resize(760, 520);

    // Made in the order the tab key visits them.
    buildMemo();
    buildOptionBoxes();
    buildRunControls();
    layOut();
    connectControls();
}

void ImportDialog::buildMemo()
{
    Memo1 = new ExactMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The dialog filters the memo's keys so that Ctrl+A selects all (see eventFilter).
    Memo1->installEventFilter(this);
}

// Whether to empty the table first, which table, and the text's format.
void ImportDialog::buildOptionBoxes()
{
    GroupBox1 = new QGroupBox(QStringLiteral("设置"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    CheckBox1 = new QCheckBox(QStringLiteral("导入前清空"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    (new QHBoxLayout(GroupBox1))->addWidget(CheckBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("导入数据库"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    RadioButton1 = new QRadioButton(QStringLiteral("物品数据库"), GroupBox2);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("怪物数据库"), GroupBox2);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(QStringLiteral("技能数据库"), GroupBox2);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    auto *l2 = new QHBoxLayout(GroupBox2);
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3})
        l2->addWidget(r);

    GroupBox3 = new QGroupBox(QStringLiteral("导入数据类型"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    RadioButton4 = new QRadioButton(QStringLiteral("SQLite"), GroupBox3);
    RadioButton4->setObjectName(QStringLiteral("RadioButton4"));
    RadioButton4->setProperty("Tag", 0);
    // Starts in step with m_dataType, whose initial value is 0.
    RadioButton4->setChecked(true);
    RadioButton5 = new QRadioButton(QStringLiteral("DBC"), GroupBox3);
    RadioButton5->setObjectName(QStringLiteral("RadioButton5"));
    RadioButton5->setProperty("Tag", 1);
    auto *l3 = new QHBoxLayout(GroupBox3);
    l3->addWidget(RadioButton4);
    l3->addWidget(RadioButton5);
}

void ImportDialog::buildRunControls()
{
    Button1 = new QPushButton(QStringLiteral("开始导入"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The button stays off until FormShow or Memo1Change finds visible text. Without auto-default
    // it does not become the default button when focused, so Enter does not start an import.
    Button1->setEnabled(false);
    Button1->setAutoDefault(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
}

void ImportDialog::layOut()
{
    auto *options = new QHBoxLayout;
    options->addWidget(GroupBox1);
    options->addWidget(GroupBox2);
    options->addWidget(GroupBox3);
    options->addStretch(1);
    options->addWidget(Button1);
    auto *main = new QVBoxLayout(this);
    // The memo takes all the extra height.
    main->addWidget(Memo1, 1);
    main->addLayout(options);
    main->addWidget(ProgressBar1);
}

void ImportDialog::connectControls()
{
    // The table buttons only emit pageRequested. Button1Click reads which one is checked straight
    // from the buttons.
    connect(Memo1, &QPlainTextEdit::textChanged, this, guarded([this] { Memo1Change(); }));
    connect(RadioButton1, &QRadioButton::clicked, this, guarded([this] { RadioButton1Click(); }));
    connect(RadioButton2, &QRadioButton::clicked, this, guarded([this] { RadioButton2Click(); }));
    connect(RadioButton3, &QRadioButton::clicked, this, guarded([this] { RadioButton3Click(); }));
    for (QRadioButton *r : {RadioButton4, RadioButton5})
        connect(r, &QRadioButton::clicked, this,
                guarded([this, r] { RadioButtonClick(r->property("Tag").toInt()); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

void ImportDialog::chooseTableForPage(int pageIndex)
{
    switch (pageIndex) {
    case 0: RadioButton1->setChecked(true); break;
    case 1: RadioButton2->setChecked(true); break;
    case 2: RadioButton3->setChecked(true); break;
    default: break;
    }
}

void ImportDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    runGuarded([this] { FormShow(); });
}

void ImportDialog::FormShow()
{
    // Each show allows closing again and rechecks the memo for the start button.
    m_closeGuard = true;
    updateStartButton();
}

void ImportDialog::updateStartButton()
{
    // With text " x" and no import running, the button is enabled. During an import it stays off
    // whatever the text is.
    Button1->setEnabled(!m_running && hasVisibleCharacter(Memo1->document()));
}

void ImportDialog::Memo1Change()
{
    updateStartButton();
}

void ImportDialog::RadioButtonClick(int tag)
{
    m_dataType = tag;
    updateStartButton();
}

bool ImportDialog::eventFilter(QObject *watched, QEvent *ev)
{
    if (watched == Memo1 && ev->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(ev);
        // Only Control with no other modifier matches, so Ctrl+Shift+A still reaches the memo.
        // Returning true keeps the memo from seeing the key.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            Memo1->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, ev);
}

void ImportDialog::closeEvent(QCloseEvent *ev)
{
    if (FormCloseQuery())
        QDialog::closeEvent(ev);
    else
        ev->ignore();
}

void ImportDialog::reject()
{
    // When the guard is false, Esc does nothing and the window stays open.
    if (FormCloseQuery())
        QDialog::reject();
}

void ImportDialog::onProgress(int position, int maximum)
{
    // Skips the update when events ran less than 40 ms ago. The last position is never skipped:
    // with maximum 1000, position 999 always shows. An invalidated timer, as at the start of an
    // import, never skips.
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventIntervalMs &&
        position + 1 < maximum)
        return;
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(position);
    InputBlocker blocker;
    // The blocker is installed for the whole application, but only around processEvents. It is
    // removed before it goes out of scope.
    qApp->installEventFilter(&blocker);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&blocker);
    // Started after the events ran, so the 40 ms counts from the end of that repaint.
    m_sinceEvents.start();
}

void ImportDialog::Button1Click()
{
    // Also guards against a second start through a direct call while the first import runs.
    if (m_running)
        return;
    GameTable table;
    if (RadioButton1->isChecked())
        table = GameTable::Item;
    else if (RadioButton2->isChecked())
        table = GameTable::Monster;
    else if (RadioButton3->isChecked())
        table = GameTable::Skill;
    else
        throw AppError(QStringLiteral("请先选择要导入的数据库"));

    ImportOptions options;
    options.dataType = m_dataType == 1 ? ImportDataType::DbcText : ImportDataType::SQLiteText;
    options.clearFirst = CheckBox1->isChecked();
    options.progressInterval = kRowsBetweenChecks;
    options.serverRoot = Setup().Path;

    m_running = true;
    m_closeGuard = false;
    Button1->setEnabled(false);
    ProgressBar1->setValue(0);
    m_sinceEvents.invalidate();
    // Whatever way the import ends, the window can be closed again afterwards.
    struct Finish {
        // Destroyed at the end of the function, after the result messages. Those boxes therefore
        // show while m_running is still true and the window still refuses to close.
        ImportDialog *f;
        ~Finish()
        {
            f->m_running = false;
            f->m_closeGuard = true;
            f->updateStartButton();
        }
    } finish {this};
    const ImportResult result = importIntoView(table, options);
    // Each message gets its own box, in the order ImportTable returned them.
    for (const QString &text : result.messages)
        Messages::instance().information(text);
}

ImportResult ImportDialog::importIntoView(GameTable table, const ImportOptions &options)
{
    // The import appends past what the grid shows: its search and the item
    // table's filter are set aside meanwhile, and the grid hears the rows once
    // the import has committed them.
    Dataset &view = m_dm->tableView(table);
    // Only the item table's filter is set aside; for monsters and skills just the search is.
    const bool items = table == GameTable::Item;
    ViewLoan loan(view, {.search = true, .filter = items});
    loan.stayWhereLeft();
    view.fetchAll();
    // Once rows may have changed, the item grid comes back with its category filter.
    const auto categoryFilterBack = [&] {
        if (items)
            loan.putBackFilter(Setup().ItemCategoryExpression);
    };
    ImportResult result;
    try {
        // The operator sees what the import will change before anything (the
        // backup too) is written.
        result = ImportTable(
            view.table(), table, Memo1->exactText(), options,
            [this](int position, int maximum) { onProgress(position, maximum); },
            [this](TableChange &change, const QStringList &notes) {
                return ChangePreviewDialog::confirm(this, change, notes,
                                                    QStringLiteral("导入预览"));
            });
    } catch (...) {
        categoryFilterBack();
        throw;
    }
    // A preview that was refused or an import that was cancelled changed no rows, so the category
    // filter is not put back here.
    if (!result.refused && !result.cancelled)
        categoryFilterBack();
    loan.giveBack();
    return result;
}
