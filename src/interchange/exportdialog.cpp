/*
 * Builds the export window, stores each setting the moment the user changes it, and writes the
 * chosen table to a file when the start button is pressed. The constructor first creates every
 * control, then lays them out, then connects them; the last two steps use pointers the create
 * methods set, so this order must stay. Each handler copies its value into Setup() and writes the
 * same key through SettingsStore. FormShow copies those values back into the controls with
 * m_loading set, so the handlers return without writing. Button3Click reads the controls through
 * currentOptions, reads the whole table view under a ViewLoan, writes the file, and then reports,
 * opens the file or closes the window as the check boxes say.
 */
#include "exportdialog.h"

#include "directoryedit.h"
#include "errors.h"
#include "gamedata.h"
#include "guard.h"
#include "messages.h"
#include "settingsstore.h"
#include "setup.h"
#include "shell.h"
#include "viewloan.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>

namespace {
// A titled group box with an object name. The parent owns it, so nothing here deletes it.
QGroupBox *group(const QString &name, const QString &title, QWidget *parent)
{
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(name);
    return g;
}
// Reads the tag that radio() stored. A widget without a "Tag" property gives 0, because an invalid
// QVariant converts to 0.
int tagOf(const QObject *o)
{
    return o->property("Tag").toInt();
}
}  // namespace

// The tag is the number that click handlers receive and that currentOptions reads back. Within
// each group the tags follow the order that FormShow uses to index its button arrays: 0..3 for the
// add mode, 0..2 for the out mode and 0..1 for the out type.
QRadioButton *ExportDialog::radio(const QString &name, const QString &text, int tag,
                                  QWidget *parent)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(name);
    r->setProperty("Tag", tag);
    return r;
}

ExportDialog::ExportDialog(GameData *dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("导出数据"));

    createTableChoice();
    createNameListTexts();
    createModeAndType();
    createFolderAndOptions();
    arrangeGroups();
    connectHandlers();
}

// The table and the data type.
void ExportDialog::createTableChoice()
{
    // No table button starts checked. Until chooseTableForPage or a click picks one,
    // currentOptions returns false and Button3Click refuses to run.
    GroupBox1 = group(QStringLiteral("GroupBox1"), QStringLiteral("导出数据库"), this);
    RadioButton10 =
        radio(QStringLiteral("RadioButton10"), QStringLiteral("物品数据库"), 0, GroupBox1);
    RadioButton11 =
        radio(QStringLiteral("RadioButton11"), QStringLiteral("怪物数据库"), 1, GroupBox1);
    RadioButton12 =
        radio(QStringLiteral("RadioButton12"), QStringLiteral("技能数据库"), 2, GroupBox1);
    auto *l1 = new QHBoxLayout(GroupBox1);
    for (QRadioButton *r : {RadioButton10, RadioButton11, RadioButton12})
        l1->addWidget(r);

    GroupBox2 = group(QStringLiteral("GroupBox2"), QStringLiteral("数据类型"), this);
    // The data type is neither stored nor touched by FormShow. A new dialog starts at SQLite, and
    // a choice made in this dialog stays through later shows of the same dialog.
    DataType1 = radio(QStringLiteral("DataType1"), QStringLiteral("SQLite"), 0, GroupBox2);
    DataType2 = radio(QStringLiteral("DataType2"), QStringLiteral("DBC"), 1, GroupBox2);
    DataType1->setChecked(true);
    auto *l2 = new QHBoxLayout(GroupBox2);
    l2->addWidget(DataType1);
    l2->addWidget(DataType2);
}

