// The suit tab driven through the real main window offscreen: loading, the
// side panel, categories, skills, copy, save and reload, the close question.
#include "suitsession.h"

#include "RzDBNavEx.h"
#include "dialogs.h"
#include "dropdownform.h"
#include "recordview.h"
#include "skillpicker.h"
#include "suitkeywordreplacedialog.h"
#include "suitskilladddialog.h"
#include "textfile.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace SuitTest;

namespace {

// Four suits; skills0 becomes suit 0's skill list. Suit 1's attribute list has fifteen values, the
// last 1, which the side panel shows as Flag1 checked, and 戒指 as its last section argument.
QStringList fourSuits(const QString &skills0 = {})
{
    return header(4) +
           section(0, "臂甲", items({"", "长剑", "", "", "", "金镯"}), attrs({11, 22}), skills0,
                   "") +
           section(1, "戒套", items({"", "", "", "", "", "", "", "", "玉戒"}),
                   attrs({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "", "戒指") +
           section(2, "刀", items({"", "短刀"}), attrs({3})) +
           section(3, "衣", items({"布衣", "", "", "", "", "", "银镯"}), attrs({4}));
}

// Suit numbers of the records the dataset shows, in order, which tells what a category filter
// keeps.
QStringList numbers(const Dataset &ds)
{
    QStringList v;
    for (int r = 0; r < ds.recordCount(); ++r)
        v << ds.textAt(r, SuitCol::Number);
    return v;
}

}  // namespace

// Each slot builds its own Session; closeQuestion and riskyFileSaidOnLoadAskedOnSave take their
// rows from the _data slot of the same name.
class TestSuitTab : public QObject {
    Q_OBJECT
private slots:
    void loadsTheDemoSuits();
    void sidePanelEditsTheShownSuit();
    void categoriesFilterTheGrid();
    void skillsAddRefuseAndJoin();
    void badSkillEntryShowsErrr();
    void skillPickerOnTheSkillColumn();
    void copyAndInsert();
    void saveAndReload();
    void customEntryReloads();
    void keywordReplaceDialog();
    void refusedSaveShowsABox();
    void closeQuestion_data();
    void closeQuestion();
    void fillFailureAtStartIsShown();
    void riskyFileSaidOnLoadAskedOnSave_data();
    void riskyFileSaidOnLoadAskedOnSave();
};

void TestSuitTab::loadsTheDemoSuits()
{
    Session s;
    // The default Session loads the sample tree with smallOptions' number of suits.
    QCOMPARE(s.suits().recordCount(), ServerTree::smallOptions().suits);
    QVERIFY(!s.tab->dictionary().isEmpty());
    // With no suit shown yet the skill add button is off, the name column is hidden from the grid,
    // and the Skills column is not visible.
    QVERIFY(!s.panel()->Button16->isEnabled());
    QVERIFY(s.tab->DBGridEh5->gridColumnHidden(SuitCol::Name));
    QVERIFY(!s.suits().column(SuitCol::Skills).visible);
    // Clicking row 2 moves the cursor there, sets the panel's flag, enables the add button and
    // shows the row's name.
    s.clickRow(2);
    QCOMPARE(s.suits().recNo(), 2);
    QVERIFY(s.panel()->flag());
    QVERIFY(s.panel()->Button16->isEnabled());
    QCOMPARE(s.panel()->GroupName->text(), s.cell(2, SuitCol::Name));
    QVERIFY(s.find<QLabel>("Label50")->text().endsWith(u','));
    // Label50 ends with a comma and holds 17 commas.
    QCOMPARE(s.find<QLabel>("Label50")->text().count(u','), 17);
    // Loading alone must not mark the tab unsaved.
    QVERIFY(!Suite().Save);
    // The demo file's last suit lacks CalcByPercent.
    QCOMPARE(s.cell(s.suits().recordCount() - 1, SuitCol::CalcByPercent), QStringLiteral("215"));
}

void TestSuitTab::sidePanelEditsTheShownSuit()
{
    Session s(fourSuits());
    s.clickRow(0);
    // Abi[0] and Abi1 are the same box: both show suit 0's first attribute 11, the second shows
    // 22.
    QCOMPARE(s.panel()->Abi[0]->value(), 11);
    QCOMPARE(s.find<QSpinBox>("Abi2")->value(), 22);
    QVERIFY(!Suite().Save);
    // Setting Abi1 writes the grid cell at once and marks the tab unsaved.
    s.find<QSpinBox>("Abi1")->setValue(77);
    QCOMPARE(s.cell(0, SuitCol::FirstAttr), QStringLiteral("77"));
    QVERIFY(Suite().Save);
    s.find<QLineEdit>("GroupName")->setText("新名");
    QCOMPARE(s.cell(0, SuitCol::Name), QStringLiteral("新名"));
    // RadioButton2 sets CalcByPercent to 1; ZBFColor writes ItemColor and updates the rgb property
    // of its label.
    s.panel()->RadioButton2->click();
    QCOMPARE(s.cell(0, SuitCol::CalcByPercent), QStringLiteral("1"));
    s.find<QSpinBox>("ZBFColor")->setValue(7);
    QCOMPARE(s.cell(0, SuitCol::ItemColor), QStringLiteral("7"));
    QCOMPARE(s.find<QLabel>("ZBFColorLabel")->property("rgb").toUInt(), 0xC0C0C0u);

    // Showing another suit sets every control but changes nothing.
    Suite().Save = false;
    // With the flag reset by hand, only the row change is measured: suit 1's values fill the
    // boxes, suit 0 keeps 77.
    s.clickRow(1);
    QVERIFY(!Suite().Save);
    QCOMPARE(s.panel()->Abi[0]->value(), 2);
    QVERIFY(s.find<QCheckBox>("Flag1")->isChecked());  // 麻痹
    QCOMPARE(s.cell(0, SuitCol::FirstAttr), QStringLiteral("77"));
    // Clicking Flag1 unchecks it and writes 0 into suit 1's fifteenth attribute.
    s.click("Flag1");
    QCOMPARE(s.cell(1, SuitCol::FirstAttr + 14), QStringLiteral("0"));

    // The navigator moves the panel along: an edit lands in the suit it shows.
    s.tab->RzDBNavigatorEx4->BtnClick(nbNext);
    QCOMPARE(s.suits().recNo(), 2);
    QCOMPARE(s.panel()->GroupName->text(), QStringLiteral("刀"));
    // Abi3 is the third attribute: after the navigator step it writes suit 2's value, and suit 1's
    // stays 0.
    s.find<QSpinBox>("Abi3")->setValue(5);
    QCOMPARE(s.cell(2, SuitCol::FirstAttr + 2), QStringLiteral("5"));
    QCOMPARE(s.cell(1, SuitCol::FirstAttr + 2), QStringLiteral("0"));

    // Hot spot: the record view shows exactly while the panel is open.
    s.click("RzSizePanel2HotSpot");
    // The hot spot toggles: the first click hides the record view, the second shows it again.
    QVERIFY(!s.find<RecordView>("DBVertGridEh2")->isVisible());
    s.click("RzSizePanel2HotSpot");
    QVERIFY(s.find<RecordView>("DBVertGridEh2")->isVisible());
}

void TestSuitTab::categoriesFilterTheGrid()
{
    Session s(fourSuits());
    // Categories combine: 手镯 with 武器 keeps the suits holding either, 0 (长剑, 金镯), 2 (短刀) and 3
    // (银镯); suit 1 holds only 玉戒.
    s.click("SZFL6");  // 手镯
    s.click("SZFL2");  // 武器
    QCOMPARE(numbers(s.suits()), (QStringList {"0", "2", "3"}));
    QVERIFY(s.find<QCheckBox>("SZFL6")->isChecked());
    // Unchecking both shows all four again.
    s.click("SZFL6");
    s.click("SZFL2");
    QCOMPARE(s.suits().recordCount(), 4);
    // 戒指 alone keeps only suit 1.
    s.click("SZFL7");  // 戒指
    QCOMPARE(numbers(s.suits()), (QStringList {"1"}));
    // Button19 clears every category, unchecking SZFL7, and all four return.
    s.click("Button19");
    QCOMPARE(s.suits().recordCount(), 4);
    QVERIFY(!s.find<QCheckBox>("SZFL7")->isChecked());
    // 武器 alone keeps 0 and 2, the suits with a weapon slot filled.
    s.click("SZFL2");
    QCOMPARE(numbers(s.suits()), (QStringList {"0", "2"}));

    // CheckBox34 hides grid column FirstSlot + 16, and the record view then holds more than 60
    // rows.
    s.click("CheckBox34");
    QVERIFY(s.tab->DBGridEh5->gridColumnHidden(SuitCol::FirstSlot + 16));
    QVERIFY(s.find<RecordView>("DBVertGridEh2")->recordModel()->rowCount() > 60);
    // CheckBox36 hides the side panel.
    s.click("CheckBox36");
    QVERIFY(!s.panel()->isVisible());
}

void TestSuitTab::skillsAddRefuseAndJoin()
{
    QStringList ids;
    {
        // The probe Session ends with its block, before the Session under test opens.
        Session probe;  // the skill IDs of the sample tree
        ids = probe.tab->dictionary().values();
    }
    QVERIFY(ids.size() >= 31);
    QStringList thirty;
    // Thirty entries ids[i],1,2,3 fill suit 0 to the limit.
    for (int i = 0; i < 30; ++i)
        thirty << ids[i] + ",1,2,3";

    Session s(fourSuits(thirty.join(u'|')));
    s.clickRow(0);
    QCOMPARE(s.skills().recordCount(), 30);
    SuitSkillAddDialog *f = s.tab->skillAddDialog();
    // With 30 skills the add is refused, even with a name typed into Edit1.
    s.click("Button16");
    QTRY_VERIFY(f->isVisible());
    f->Edit1->setText("x");
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("一个套装最多可添加30个技能！"));
    f->reject();

    s.clickRow(1);
    QCOMPARE(s.skills().recordCount(), 0);
    // Suit 1 has no skills; Button16Click opens the same dialog, and an empty name is refused.
    s.tab->Button16Click();
    QTRY_VERIFY(f->isVisible());
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("技能名称不能为空！"));
    Dataset &q = s.dm->SuitesSkillQuery1;
    // With the query on row 0, the cell click copies that skill's name into Edit1.
    q.moveTo(0);
    f->DBGridEh1CellClick();
    QCOMPARE(f->Edit1->text(), q.text(q.columnIndex("SkillName")));
    // SpinEdit1 set to 4 gives the first value; the other two stay 0, so suit 1's Skills cell
    // reads ID,4,0,0.
    f->SpinEdit1->setValue(4);
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    QCOMPARE(s.skills().recordCount(), 1);
    const QString first = q.text(q.columnIndex("SkillID"));
    QCOMPARE(s.cell(1, SuitCol::Skills), first + ",4,0,0");
    // The same skill again, even with another value, is refused and the count stays 1.
    f->SpinEdit2->setValue(9);
    QTest::mouseClick(f->Button1, Qt::LeftButton);  // the same skill again
    QCOMPARE(s.messages.texts().last(), QStringLiteral("该技能已添加，请不要重复添加！"));
    QCOMPARE(s.skills().recordCount(), 1);
    f->reject();
    // f->reject() only closes the dialog; the skill added before stays.
    QVERIFY(Suite().Save);  // the added skill is an unsaved change of the suit

