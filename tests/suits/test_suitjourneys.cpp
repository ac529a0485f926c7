// The suit tab in the operator's hands: every way of changing a suit, then
// the window's close event must ask to save, and Yes must put the change into
// the file; a skill picked with the picker is what the save writes.
#include "suitjourney.h"

#include "RzDBNavEx.h"
#include "dialogs.h"
#include "documentundo.h"
#include "dropdownform.h"
#include "skillpicker.h"
#include "suitkeywordreplacedialog.h"
#include "suitskilladddialog.h"

#include <QPlainTextEdit>

using namespace SuitTest;

namespace {

// The skill IDs of the sample tree, read once.
QStringList &skillIds()
{
    // Starts empty; initTestCase fills it before any test row runs. threeSuits reads ids[0] and
    // ids[1], and the checks in kWays read the same two, so the size check in initTestCase keeps
    // every one of these indexes in range.
    static QStringList ids;
    return ids;
}

// Builds the file lines for three suits. Suit 0 carries two skills, ids[0] with values 1,2,3 and
// ids[1] with 4,5,6, joined by '|'; suits 1 and 2 carry none. The checks below compare against
// these exact pieces: deleting suit 0's first skill, for example, must leave exactly ids[1] +
// ",4,5,6".
QStringList threeSuits()
{
    const QStringList &ids = skillIds();
    return header(3) +
           section(0, "臂甲", items({"", "长剑", "", "", "", "金镯"}), attrs({11, 22}),
                   ids[0] + ",1,2,3|" + ids[1] + ",4,5,6") +
           section(1, "戒套", items({"", "", "", "", "", "", "", "", "玉戒"}), attrs({2})) +
           section(2, "刀", items({"", "短刀"}), attrs({3}));
}

QString useItem(const SuitIni &ini, int suit, int slot)
{
    // Takes the slot-th comma-separated field of the suit's UseItems. For suit 2, built from
    // items({"", "短刀"}), slot 1 gives 短刀. A missing key or a slot past the last field gives an
    // empty string, so the check reports the value as empty rather than stopping.
    return ini.readString(QString::number(suit), "UseItems").section(u',', slot, slot);
}

QString skillPlus(const SuitIni &ini, int suit)
{
    // The raw SkillPlus text: "ID,a,b,c" entries joined by '|', empty when the suit holds no
    // skills.
    return ini.readString(QString::number(suit), "SkillPlus");
}

int suitCount(const SuitIni &ini)
{
    // toInt gives 0 for a missing or non-numeric Count, so a file without the header reads as
    // holding no suits.
    return ini.readString("SuiteItems", "Count").toInt();
}

// One way of changing a suit and what the file holds after "Yes".
struct Way {
    // Becomes the data row's name, so a failing row names the way that failed.
    const char *name;
    // Drives the window only through the Journey. Some acts return early when a menu, dialog or
    // picker does not appear; the check then fails on the unchanged file instead of the act
    // crashing on a hidden widget.
    void (*act)(Journey &j);
    QString (*check)(Journey &j);  // empty when the file holds the change
};

QString expect(bool ok, const QString &what)
{
    // An empty string means the check passed; otherwise the message is the failure, which
    // everyEditAsksOnClose prints through QVERIFY2.
    return ok ? QString() : what;
}

// Each entry is one data row of both everyEditAsksOnClose and everyEditUndoesToTheSavedState,
// addressed by its index, so an entry added here runs in both tests.
const Way kWays[] = {
    {"typing in a cell of the suit grid",
     [](Journey &j) {
         // Row 1, first slot of suit 1, which is empty in threeSuits; the typed text replaces it
         // and Return commits it, so the save must write 布衣 as field 0 of suit 1's UseItems.
         j.clickCell(j.tab->DBGridEh5, 1, SuitCol::FirstSlot);
         j.type("布衣");
         j.key(Qt::Key_Return);
     },
     [](Journey &j) {
         const QString v = useItem(j.saved(), 1, 0);
         return expect(v == "布衣", "衣服 of suit 1 is " + v);
     }},
    {"typing in a cell of the suit grid, its editor still open",
     [](Journey &j) {
         // No Return here: the cell editor is still open when the window closes, so the close and
         // its save have to take the pending text along, or field 2 of suit 2 stays empty.
         j.clickCell(j.tab->DBGridEh5, 2, SuitCol::FirstSlot + 2);
         j.type("勋章");
     },
     [](Journey &j) {
         const QString v = useItem(j.saved(), 2, 2);
         return expect(v == "勋章", "勋章 of suit 2 is " + v);
     }},
    {"typing in the record view",
     [](Journey &j) {
         // Selecting suit 2 in the grid first makes the record view show that suit; the Hint line
         // is then edited there, not in the grid.
         j.clickCell(j.tab->DBGridEh5, 2, SuitCol::FirstSlot);
         j.clickRecordLine(SuitCol::Hint);
         j.type("新注释");
         j.key(Qt::Key_Return);
     },
     [](Journey &j) {
         const QString v = j.saved().readString("2", "Hint");
         return expect(v == "新注释", "Hint of suit 2 is " + v);
     }},
    {"F1 copies a suit",
     [](Journey &j) {
         // F1 on suit 0 copies it; the copy repeats suit 0's items, which is why the check expects
         // a report and an unchanged Count of 3.
         j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
         j.key(Qt::Key_F1);
     },
     [](Journey &j) {
         // A copy repeats its source's slots: the save reports it instead of writing it twice.
         const bool reported = !j.shell.calls.isEmpty() &&
                               j.shell.calls.last().path.contains("Error_") &&
                               j.messages.texts().contains("保存完成！");
         // The shell's last call opening an Error_ file and the 保存完成！ message together show the
         // save finished with a report; Count still at 3 shows the copy itself was not written.
         return expect(reported && suitCount(j.saved()) == 3, "the copy was not saved");
     }},
    {"keyword replace",
     [](Journey &j) {
         // Right-click on suit 2's second slot, the 短刀 cell, opens PopupMenu3; if the menu entry
         // is not found, the act stops and the check fails on 短刀.
         j.clickCell(j.tab->DBGridEh5, 2, SuitCol::FirstSlot + 1, Qt::RightButton);
         if (!j.choose(j.tab->PopupMenu3, "套装关键字替换"))
             return;
         SuitKeywordReplaceDialog *f = j.tab->suitKeywordReplaceDialog();
         // qWaitFor polls until the dialog shows or its timeout passes; typing into a dialog that
         // never showed would go nowhere.
         if (!QTest::qWaitFor([f] { return f->isVisible(); }))
             return;
         // The text in Memo1 is looked for and replaced by the text in Memo2; Button1 applies it,
         // turning suit 2's 短刀 into 长矛.
         j.click(f->Memo1);
         j.type("短刀");
         j.click(f->Memo2);
         j.type("长矛");
         j.click(f->Button1);
         // Closing the dialog leaves the replaced cell in the table for the close question to
         // save.
         f->close();
     },
     [](Journey &j) {
         const QString v = useItem(j.saved(), 2, 1);
         return expect(v == "长矛", "武器 of suit 2 is " + v);
     }},
    {"import",
     [](Journey &j) {
         // One section named 外来 with one item and one attribute; the import appends it after the
         // three suits, so it must be written as section 3 with Count 4.
         j.tree.writeFile("more.ini",
                          fileBytes(QStringList {"[x]", "SuiteName=外来", "UseItems=外衣,",
                                                 "Attribute=1,", ""}));
         // Queues this path as the file dialog's answer, so Button13 reads more.ini without a
         // dialog waiting for input.
         FileDialogs::setNextFileName(j.tree.path("more.ini"));
         j.click(j.tab->Button13);
     },
     [](Journey &j) {
         const SuitIni ini = j.saved();
         return expect(suitCount(ini) == 4 && ini.readString("3", "SuiteName") == "外来",
                       "the imported suit is missing");
     }},
    {"adding a skill",
     [](Journey &j) {
         // Suit 1 has no skills; with a suit shown, Button16 on the panel opens the skill add
         // dialog for it.
         j.clickCell(j.tab->DBGridEh5, 1, SuitCol::FirstSlot);
         j.click(j.panel()->Button16);
         SuitSkillAddDialog *f = j.tab->skillAddDialog();
         if (!QTest::qWaitFor([f] { return f->isVisible(); }))
             return;
         Dataset &q = j.dm->SuitesSkillQuery1;
         // Clicking row 0 of the dialog's skill list puts that skill's name into the dialog;
         // Button1 adds it with its values left at 0, Button2 is pressed after it.
         j.clickCell(f->DBGridEh1, 0, q.columnIndex("SkillName"));
         j.click(f->Button1);
         j.click(f->Button2);
     },
     [](Journey &j) {
         const QString v = skillPlus(j.saved(), 1);
         // Column 0 of the query's row 0 is read as the ID the add writes, followed by three zero
         // values: ID + ",0,0,0".
         return expect(v == j.dm->SuitesSkillQuery1.textAt(0, 0) + ",0,0,0",
                       "SkillPlus of suit 1 is " + v);
     }},
    {"deleting a skill",
     [](Journey &j) {
         j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
         // Row 0 of suit 0's skill grid is the ids[0] entry; 删除技能 must drop it and leave the
         // ids[1] entry as it was.
         j.clickCell(j.panel()->DBGridEh6, 0, SkillCol::Power, Qt::RightButton);
         j.choose(j.tab->PopupMenu4, "删除技能");
     },
     [](Journey &j) {
         const QString v = skillPlus(j.saved(), 0);
         return expect(v == skillIds()[1] + ",4,5,6", "SkillPlus of suit 0 is " + v);
     }},
    {"clearing the skills",
     [](Journey &j) {
         j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
         // Row 1 is the one clicked, but 清空技能 empties every skill of the suit, so SkillPlus must
         // end empty.
         j.clickCell(j.panel()->DBGridEh6, 1, SkillCol::Power, Qt::RightButton);
         j.choose(j.tab->PopupMenu4, "清空技能");
     },
     [](Journey &j) {
         const QString v = skillPlus(j.saved(), 0);
         return expect(v.isEmpty(), "SkillPlus of suit 0 is " + v);
     }},
    {"typing in a cell of the skill grid",
     [](Journey &j) {
         j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
         j.clickCell(j.panel()->DBGridEh6, 0, SkillCol::Effect);
         // F2 opens the Effect cell's editor, Ctrl+A selects its value 1 and 9 replaces it; the
         // check expects only that first value of the first entry to change: ids[0],9,2,3.
         j.key(Qt::Key_F2);
         j.key(Qt::Key_A, Qt::ControlModifier);
         j.type("9");
         j.key(Qt::Key_Return);
     },
     [](Journey &j) {
         const QString v = skillPlus(j.saved(), 0);
         return expect(v == skillIds()[0] + ",9,2,3|" + skillIds()[1] + ",4,5,6",
                       "SkillPlus of suit 0 is " + v);
     }},
    {"picking a skill",
     [](Journey &j) {
         j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
         DataGrid *grid = j.panel()->DBGridEh6;
         // The skill column's edit button lives in its own viewport; clicking the centre of row
         // 0's button opens the drop-down form.
         j.click(grid->editButtonViewport(SkillCol::Skill),
                 grid->editButtonRect(0, SkillCol::Skill).center());
         // The binding is found by the column's caption 技能名称.
         DropDownColumn *column = DropDownColumn::bindingOf(grid, "技能名称");
         if (!QTest::qWaitFor(
                 [column] { return column->openForm() && column->openForm()->isVisible(); }))
             return;
         auto *picker = qobject_cast<SkillPicker *>(column->openForm());
         if (!picker)
             return;
         Dataset &q = j.dm->SuitesSkillQuery1;
         QWidget *viewport = nullptr;
         // cellPoint gives the point of query row 5's SkillName cell and the viewport it lies in;
         // double-clicking there picks that skill and closes the picker.
         const QPoint at = j.cellPoint(picker->DBGridEh1, 5, q.columnIndex("SkillName"), &viewport);
         j.doubleClick(viewport, at);
     },
     [](Journey &j) {
         const QString v = skillPlus(j.saved(), 0);
         // Column 0 of query row 5 is the picked ID. Only the ID of suit 0's first entry may
         // change; its values 1,2,3 and the whole ids[1] entry stay.
         const QString picked = j.dm->SuitesSkillQuery1.textAt(5, 0);
         return expect(v == picked + ",1,2,3|" + skillIds()[1] + ",4,5,6",
                       "SkillPlus of suit 0 is " + v);
     }},
    {"the side panel",
     [](Journey &j) {
         j.clickCell(j.tab->DBGridEh5, 2, SuitCol::FirstSlot);
         // Abi1 on the side panel holds the first Attribute value; Ctrl+A then 77 replaces suit
         // 2's 3 while the box keeps the focus.
         j.click(j.find<QSpinBox>("Abi1"));
         j.key(Qt::Key_A, Qt::ControlModifier);
         j.type("77");
     },
     [](Journey &j) {
         const QString v = j.saved().readString("2", "Attribute").section(u',', 0, 0);
         return expect(v == "77", "HP of suit 2 is " + v);
     }},
    {"the navigator deletes a suit",
     [](Journey &j) {
         j.clickCell(j.tab->DBGridEh5, 1, SuitCol::FirstSlot);
         // The navigator's delete asks for confirmation, so Yes is queued before the click.
         j.messages.setNextAnswer(Messages::Yes);
         j.click(j.tab->RzDBNavigatorEx4->button(nbDelete));
     },
     [](Journey &j) {
         const SuitIni ini = j.saved();
         // Deleting suit 1 moves the former suit 2, 刀, into section 1 and Count drops from 3 to 2.
         return expect(suitCount(ini) == 2 && ini.readString("1", "SuiteName") == "刀",
                       "suit 1 is still in the file");
     }},
    {"新增套装", [](Journey &j) { j.click(j.panel()->Button14); },
     [](Journey &j) {
         // A new suit holds no items yet: the save reports it instead of writing it.
         const bool reported = !j.shell.calls.isEmpty() &&
                               j.shell.calls.last().path.contains("Error_") &&
                               j.messages.texts().contains("保存完成！");
         // The same proof as for F1: the Error_ report and 保存完成！ together, with Count left at 3.
         return expect(reported && suitCount(j.saved()) == 3, "the new suit was not saved");
     }},
};

}  // namespace