// The head and tail texts of the name list.
void ExportDialog::createNameListTexts()
{
    GroupBox3 = group(QStringLiteral("GroupBox3"), QStringLiteral("附加数据"), this);
    RadioButton1 = radio(QStringLiteral("RadioButton1"), QStringLiteral("不附加"), 0, GroupBox3);
    RadioButton2 =
        radio(QStringLiteral("RadioButton2"), QStringLiteral("数据首附加"), 1, GroupBox3);
    RadioButton3 =
        radio(QStringLiteral("RadioButton3"), QStringLiteral("数据尾附加"), 2, GroupBox3);
    RadioButton4 =
        radio(QStringLiteral("RadioButton4"), QStringLiteral("数据首尾附加"), 3, GroupBox3);
    // Edit1 holds the head text and Edit2 the tail text. setAddModeEnabled decides which of them
    // can be edited.
    Edit1 = new QLineEdit(GroupBox3);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(GroupBox3);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Button1 = new QPushButton(QStringLiteral("清空"), GroupBox3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("清空"), GroupBox3);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto *l3 = new QGridLayout(GroupBox3);
    l3->addWidget(RadioButton1, 0, 0);
    l3->addWidget(RadioButton2, 0, 1);
    l3->addWidget(RadioButton3, 0, 2);
    l3->addWidget(RadioButton4, 0, 3);
    l3->addWidget(new QLabel(QStringLiteral("数据首："), GroupBox3), 1, 0);
    l3->addWidget(Edit1, 1, 1, 1, 2);
    l3->addWidget(Button1, 1, 3);
    l3->addWidget(new QLabel(QStringLiteral("数据尾："), GroupBox3), 2, 0);
    l3->addWidget(Edit2, 2, 1, 1, 2);
    l3->addWidget(Button2, 2, 3);
}

// The export mode and type, and the empty reserve frame.
void ExportDialog::createModeAndType()
{
    GroupBox4 = group(QStringLiteral("GroupBox4"), QStringLiteral("导出方式"), this);
    RadioButton5 = radio(QStringLiteral("RadioButton5"), QStringLiteral("当前数据"), 0, GroupBox4);
    RadioButton6 = radio(QStringLiteral("RadioButton6"), QStringLiteral("名字"), 1, GroupBox4);
    RadioButton7 = radio(QStringLiteral("RadioButton7"), QStringLiteral("全部"), 2, GroupBox4);
    auto *l4 = new QVBoxLayout(GroupBox4);
    for (QRadioButton *r : {RadioButton5, RadioButton6, RadioButton7})
        l4->addWidget(r);
    GroupBox5 = group(QStringLiteral("GroupBox5"), QStringLiteral("导出类型"), this);
    RadioButton8 = radio(QStringLiteral("RadioButton8"), QStringLiteral("Text"), 0, GroupBox5);
    RadioButton9 = radio(QStringLiteral("RadioButton9"), QStringLiteral("CSV"), 1, GroupBox5);
    auto *l5 = new QVBoxLayout(GroupBox5);
    l5->addWidget(RadioButton8);
    l5->addWidget(RadioButton9);
    l5->addStretch(1);
    // GroupBox8 gets no children and no layout. It only takes its third of the middle row's width.
    GroupBox8 = group(QStringLiteral("GroupBox8"), QStringLiteral("预留"), this);
}