    // The skill grid shows names for IDs; its menu deletes only with rows.
    QCOMPARE(s.panel()->DBGridEh6->view()->model()->index(0, 0).data().toString(), first);
    // The model holds the ID itself; the column's delegate is what draws the name.
    QVERIFY(s.panel()->DBGridEh6->view()->itemDelegateForColumn(0));
    QCOMPARE(s.tab->skillPopup(), s.tab->PopupMenu4);
    // PopupMenu4Popup enables MenuItem8 only while the grid has rows; after it deletes the one
    // skill, the Skills cell is empty and the item is off.
    s.tab->PopupMenu4Popup();
    QVERIFY(s.tab->MenuItem8->isEnabled());
    s.tab->MenuItem8Click();
    QCOMPARE(s.cell(1, SuitCol::Skills), QString());
    s.tab->PopupMenu4Popup();
    QVERIFY(!s.tab->MenuItem8->isEnabled());

    s.clickRow(0);
    // q2Click empties suit 0's thirty skills at once, in the grid and in the Skills cell.
    s.tab->q2Click();
    QCOMPARE(s.skills().recordCount(), 0);
    QCOMPARE(s.cell(0, SuitCol::Skills), QString());
}

void TestSuitTab::badSkillEntryShowsErrr()
{
    // abc stands where a skill ID is expected; showing suit 0 reports ERRR, and the panel still
    // takes the suit.
    Session s(fourSuits("abc,1,2,3"));
    s.clickRow(0);
    QVERIFY(s.messages.texts().contains(QStringLiteral("ERRR")));
    QVERIFY(s.panel()->flag());
}