// Each _data slot feeds the test slot of the same name; everyEditUndoesToTheSavedState_data reuses
// the kWays rows of everyEditAsksOnClose_data.
class TestSuitJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyEditAsksOnClose_data();
    void everyEditAsksOnClose();
    void pickedSkillIsSaved();
    void discardingAsksFirst_data();
    void discardingAsksFirst();
    void typingACustomPath();
    void everyEditUndoesToTheSavedState_data() { everyEditAsksOnClose_data(); }
    void everyEditUndoesToTheSavedState();
    void typedCellUndoneWithKeys();
};

void TestSuitJourneys::initTestCase()
{
    // A throwaway Session loads the sample tree so that its dictionary values, the skill IDs, can
    // fill skillIds before any data row builds threeSuits; it is destroyed at the end of this
    // slot.
    Session probe;
    skillIds() = probe.tab->dictionary().values();
    // At least six IDs are required of the sample tree.
    QVERIFY(skillIds().size() >= 6);
}

void TestSuitJourneys::everyEditAsksOnClose_data()
{
    // One row per kWays entry, named by the entry's name and carrying only its index.
    QTest::addColumn<int>("way");
    for (int i = 0; i < int(std::size(kWays)); ++i)
        QTest::newRow(kWays[i].name) << i;
}