// The folder, the options and the start button.
void ExportDialog::createFolderAndOptions()
{
    GroupBox6 = group(QStringLiteral("GroupBox6"),
                      QStringLiteral("导出目录（为空时导出到程序目录）"), this);
    // Its text goes to o.folder as it stands. It is not saved to settings and FormShow does not
    // reload it.
    JvDirectoryEdit1 = new DirectoryEdit(GroupBox6);
    JvDirectoryEdit1->setObjectName(QStringLiteral("JvDirectoryEdit1"));
    auto *l6 = new QHBoxLayout(GroupBox6);
    l6->addWidget(JvDirectoryEdit1);
    CheckBox1 = new QCheckBox(QStringLiteral("导出后关闭窗口"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("导出后打开"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    Button3 = new QPushButton(QStringLiteral("开始导出"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // Being the default button, it starts the export when Enter is pressed in a line edit.
    Button3->setDefault(true);
}

// The groups in three rows, the name list texts and the folder between them.
void ExportDialog::arrangeGroups()
{
    // The table and data-type groups share the top row in a 3:2 width ratio.
    auto *top = new QHBoxLayout;
    top->addWidget(GroupBox1, 3);
    top->addWidget(GroupBox2, 2);
    auto *middle = new QHBoxLayout;
    middle->addWidget(GroupBox4, 1);
    middle->addWidget(GroupBox5, 1);
    middle->addWidget(GroupBox8, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBox1);
    bottom->addWidget(CheckBox2);
    bottom->addStretch(1);
    bottom->addWidget(Button3);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(GroupBox3);
    main->addLayout(middle);
    main->addWidget(GroupBox6);
    main->addLayout(bottom);
    // The window is fixed at the layout's size hint, so the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
}

// Every handler runs through the error guard.
void ExportDialog::connectHandlers()
{
    // clicked is emitted for user clicks but not for setChecked(). For that reason FormShow's
    // setChecked calls never reach these handlers.
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(r, &QRadioButton::clicked, this, guarded([this, r] { AddModeClick(tagOf(r)); }));
    for (QRadioButton *r : {RadioButton5, RadioButton6, RadioButton7})
        connect(r, &QRadioButton::clicked, this, guarded([this, r] { OutModeClick(tagOf(r)); }));
    for (QRadioButton *r : {RadioButton8, RadioButton9})
        connect(r, &QRadioButton::clicked, this, guarded([this, r] { OutTypeClick(tagOf(r)); }));
    // textChanged, unlike textEdited, also fires on setText() and clear(). That is why FormShow
    // needs m_loading, and why the clear buttons still get the empty text stored.
    connect(Edit1, &QLineEdit::textChanged, this, guarded([this] { Edit1Change(); }));
    connect(Edit2, &QLineEdit::textChanged, this, guarded([this] { Edit2Change(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
}

void ExportDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    // The base handler runs first. FormShow then runs on every show, not only the first, so the
    // controls always reflect the current Setup().
    runGuarded([this] { FormShow(); });
}

void ExportDialog::chooseTableForPage(int pageIndex)
{
    switch (pageIndex) {
    case 0: RadioButton10->setChecked(true); break;
    case 1: RadioButton11->setChecked(true); break;
    case 2: RadioButton12->setChecked(true); break;
    default: break;
    }
}

void ExportDialog::setAddModeEnabled(int mode, bool withButtons)
{
    // Mode 0 disables both edits, 1 enables the head, 2 the tail and 3 both. Any other value
    // disables both: with mode 2, head is false and tail is true.
    const bool head = mode == 1 || mode == 3;
    const bool tail = mode == 2 || mode == 3;
    Edit1->setEnabled(head);
    Edit2->setEnabled(tail);
    // Clicks pass false here, so the clear buttons keep the state FormShow last gave them.
    if (withButtons) {
        Button1->setEnabled(head);
        Button2->setEnabled(tail);
    }
}

void ExportDialog::FormShow()
{
    // Loading the controls must not store anything back.
    m_loading = true;
    // The destructor clears m_loading on every way out, including an exception from Setup() or a
    // setter. Without it, later user changes would never be stored.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done {m_loading};
    const TSetup &s = Setup();
    QRadioButton *addModes[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    // An out-of-range AddMode leaves the previous radio checked. setAddModeEnabled still receives
    // the raw value, so both edits are disabled.
    if (s.AddMode >= 0 && s.AddMode <= 3)
        addModes[s.AddMode]->setChecked(true);
    setAddModeEnabled(s.AddMode, true);
    Edit1->setText(s.AddStart);
    Edit2->setText(s.Addend);
    QRadioButton *outModes[] = {RadioButton5, RadioButton6, RadioButton7};
    if (s.OutMode >= 0 && s.OutMode <= 2)
        outModes[s.OutMode]->setChecked(true);
    (s.OutType == 1 ? RadioButton9 : RadioButton8)->setChecked(true);
    CheckBox1->setChecked(s.OutClose);
    CheckBox2->setChecked(s.OutOpenFile);
}

void ExportDialog::AddModeClick(int tag)
{
    if (m_loading)
        return;
    // The in-memory setting is updated before the stored one, so an export run now uses the new
    // mode even if the write fails.
    Setup().AddMode = tag;
    SettingsStore::RegWriteInteger(SettingsStore::keyPath(), QStringLiteral("AddMode"), tag);
    setAddModeEnabled(tag, false);
}

void ExportDialog::Edit1Change()
{
    if (m_loading)
        return;
    // The text is stored on every keystroke. An empty text is stored as the empty string.
    Setup().AddStart = Edit1->text();
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("AddStart"),
                                  Edit1->text());
}

void ExportDialog::Edit2Change()
{
    if (m_loading)
        return;
    Setup().Addend = Edit2->text();
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Addend"),
                                  Edit2->text());
}

// "清空" empties its edit; the edit's change handler stores the empty text.
void ExportDialog::Button1Click()
{
    // clear() emits textChanged, so Edit1Change stores the empty text unless the dialog is
    // loading.
    Edit1->clear();
}
void ExportDialog::Button2Click()
{
    Edit2->clear();
}

void ExportDialog::OutModeClick(int tag)
{
    if (m_loading)
        return;
    Setup().OutMode = tag;
    SettingsStore::RegWriteInteger(SettingsStore::keyPath(), QStringLiteral("OutMode"), tag);
}

void ExportDialog::OutTypeClick(int tag)
{
    if (m_loading)
        return;
    Setup().OutType = tag;
    SettingsStore::RegWriteInteger(SettingsStore::keyPath(), QStringLiteral("OutType"), tag);
}

bool ExportDialog::currentOptions(ExportOptions &o) const
{
    // When no table is checked, the function returns before writing to o, so the caller's struct
    // is left unchanged.
    if (RadioButton10->isChecked())
        o.table = GameTable::Item;
    else if (RadioButton11->isChecked())
        o.table = GameTable::Monster;
    else if (RadioButton12->isChecked())
        o.table = GameTable::Skill;
    else
        return false;
    o.dbc = DataType2->isChecked();
    // With RadioButton7 checked the mode is 2, with RadioButton6 it is 1, and otherwise it is 0,
    // including when neither is checked.
    o.outMode = RadioButton7->isChecked() ? 2 : RadioButton6->isChecked() ? 1 : 0;
    o.outType = RadioButton9->isChecked() ? 1 : 0;
    o.addMode = 0;
    // Add mode 0 is the fallback when no add-mode button is checked.
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        if (r->isChecked())
            o.addMode = tagOf(r);
    o.head = Edit1->text();
    o.tail = Edit2->text();
    o.folder = JvDirectoryEdit1->text();
    o.serverRoot = Setup().Path;
    return true;
}

void ExportDialog::Button3Click()
{
    ExportOptions o;
    if (!currentOptions(o))
        throw AppError(QStringLiteral("请先选择要导出的数据库"));
    QString path;
    // Errors from exportPath and writeExportFile are kept here rather than shown at once. The
    // message box then opens only after the loan's block has closed.
    std::optional<QString> error;
    {
        // Reading the rows is not the dialog's to excuse: an error in getting
        // them ready goes to the error hook. They are written as they are read,
        // and the view is itself again before any box shows. Mode 2 writes the
        // rows the search text hides too.
        Dataset &view = m_dm->tableView(o.table);
        // A search that is set aside only for mode 2 means that modes 0 and 1 export just the rows
        // the search leaves visible.
        ViewLoan loan(view, {.search = o.outMode == 2});
        view.fetchAll();
        ExportRows rows(view.table(), view.shownStoredRows(), o);
        try {
            path = exportPath(o);
            writeExportFile(path, rows);
        } catch (const AppError &e) {
            error = e.text();
        }
    }
    // An error while showing the completion box or opening the file ends the same way as a write
    // error: an "Error:" box, and the window stays open.
    if (!error) {
        try {
            Messages::instance().information(QStringLiteral("导出完成!"));
            if (CheckBox2->isChecked()) {
                // A text export (out type 0) opens in the editor; a CSV export is handed to
                // openExternally.
                if (o.outType == 0)
                    Shell::instance().openInEditor(path);
                else
                    Shell::instance().openExternally(path);
            }
        } catch (const AppError &e) {
            error = e.text();
        }
    }
    // Any error keeps the dialog open, even when close-after-export is checked.
    if (error) {
        Messages::instance().information(QStringLiteral("Error:") + *error);
        return;
    }
    if (CheckBox1->isChecked())
        accept();
}