void TestSuitTab::skillPickerOnTheSkillColumn()
{
    QStringList ids;
    {
        Session probe;
        ids = probe.tab->dictionary().values();
    }
    // Suit 0 gets one skill, ids[0],1,2,3; suit 1 gets none.
    Session s(fourSuits(ids[0] + ",1,2,3"));
    DataGrid *grid = s.panel()->DBGridEh6;
    DropDownColumn *picker = DropDownColumn::bindingOf(grid, QStringLiteral("技能名称"));
    QVERIFY(picker);
    QCOMPARE(picker->editorClass(), QStringLiteral("TDropDownForm200"));
    // The edit button appears only when the shown suit has a skill row.
    s.clickRow(1);  // no skills: no edit button
    QVERIFY(!grid->hasEditButton(SkillCol::Skill));
    s.clickRow(0);
    QVERIFY(grid->hasEditButton(SkillCol::Skill));
    // The column shows skill names and still draws its "..." button.
    QWidget *viewport = grid->editButtonViewport(SkillCol::Skill);
    const QRect button = grid->editButtonRect(0, SkillCol::Skill);
    QVERIFY(viewport && button.isValid());
    // The button is drawn: grabbing the same rectangle with it turned off must give other pixels;
    // it is turned back on after.
    const QImage drawn = viewport->grab(button).toImage();
    grid->setEditButton(QStringLiteral("技能名称"), false);
    QVERIFY2(viewport->grab(button).toImage() != drawn, "no button drawn in the skill column");
    grid->setEditButton(QStringLiteral("技能名称"), true);

    // A double-click in the picker puts the chosen SkillID into the row.
    picker->dropDown(0, SkillCol::Skill);
    auto *form = qobject_cast<SkillPicker *>(picker->openForm());
    QVERIFY(form);
    Dataset &q = s.dm->SuitesSkillQuery1;
    q.moveTo(1);
    const QString chosen = q.text(q.columnIndex("SkillID"));
    form->DBGridEh1DblClick();
    QTRY_COMPARE(s.skills().textAt(0, SkillCol::Skill), chosen);
    // Leaving the skill grid writes the row back into suit 0's Skills cell, with its values 1,2,3
    // kept.
    s.tab->DBGridEh6Exit();
    QCOMPARE(s.cell(0, SuitCol::Skills), chosen + ",1,2,3");
}