void TestSuitJourneys::everyEditAsksOnClose()
{
    QFETCH(int, way);
    // A fresh Journey over threeSuits for each row, so no way sees another's edits.
    Journey j(threeSuits());
    kWays[way].act(j);
    // A message containing 失败 after the act fails the row; all messages joined by '|' are printed
    // to show where it went wrong.
    QVERIFY2(j.messages.texts().filter("失败").isEmpty(), qPrintable(j.messages.texts().join('|')));

    // The close question takes its answer from this queue, so Yes has to be set before the close.
    j.messages.setNextAnswer(Messages::Yes);
    QVERIFY(j.closeWindow());
    // closeWindow returning true means the window closed; askedToSave shows the question came, so
    // the save ran through the close and not on its own.
    QVERIFY2(j.askedToSave(), "closing asked nothing");
    // The check reads the file as the save left it.
    const QString fault = kWays[way].check(j);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The grid shows the picked skill: the save writes it, and showing the suit
// again shows it still.
void TestSuitJourneys::pickedSkillIsSaved()
{
    Journey j(threeSuits());
    j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
    DataGrid *grid = j.panel()->DBGridEh6;
    const QRect button = grid->editButtonRect(0, SkillCol::Skill);
    QVERIFY(button.isValid());
    j.click(grid->editButtonViewport(SkillCol::Skill), button.center());
    DropDownColumn *column = DropDownColumn::bindingOf(grid, "技能名称");
    // QTRY_VERIFY polls until the drop-down form exists and is visible.
    QTRY_VERIFY(column->openForm() && column->openForm()->isVisible());
    auto *picker = qobject_cast<SkillPicker *>(column->openForm());
    QVERIFY(picker);
    Dataset &q = j.dm->SuitesSkillQuery1;
    QWidget *viewport = nullptr;
    // Row 3 this time, and the ID is read by the column name SkillID rather than by column 0.
    const QPoint at = j.cellPoint(picker->DBGridEh1, 3, q.columnIndex("SkillName"), &viewport);
    j.doubleClick(viewport, at);
    QTRY_VERIFY(!column->openForm());
    const QString picked = q.textAt(3, q.columnIndex("SkillID"));
    // Before any save, row 0 of the skill grid must already hold the picked ID.
    QCOMPARE(j.skills().textAt(0, SkillCol::Skill), picked);

    j.click(j.panel()->SuitesSave);
    // SuitesSave saves without closing; its last message must be the completion text.
    QCOMPARE(j.messages.texts().last(), QStringLiteral("保存完成！"));
    // Only the first entry's ID changes: its values 1,2,3 and the ids[1] entry are written as
    // loaded.
    QCOMPARE(skillPlus(j.saved(), 0), picked + ",1,2,3|" + skillIds()[1] + ",4,5,6");
    // Moving to suit 1 and back makes the skill grid show suit 0 afresh; the picked ID must still
    // be there.
    j.clickCell(j.tab->DBGridEh5, 1, SuitCol::FirstSlot);
    j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
    QCOMPARE(j.skills().textAt(0, SkillCol::Skill), picked);
}

// Four ways of dropping the shown table; the values only select the cases in discardingAsksFirst.
enum Discard { Reload, Clear, CustomFile, ServerRoot };

void TestSuitJourneys::discardingAsksFirst_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("answer");
    // Four actions crossed with three answers give twelve rows, named like "重载, Cancel".
    const std::pair<const char *, int> actions[] = {{"重载", Reload},
                                                    {"清空", Clear},
                                                    {"custom file", CustomFile},
                                                    {"server root", ServerRoot}};
    const std::pair<const char *, int> answers[] = {
        {"Yes", Messages::Yes}, {"No", Messages::No}, {"Cancel", Messages::Cancel}};
    for (const auto &[action, a] : actions)
        for (const auto &[answer, b] : answers)
            QTest::addRow("%s, %s", action, answer) << a << b;
}