void TestSuitTab::copyAndInsert()
{
    Session s(fourSuits());
    s.clickRow(0);
    // F1 on the grid view copies suit 0 to the end as number 4 while the cursor stays on row 0;
    // the copy gets the hint 套装已激活. and suit 0's items.
    QTest::keyClick(s.tab->DBGridEh5->view(), Qt::Key_F1);
    QCOMPARE(s.suits().recordCount(), 5);
    QCOMPARE(s.suits().recNo(), 0);
    QCOMPARE(s.cell(4, SuitCol::Number), QStringLiteral("4"));
    QCOMPARE(s.cell(4, SuitCol::Hint), QStringLiteral("套装已激活."));
    QCOMPARE(s.cell(4, SuitCol::FirstSlot + 1), QStringLiteral("长剑"));
    QVERIFY(Suite().Save);  // the copy is an unsaved change
    // MenuItem1 copies again, as number 5.
    s.tab->MenuItem1->trigger();
    QCOMPARE(s.cell(5, SuitCol::Number), QStringLiteral("5"));

    // Button14 appends a new suit named 待编辑 as number 6, and Cout follows the record count, 7.
    s.click("Button14");
    QCOMPARE(s.suits().recordCount(), 7);
    QCOMPARE(s.cell(6, SuitCol::Name), QStringLiteral("待编辑"));
    QCOMPARE(s.cell(6, SuitCol::Number), QStringLiteral("6"));
    QVERIFY(Suite().Save);
    QCOMPARE(Suite().Cout, 7);

    // Yes is queued for the delete question; deleting row 6 brings both the record count and Cout
    // to 6.
    s.messages.setNextAnswer(Messages::Yes);
    s.suits().moveTo(6);
    s.tab->RzDBNavigatorEx4->BtnClick(nbDelete);
    QCOMPARE(s.suits().recordCount(), 6);
    QCOMPARE(Suite().Cout, 6);
}

void TestSuitTab::saveAndReload()
{
    Session s(fourSuits());
    // Three changes before one save: suit 3's fifth attribute, suit 1's hint, and a copy of suit
    // 1.
    s.clickRow(3);
    s.find<QSpinBox>("Abi5")->setValue(123);
    s.clickRow(1);
    s.find<QLineEdit>("GroupHint")->setText("改过的注释");
    s.tab->MenuItem1Click();  // a copy of suit 1: a duplicate on save
    s.click("SuitesSave");
    QCOMPARE(s.messages.texts().last(), QStringLiteral("保存完成！"));
    QVERIFY(!Suite().Save);
    // The copy is left out: the cursor ends on the last suit written.
    QCOMPARE(s.suits().recNo(), 3);
    // Exactly one shell call, opening the Error_ report in the editor; a backup file also lands in
    // SuitBack.
    QCOMPARE(s.shell.calls.size(), 1);
    QCOMPARE(s.shell.calls[0].verb, QStringLiteral("editor"));
    QVERIFY(s.shell.calls[0].path.contains("Error_2024年03月05日06时07分08秒.txt"));
    QVERIFY(QFileInfo::exists(
        s.tree.path("Mir200/Envir/SuitBack/套装备份_2024年03月05日06时07分08秒.txt")));

    // Button12 reloads from disk: four suits with both edits, the panel flag cleared and the add
    // button off again.
    s.click("Button12");
    QCOMPARE(s.suits().recordCount(), 4);
    QCOMPARE(s.cell(3, SuitCol::FirstAttr + 4), QStringLiteral("123"));
    QCOMPARE(s.cell(1, SuitCol::Hint), QStringLiteral("改过的注释"));
    QVERIFY(!s.panel()->flag());
    QVERIFY(!s.panel()->Button16->isEnabled());

    // Button17 hands Setup().SuitePath to the shell.
    s.click("Button17");
    QCOMPARE(s.shell.calls.last().path, Setup().SuitePath);

    // The export writes the file as last saved.
    FileDialogs::setNextFileName(s.tree.path("export"));
    s.click("Button27");
    // The chosen name gains .txt, and its bytes equal the suit file's.
    QCOMPARE(s.tree.readFile("export.txt"), s.tree.readFile(Session::kFile));

    // The import appends the other file's suits from Cout on.
    s.tree.writeFile("more.ini",
                     fileBytes(QStringList {"[x]", "SuiteName=外来", "UseItems=外衣,", ""}));
    FileDialogs::setNextFileName(s.tree.path("more.ini"));
    s.click("Button13");
    QCOMPARE(s.messages.texts().last(), QStringLiteral("导入完成！"));
    // One imported suit: five records, the new one numbered 4.
    QCOMPARE(s.suits().recordCount(), 5);
    QCOMPARE(s.cell(4, SuitCol::Number), QStringLiteral("4"));
}

void TestSuitTab::customEntryReloads()
{
    Session s(fourSuits());
    ServerTree other = ServerTree::empty();
    other.writeFile(Session::kFile,
                    fileBytes(header(1) + section(0, "别处", items({"甲"}), attrs({1}))));
    other.writeFile("list.txt",
                    fileBytes(header(2) + section(0, "文件一", items({"甲"}), attrs({1})) +
                              section(1, "文件二", items({"乙"}), attrs({1}))));
    auto *entry = s.find<QLineEdit>("JvFilenameEdit1");
    // A folder in the entry loads that tree's suit file, here the single suit 别处; a file path
    // loads that file.
    entry->setText(other.root());
    QCOMPARE(s.suits().recordCount(), 1);
    QCOMPARE(s.cell(0, SuitCol::Name), QStringLiteral("别处"));
    entry->setText(other.path("list.txt"));
    QCOMPARE(s.suits().recordCount(), 2);
    // A text that names nothing says so in the status bar and keeps the table;
    // the box and the empty table wait until the entry is finished.
    const int boxes = s.messages.shown.size();
    const QString notFound = other.path("nothing") + QStringLiteral("  套装文件不存在！加载失败！");
    entry->setText(other.path("nothing"));
    // No new box while the text merely names nothing.
    QCOMPARE(s.messages.shown.size(), boxes);
    QCOMPARE(s.status(), notFound);
    QCOMPARE(s.suits().recordCount(), 2);
    // Return finishes the entry: the box appears and the table empties.
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(s.messages.texts().last(), notFound);
    QCOMPARE(s.suits().recordCount(), 0);
    // Button15 clears the entry and this tree's four suits come back.
    s.click("Button15");
    QVERIFY(entry->text().isEmpty());
    QCOMPARE(s.suits().recordCount(), 4);
}