// Whatever throws the table away asks first: Yes saves and goes on, No goes
// on without saving, Cancel keeps the table, the edit and what was chosen.
void TestSuitJourneys::discardingAsksFirst()
{
    QFETCH(int, action);
    QFETCH(int, answer);
    Journey j(threeSuits());
    // A second tree: its own suit file with the single suit 别处, and list.txt with two suits, so
    // each action's result is told apart by the names shown.
    ServerTree other {sessionOptions()};
    other.writeFile(Session::kFile,
                    fileBytes(header(1) + section(0, "别处", items({"甲"}), attrs({1}))));
    other.writeFile("list.txt",
                    fileBytes(header(2) + section(0, "文件一", items({"甲"}), attrs({1})) +
                              section(1, "文件二", items({"乙"}), attrs({1}))));
    // The file as loaded, compared after No and Cancel.
    const QByteArray before = j.tree.readFile(Session::kFile);
    // Suit 0's first attribute goes from 11 to 99 through the panel, which must mark the tab
    // unsaved.
    j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
    j.click(j.find<QSpinBox>("Abi1"));
    j.key(Qt::Key_A, Qt::ControlModifier);
    j.type("99");
    QVERIFY(Suite().Save);

    auto *entry = j.find<QLineEdit>("JvFilenameEdit1");
    auto *root = j.find<QLineEdit>("JvDirectoryEdit1");
    // Cleared so the checks after the action see only what the action brought; the answer is
    // queued for its question.
    j.messages.clear();
    j.messages.setNextAnswer(Messages::Button(answer));
    switch (action) {
    case Reload: j.click(j.tab->Button12); break;
    case Clear: j.click(j.tab->Button15); break;
    case CustomFile:  // what the browse button does with the file chosen
        entry->setText(other.path("list.txt"));
        break;
    case ServerRoot:  // what the folder button does with the folder chosen
        root->setText(other.root());
        break;
    }
    // Every one of the four actions must ask before dropping the edit.
    QVERIFY2(j.askedToSave(), "nothing asked");

    // Yes must have written 99; No and Cancel leave the file byte for byte as loaded.
    const QString hp = j.saved().readString("0", "Attribute").section(u',', 0, 0);
    if (answer == Messages::Yes)
        QCOMPARE(hp, QStringLiteral("99"));
    else
        QCOMPARE(j.tree.readFile(Session::kFile), before);

    // Cancel keeps everything: still unsaved, 99 in the grid, the file entry empty, the root entry
    // and Setup().Path still at the journey's own tree.
    if (answer == Messages::Cancel) {
        QVERIFY(Suite().Save);
        QCOMPARE(j.cell(0, SuitCol::FirstAttr), QStringLiteral("99"));
        QCOMPARE(entry->text(), QString());
        QCOMPARE(root->text(), j.tree.root());
        QCOMPARE(Setup().Path, j.tree.root());
        return;
    }
    // Past the question the tab is no longer marked unsaved, whether it saved or not.
    QVERIFY(!Suite().Save);
    switch (action) {
    case Reload:
    case Clear:
        // Reload and Clear both end with the tree's own file shown: 99 after Yes since it was
        // saved, the loaded 11 after No.
        QCOMPARE(j.cell(0, SuitCol::FirstAttr), answer == Messages::Yes ? "99" : "11");
        break;
    // The custom file's second suit, 文件二, shows at row 1.
    case CustomFile: QCOMPARE(j.cell(1, SuitCol::Name), QStringLiteral("文件二")); break;
    case ServerRoot:
        // The server root moves to the other tree and its suit file's single suit 别处 is shown.
        QCOMPARE(Setup().Path, other.root());
        QCOMPARE(j.cell(0, SuitCol::Name), QStringLiteral("别处"));
        break;
    }
}