void TestSuitTab::keywordReplaceDialog()
{
    Session s(fourSuits());
    SuitKeywordReplaceDialog *f = s.tab->suitKeywordReplaceDialog();
    s.tab->MenuItem5Click();
    QTRY_VERIFY(f->isVisible());
    // Empty lines are skipped on both sides: two keywords against one replacement are refused,
    // then 镯→环 and 剑→刃 turn 金镯 into 金环 and 长剑 into 长刃.
    f->Memo1->setPlainText("镯\n\n剑");
    f->Memo2->setPlainText("环");
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("替换的数据数量不相等！"));
    f->Memo2->setPlainText("环\n\n刃\n");
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("替换完成！"));
    QCOMPARE(s.cell(0, SuitCol::FirstSlot + 5), QStringLiteral("金环"));
    QCOMPARE(s.cell(0, SuitCol::FirstSlot + 1), QStringLiteral("长刃"));
    f->close();
}

void TestSuitTab::refusedSaveShowsABox()
{
    Session s(fourSuits());
    const QByteArray before = s.tree.readFile(Session::kFile);
    s.clickRow(1);
    // GBK has no code for the emoji: the save shows an information box naming the suit and the
    // field 套装名称, writes nothing and leaves the tab unsaved.
    s.find<QLineEdit>("GroupName")->setText(QStringLiteral("戒套😀"));  // no GBK for it
    s.click("SuitesSave");
    QVERIFY2(!s.messages.shown.isEmpty(), "no box");
    const ScriptedMessages::Shown box = s.messages.shown.last();
    QCOMPARE(box.kind, QStringLiteral("information"));
    QVERIFY2(box.text.contains(QStringLiteral("戒套")) &&
                 box.text.contains(QStringLiteral("套装名称")),
             qPrintable(box.text));
    QVERIFY(!s.messages.texts().contains(QStringLiteral("保存完成！")));
    QCOMPARE(s.tree.readFile(Session::kFile), before);
    QVERIFY(Suite().Save);
}

void TestSuitTab::closeQuestion_data()
{
    QTest::addColumn<int>("answer");
    // Only No and Yes; Cancel is covered in the journeys test.
    QTest::newRow("No closes without saving") << int(Messages::No);
    QTest::newRow("Yes saves, then closes") << int(Messages::Yes);
}

void TestSuitTab::closeQuestion()
{
    QFETCH(int, answer);
    Session s(fourSuits());
    const QByteArray before = s.tree.readFile(Session::kFile);
    s.clickRow(0);
    // Suit 0's first attribute becomes 99, so the close must ask, with the title 提示 and the fixed
    // text.
    s.find<QSpinBox>("Abi1")->setValue(99);
    s.messages.setNextAnswer(Messages::Button(answer));
    QVERIFY(s.form->close());
    QCOMPARE(s.messages.shown.first().title, QStringLiteral("提示"));
    QCOMPARE(s.messages.shown.first().text, QStringLiteral("套装已修改，尚未保存，是否开始保存"));
    const SuitIni after = SuitIni::readFile(s.tree.path(Session::kFile));
    // No leaves the file byte for byte; Yes writes 99 first into suit 0's Attribute before
    // closing.
    if (answer == Messages::No)
        QCOMPARE(s.tree.readFile(Session::kFile), before);
    else
        QCOMPARE(after.readString("0", "Attribute").section(u',', 0, 0), QStringLiteral("99"));
}

void TestSuitTab::fillFailureAtStartIsShown()
{
    QStringList lines = fourSuits();
    // ItemColor 10 replaced by 999 makes filling suit 0 fail at start: a box, a status naming [0]
    // and ItemColor, and an empty table.
    lines.replace(lines.indexOf("ItemColor=10"), "ItemColor=999");
    Session s(lines);
    QVERIFY(s.messages.texts().contains(QStringLiteral("读取套装数据失败！")));
    QVERIFY(s.status().contains("[0]") && s.status().contains("ItemColor"));
    QCOMPARE(s.suits().recordCount(), 0);
    // The save warns before dropping the suits it could not read.
    Suite().Save = true;
    // The save asks a question first, and No keeps the file exactly as written.
    s.messages.setNextAnswer(Messages::No);
    s.click("SuitesSave");
    QVERIFY(s.messages.shown.last().kind == u"question");
    QCOMPARE(s.tree.readFile(Session::kFile), fileBytes(lines));
}

void TestSuitTab::riskyFileSaidOnLoadAskedOnSave_data()
{
    QTest::addColumn<QStringList>("lines");  // the file loaded
    QTest::addColumn<bool>("custom");  // named in "自定义文件：" (else the server root's file)
    QTest::addColumn<QString>("said");  // part of what the load says
    QTest::addColumn<int>("answer");  // to the question of the save
    // Lines with no sections at all, loaded through the custom entry.
    const QStringList monGen {"3 100 200 鸡 10 20 1", "3 150 250 鹿 5 20 1"};
    const QStringList twoSuits =
        section(0, "一", items({"甲"}), attrs({1})) + section(1, "二", items({"乙"}), attrs({2}));
    QTest::newRow("not a suit list, No") << monGen << true << "不是套装文件" << int(Messages::No);
    QTest::newRow("not a suit list, Yes") << monGen << true << "不是套装文件" << int(Messages::Yes);
    // A comment after Count: the load names the text 2 ;two.
    QTest::newRow("Count with a comment, No")
        << QStringList {"[SuiteItems]", "Count=2 ;two", ""} + twoSuits << false << "2 ;two"
        << int(Messages::No);
    // Suit sections without the SuiteItems header.
    QTest::newRow("no SuiteItems section, Yes")
        << twoSuits << false << "[SuiteItems]" << int(Messages::Yes);
}

// A file the load could not read whole (or that holds no suits at all) is
// named at once, and a save over it waits for the operator's word; Yes saves
// after a backup of the file replaced.
void TestSuitTab::riskyFileSaidOnLoadAskedOnSave()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, custom);
    QFETCH(QString, said);
    QFETCH(int, answer);
    std::unique_ptr<Session> session;
    QString file = Session::kFile;
    // With custom, fourSuits loads first and the lines then arrive through the custom entry;
    // otherwise they are the Session's own suit file.
    if (custom) {
        session = std::make_unique<Session>(fourSuits());
        file = QStringLiteral("MonGen.txt");
        session->tree.writeFile(file, fileBytes(lines));
        session->find<QLineEdit>("JvFilenameEdit1")->setText(session->tree.path(file));
    } else {
        session = std::make_unique<Session>(lines);
    }
    Session &s = *session;
    // The load's messages name the problem, and the table is left empty.
    QVERIFY2(s.messages.texts().join("\n").contains(said),
             qPrintable(s.messages.texts().join("\n")));
    QCOMPARE(s.suits().recordCount(), 0);
    const QByteArray before = s.tree.readFile(file);
    // Button14 adds a suit so there is something to save; the first box of the save is a question.
    s.click("Button14");
    s.messages.clear();
    s.messages.setNextAnswer(Messages::Button(answer));
    s.click("SuitesSave");
    QVERIFY(!s.messages.shown.isEmpty());
    QCOMPARE(s.messages.shown.first().kind, QStringLiteral("question"));
    // No leaves the file and the unsaved mark.
    if (answer == Messages::No) {
        QCOMPARE(s.tree.readFile(file), before);
        QVERIFY(Suite().Save);
        return;
    }
    // Yes writes a file with Count 0, since the new suit holds no items, with CRLF line ends.
    QVERIFY(s.tree.readFile(file).startsWith("[SuiteItems]\r\nCount=0\r\n"));
    // The backup keeps the replaced file: a custom file's name is appended after '_', otherwise
    // the name ends in .txt.
    const QString backup = "Mir200/Envir/SuitBack/套装备份_2024年03月05日06时07分08秒" +
                           QString(custom ? "_" + file : ".txt");
    QCOMPARE(s.tree.readFile(backup), before);
}

// QTEST_MAIN supplies main and runs every private slot of TestSuitTab.
QTEST_MAIN(TestSuitTab)
#include "test_suittab.moc"