// A path typed by hand into "自定义文件：": no box on the way, the file loads
// as soon as the text names it, a name of nothing is a note in the status bar
// until Enter or leaving the entry makes it the load's failure.
void TestSuitJourneys::typingACustomPath()
{
    Journey j(threeSuits());
    // An empty tree holding only list.txt with the one suit 别处.
    ServerTree other = ServerTree::empty();
    other.writeFile("list.txt",
                    fileBytes(header(1) + section(0, "别处", items({"甲"}), attrs({1}))));
    const QString path = other.path("list.txt");
    const QString notFound = QStringLiteral("  套装文件不存在！加载失败！");
    auto *entry = j.find<QLineEdit>("JvFilenameEdit1");

    j.click(entry);
    QTRY_VERIFY(entry->hasFocus());
    // All but the last three characters name nothing: no box appears, the status bar shows that
    // text with the not-found message, and the three suits stay.
    j.type(path.left(path.size() - 3));
    QCOMPARE(j.messages.texts(), QStringList());
    QCOMPARE(j.status(), path.left(path.size() - 3) + notFound);
    QCOMPARE(j.suits().recordCount(), 3);
    // The last three characters complete the path; the file loads at once, without Enter,
    // replacing three suits with one.
    j.type(path.right(3));
    QCOMPARE(j.messages.texts(), QStringList());
    QCOMPARE(j.suits().recordCount(), 1);
    QCOMPARE(j.cell(0, SuitCol::Name), QStringLiteral("别处"));

    // An extra x names nothing again: at first only the status bar says so and the one suit stays.
    j.type("x");
    QCOMPARE(j.status(), path + "x" + notFound);
    QCOMPARE(j.suits().recordCount(), 1);
    // Return finishes the entry: the note becomes one box and the table empties.
    j.key(Qt::Key_Return);
    QCOMPARE(j.messages.texts(), QStringList {path + "x" + notFound});
    QCOMPARE(j.suits().recordCount(), 0);

    // Backspace restores the valid path and its one suit loads again.
    j.key(Qt::Key_Backspace);
    QCOMPARE(j.suits().recordCount(), 1);
    // y spoils the path once more; the single box stays single until the focus leaves the entry.
    j.type("y");
    QCOMPARE(j.messages.texts().size(), 1);
    j.click(j.tab->DBGridEh5->searchEdit());  // the focus leaves the entry
    // Moving the focus to the grid's search edit finishes the entry and adds the second box,
    // naming the y path.
    QCOMPARE(j.messages.texts().size(), 2);
    QCOMPARE(j.messages.texts().last(), path + "y" + notFound);
}

namespace {

// Every suit row as the table holds it, in the table's order.
QStringList rowsOf(const Dataset &suits)
{
    // Reads suits.table() row by row rather than the dataset's records; each row's cells are
    // joined with '|', so a changed cell or an added or removed row changes the list.
    QStringList rows;
    for (int p = 0; p < suits.table().rowCount(); ++p) {
        QStringList cells;
        for (int c = 0; c < suits.columnCount(); ++c)
            cells << suits.table().value(p, c).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

}  // namespace

// Each way of changing a suit leaves the table unsaved; undoing back to the
// load leaves it saved again (closing asks nothing), and redoing makes it
// unsaved once more.
void TestSuitJourneys::everyEditUndoesToTheSavedState()
{
    QFETCH(int, way);
    // loaded and count hold the table and Suite().Cout right after loading; the undo stack must
    // start clean.
    Journey j(threeSuits());
    const QStringList loaded = rowsOf(j.suits());
    const qint32 count = Suite().Cout;
    DocumentUndo *stack = j.tab->undoStack();
    QVERIFY(stack->isClean());
    kWays[way].act(j);
    QAction *undo = j.form->undoAction();
    QAction *redo = j.form->redoAction();
    // A cell editor still open holds the change until the undo commits it;
    // the menu offers it all the same.
    QVERIFY(j.tab->hasPendingEdit() || (!stack->isClean() && Suite().Save));
    QVERIFY(undo->isEnabled());
    // The undo entry reads 撤销, a space, then the command's name.
    QVERIFY(undo->text().startsWith(QStringLiteral("撤销 ")));

    // The first press also commits an editor still open.
    undo->trigger();
    // At most ten further presses, stopping once the stack is clean or nothing is left to undo, so
    // a way made of several commands is undone fully and the loop stays bounded.
    for (int i = 0; i < 10 && undo->isEnabled() && !stack->isClean(); ++i)
        undo->trigger();
    // At the clean mark the unsaved flag must be off, the rows equal to the load and Cout
    // unchanged, so copy, add, import and delete restore the count too.
    QVERIFY(stack->isClean());
    QVERIFY(!Suite().Save);
    QCOMPARE(rowsOf(j.suits()), loaded);
    QCOMPARE(Suite().Cout, count);

    QVERIFY(redo->isEnabled());
    // Redo everything: the change comes back and is marked unsaved again.
    while (redo->isEnabled())
        redo->trigger();
    QVERIFY(Suite().Save);
    QVERIFY(rowsOf(j.suits()) != loaded);

    // Undo back to the clean mark; closing must then ask nothing.
    while (undo->isEnabled() && !stack->isClean())
        undo->trigger();
    j.messages.clear();
    QVERIFY(j.closeWindow());
    QVERIFY(!j.askedToSave());
}

// Keys into a suit cell, then Ctrl+Z in the grid: the suit is as loaded, and
// closing asks nothing and leaves the file as it was; Ctrl+Y does it again.
void TestSuitJourneys::typedCellUndoneWithKeys()
{
    Journey j(threeSuits());
    // before holds the file, loaded suit 1's first slot as read.
    const QByteArray before = j.tree.readFile(Session::kFile);
    const QString loaded = j.cell(1, SuitCol::FirstSlot);
    j.clickCell(j.tab->DBGridEh5, 1, SuitCol::FirstSlot);
    j.type("布衣");
    j.key(Qt::Key_Return);
    j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);  // leaving the row posts it
    QCOMPARE(j.cell(1, SuitCol::FirstSlot), QStringLiteral("布衣"));
    QVERIFY(Suite().Save);
    // After 撤销 the entry names the command 修改记录.
    QCOMPARE(j.form->undoAction()->text(), QStringLiteral("撤销 修改记录"));

    // Ctrl+Z in the grid undoes the posted record: the loaded value returns, the unsaved flag
    // clears, and redo offers 修改记录.
    j.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(j.cell(1, SuitCol::FirstSlot), loaded);
    QVERIFY(!Suite().Save);
    QCOMPARE(j.form->redoAction()->text(), QStringLiteral("重做 修改记录"));
    // Ctrl+Y applies the same record again.
    j.key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(j.cell(1, SuitCol::FirstSlot), QStringLiteral("布衣"));
    QVERIFY(Suite().Save);
    j.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // nothing left to redo
    // Ctrl+Z returns to the loaded value once more, so Ctrl+Shift+Z with nothing to redo left one
    // step to undo.
    j.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(j.cell(1, SuitCol::FirstSlot), loaded);

    j.messages.clear();
    // At the clean mark closing asks nothing and leaves the file byte for byte.
    QVERIFY(j.closeWindow());
    QVERIFY(!j.askedToSave());
    QCOMPARE(j.tree.readFile(Session::kFile), before);
}

// QTEST_MAIN supplies main, creating the application and running the private slots; the moc
// include supplies the meta-object Q_OBJECT needs.
QTEST_MAIN(TestSuitJourneys)
#include "test_suitjourneys.moc"
