// The field pickers in the real main window, offscreen: the column layout after
// each open of the database, the trigger editor on the item grid, the humanoid
// opener on the monster grid and the skill picker on a grid of its own.
#include "../app/appsession.h"
#include "datagrid.h"
#include "datasetmodel.h"
#include "dialogs.h"
#include "dropdownform.h"
#include "humanoid.h"
#include "messages.h"
#include "pickerstree.h"
#include "shell.h"
#include "skillpicker.h"
#include "triggereditor.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>

namespace {
// Row 0 of the item table has Reserved 1 and AniCount 7, so by the formula in the editor's help
// text its trigger is 1 * 256 + 7 = 263. That section has braces and a body, and the 268 section
// ends the file. writeScript joins these lines with CR LF.
const QStringList kScript = {
    QStringLiteral("[@Login]"),          QStringLiteral("#ACT"), QString(),
    QStringLiteral("[@StdModeFunc263]"), QStringLiteral("{"),    QStringLiteral("#ACT"),
    QStringLiteral("GIVE 金创药 1"),     QStringLiteral("}"),    QString(),
    QStringLiteral("[@StdModeFunc268]"), QStringLiteral("#ACT"),
};

int columnOf(DataGrid *g, const char *name)
{
    return g->dataset()->columnIndex(QString::fromLatin1(name));
}

// Presses F4 on a cell of a bound column and waits for the editor to show or to close at once.
TCustomDropDownFormEh *dropDown(DataGrid *g, int row, const char *field)
{
    // If the field has no binding, this returns null before any key is pressed.
    DropDownColumn *binding = DropDownColumn::bindingOf(g, QString::fromLatin1(field));
    if (!binding)
        return nullptr;
    // The spies are made before F4 is pressed, so a signal emitted during the key press is still
    // counted.
    QSignalSpy shown(binding, &DropDownColumn::formShown);
    QSignalSpy done(binding, &DropDownColumn::formClosed);
    g->setCurrentCell(row, columnOf(g, field));
    QTest::keyClick(g->view(), Qt::Key_F4);
    // The wait ends on either signal, so an editor that closes at once also returns. In that case
    // openForm() is null, which the tests check with QVERIFY(!dropDown(...)).
    if (!QTest::qWaitFor([&] { return shown.count() + done.count() > 0; }, 5000))
        return nullptr;
    return binding->openForm();
}

template <typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

void click(QWidget *form, const char *button)
{
    // No position is given, so the click lands at the centre of the button.
    QTest::mouseClick(child<QPushButton>(form, button), Qt::LeftButton);
}
}  // namespace

class TestPickers : public QObject {
    Q_OBJECT
private slots:
    // Messages and shell calls are recorded instead of being shown or run. They are made new for
    // each test, so counts such as shown.size() start at zero.
    void init()
    {
        m_messages = std::make_unique<ScopedScriptedMessages>();
        m_shell = std::make_unique<ScopedRecordingShell>();
    }
    void cleanup()
    {
        m_shell.reset();
        m_messages.reset();
    }

    void columnLayoutAfterEveryOpen();
    void triggerEditorOpensUnderItsCell();
    void triggerEditorNumberChange_data();
    void triggerEditorNumberChange();
    void rowBeingEditedIsNotPosted();
    void cancelAndUnchangedWriteNothing();
    void itemsWithoutTriggerDoNotOpen();
    void missingScript();
    void humanoidOpener_data();
    void humanoidOpener();
    void skillPickerReturnsSkillId();
    void noServerRootTouchesNoDisk();

private:
    std::unique_ptr<ScopedScriptedMessages> m_messages;
    std::unique_ptr<ScopedRecordingShell> m_shell;
};

void TestPickers::columnLayoutAfterEveryOpen()
{
    PickersTree t;
    // This copy of the database is opened later from the menu, to check the layout after a second
    // open.
    const QString other = t.tree.path(QStringLiteral("copy.db"));
    QVERIFY(QFile::copy(t.tree.database(), other));
    Session s;
    DataGrid *items = s.tab(0)->grid();
    DataGrid *monsters = s.tab(1)->grid();
    DataGrid *skills = s.tab(2)->grid();

    auto check = [&] {
        QCOMPARE(items->columnWidth(columnOf(items, "Name")), 140);
        QCOMPARE(items->columnWidth(columnOf(items, "StdMode")), 70);
        QCOMPARE(items->columnWidth(columnOf(items, "AniCount")), 70);
        QCOMPARE(monsters->columnWidth(columnOf(monsters, "Name")), 140);
        QCOMPARE(monsters->columnWidth(columnOf(monsters, "Race")), 70);
        QCOMPARE(skills->columnWidth(columnOf(skills, "SkillName")), 140);
        QCOMPARE(skills->columnWidth(columnOf(skills, "SkillID")), 70);
        QVERIFY(items->hasEditButton(columnOf(items, "AniCount")));
        QVERIFY(!items->hasEditButton(columnOf(items, "StdMode")));
        // Index 4 is the Race column of the monster grid; humanoidOpener reads the same index as
        // Race.
        QVERIFY(monsters->hasEditButton(4));
        for (int c = 0; c < skills->dataset()->columnCount(); ++c)
            QVERIFY(!skills->hasEditButton(c));
        // The binding is found by the lowercase name, while assignBack reports "Anicount", so the
        // lookup does not depend on the case of the field name.
        DropDownColumn *trigger = DropDownColumn::bindingOf(items, QStringLiteral("anicount"));
        QVERIFY(trigger);
        QCOMPARE(trigger->editorClass(), QStringLiteral("TDropDownForm3"));
        QCOMPARE(trigger->assignBack(), QStringLiteral("Anicount"));
        DropDownColumn *race = DropDownColumn::bindingOf(monsters, QStringLiteral("Race"));
        QVERIFY(race);
        QCOMPARE(race->editorClass(), QStringLiteral("TDropDownForm100"));
        QCOMPARE(race->assignBack(), QStringLiteral("Race"));
        QVERIFY(!items->editButtonRect(0, columnOf(items, "AniCount")).isEmpty());
    };
    // Each table's first three columns are visible exactly when the matching class flag in Setup
    // is off.
    auto classColumns = [&] {
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(s.dm->UniStdItems.column(c).visible, !Setup().ItemClass);
            QCOMPARE(s.dm->UniMonster.column(c).visible, !Setup().MonClass);
            QCOMPARE(s.dm->UniMagic.column(c).visible, !Setup().SkillClass);
        }
    };
    check();
    classColumns();

    // The item class box toggled, then the database opened from the menu: the
    // view's columns are new, and the layout lays them out again.
    const bool hidden = Setup().ItemClass;
    // Clicking the check box flips Setup().ItemClass at once, before the database is opened again.
    QTest::mouseClick(s.find<QCheckBox>(QStringLiteral("ItemClass")), Qt::LeftButton);
    QCOMPARE(Setup().ItemClass, !hidden);
    // The next file dialog returns the copy, so N2Click opens copy.db, as the file name check that
    // follows confirms.
    FileDialogs::setNextFileName(other);
    s.form->N2Click();
    QCOMPARE(QFileInfo(s.dm->UniConnection1.fileName()).fileName(), QStringLiteral("copy.db"));
    check();
    classColumns();
}

void TestPickers::triggerEditorOpensUnderItsCell()
{
    PickersTree t;
    t.writeScript(kScript);
    Session s;
    // The window has a fixed size and position, so the cell's global rectangle and the editor's
    // position below can be compared.
    s.form->resize(780, 560);
    s.form->move(0, 0);
    DataGrid *g = s.tab(0)->grid();
    const int ani = columnOf(g, "AniCount");

    // The edit button opens it as well as the keyboard.
    DropDownColumn *binding = DropDownColumn::bindingOf(g, QStringLiteral("AniCount"));
    QSignalSpy shown(binding, &DropDownColumn::formShown);
    const QRect button = g->editButtonRect(0, ani);
    // The click goes to the viewport that owns the edit button, at the centre of the button's
    // rectangle in that viewport.
    QTest::mouseClick(g->editButtonViewport(ani), Qt::LeftButton, {}, button.center());
    QTRY_COMPARE(shown.count(), 1);
    auto *form = qobject_cast<TriggerEditor *>(binding->openForm());
    QVERIFY(form);
    QVERIFY(form->isVisible());
    // Opening the editor leaves the dataset on row 0.
    QCOMPARE(s.dm->UniStdItems.recNo(), 0);

    const QRect cell = g->cellGlobalRect(0, ani);
    // QRect::bottom() is top + height - 1, so bottom() + 1 is the first pixel row below the cell.
    // The editor's top edge sits there, and its left edge may lie further left than the cell's.
    QCOMPARE(form->y(), cell.bottom() + 1);
    QVERIFY(form->x() <= cell.left());
    QCOMPARE(form->windowTitle(), QStringLiteral("触发号"));
    QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(form->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(form->windowModality(), Qt::WindowModal);
    QCOMPARE(form->paramCount(), 1);

    QCOMPARE(form->GroupBox1->title(), QStringLiteral("当前选择的物品：回城石"));
    // The spin box shows AniCount 7, and the memo shows section 263 without its braces or the
    // blank line after them.
    QCOMPARE(form->RzSpinEdit1->value(), 7);
    QCOMPARE(form->memoLines(), (QStringList {"[@StdModeFunc263]", "#ACT", "GIVE 金创药 1"}));
    // Save stays disabled until 修改 has checked and prepared a change.
    QVERIFY(!form->Button1->isEnabled());
    QCOMPARE(form->Label2->text(), QStringLiteral("错误提示："));
    QCOMPARE(form->Label1->text(), QStringLiteral("触发号:"));
    QCOMPARE(form->GroupBox2->title(), QStringLiteral("说明"));
    QCOMPARE(
        form->Label3->text(),
        QStringLiteral("1. Reserved>0时，将自动计算StdModeFuncXX触发号，公式: XX = Reserved * 256 "
                       "+ AniCount\r\n"
                       "2. Reserved=255时，物品双击不消失，适合做永久传送石类物品\r\n\r\n注意: "
                       "AniCount段为0~255"));
    // Captions and names are paired by index.
    const QStringList captions {"修改", "保存", "取消", "打开QF文本"};
    const char *names[] = {"Button3", "Button1", "Button2", "Button4"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(child<QPushButton>(form, names[i])->text(), captions[i]);

    // Button4 hands the script file to the recording shell with the verb "editor".
    // canonicalFilePath is used so the separator style and the form of the path do not affect the
    // comparison.
    click(form, "Button4");
    QCOMPARE(m_shell->calls.size(), 1);
    QCOMPARE(m_shell->calls.first().verb, QStringLiteral("editor"));
    QCOMPARE(QFileInfo(m_shell->calls.first().path).canonicalFilePath(),
             QFileInfo(t.tree.path(PickersTree::scriptPath())).canonicalFilePath());
    click(form, "Button2");
    // After cancel, the binding no longer holds a form.
    QTRY_VERIFY(!binding->openForm());
}

void TestPickers::triggerEditorNumberChange_data()
{
    QTest::addColumn<bool>("has265");
    QTest::newRow("265 exists: conflict") << true;
    QTest::newRow("265 free: saved") << false;
}

void TestPickers::triggerEditorNumberChange()
{
    QFETCH(bool, has265);
    PickersTree t;
    QStringList script = kScript;
    // Adding a 265 section makes the number chosen below (256 + 9) collide with an existing
    // section.
    if (has265)
        script << "[@StdModeFunc265]"
               << "#ACT";
    t.writeScript(script);
    const QByteArray before = t.script();
    Session s;
    DataGrid *g = s.tab(0)->grid();
    QSignalSpy closed(DropDownColumn::bindingOf(g, QStringLiteral("AniCount")),
                      &DropDownColumn::formClosed);
    auto *form = qobject_cast<TriggerEditor *>(dropDown(g, 0, "AniCount"));
    QVERIFY(form);
    // Setting the spin box to 9 gives Reserved 1 * 256 + 9 = 265, and the memo's header follows at
    // once.
    form->RzSpinEdit1->setValue(9);
    QCOMPARE(form->memoLines().first(), QStringLiteral("[@StdModeFunc265]"));
    form->Memo1->appendPlainText(QStringLiteral("SENDMSG 6 \"传送\""));
    click(form, "Button3");
    if (has265) {
        QCOMPARE(form->Label2->text(), QStringLiteral("提示：该[@StdModeFunc265]段已存在!"));
        QVERIFY(!form->Button1->isEnabled());
        // On a conflict the file stays byte for byte the same, and cancelling leaves AniCount at 7
        // in the table.
        QCOMPARE(t.script(), before);
        click(form, "Button2");
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(t.value("select AniCount from item where ClassID = 0").toInt(), 7);
        return;
    }
    QVERIFY2(form->Button1->isEnabled(), qPrintable(form->Label2->text()));
    click(form, "Button1");
    QTRY_COMPARE(closed.count(), 1);
    // The formClosed argument carries the dialog result.
    QCOMPARE(closed.first().first().toInt(), int(QDialog::Accepted));
    // Section 263 is renamed in place, and the added line goes inside the braces before "}". The
    // final empty string makes join end the file with CR LF.
    QCOMPARE(t.script(),
             TextFile::encodeCodePage(QStringList {"[@Login]", "#ACT", "", "[@StdModeFunc265]", "{",
                                                   "#ACT", "GIVE 金创药 1", "SENDMSG 6 \"传送\"",
                                                   "}", "", "[@StdModeFunc268]", "#ACT", ""}
                                          .join(QStringLiteral("\r\n"))));
    // The number goes into AniCount and is posted at once; Reserved stays.
    QCOMPARE(s.dm->UniStdItems.state(), Dataset::State::Browse);
    QCOMPARE(t.value("select AniCount from item where ClassID = 0").toInt(), 9);
    // Only AniCount changes; Reserved stays 1 in the stored row.
    QCOMPARE(t.value("select Reserved from item where ClassID = 0").toInt(), 1);
}

void TestPickers::rowBeingEditedIsNotPosted()
{
    PickersTree t;
    t.writeScript(kScript);
    Session s;
    DataGrid *g = s.tab(0)->grid();
    Dataset &items = s.dm->UniStdItems;
    // Changing Price puts row 0 into the Edit state before the editor opens.
    items.setValue(QStringLiteral("Price"), 999);
    QCOMPARE(items.state(), Dataset::State::Edit);
    auto *form = qobject_cast<TriggerEditor *>(dropDown(g, 0, "AniCount"));
    QVERIFY(form);
    form->RzSpinEdit1->setValue(8);
    click(form, "Button3");
    QVERIFY(form->Button1->isEnabled());
    // A change after "修改" takes the prepared script back.
    form->Memo1->appendPlainText(QStringLiteral("#ELSEACT"));
    QVERIFY(!form->Button1->isEnabled());
    // 修改 is pressed again after the memo change, so save is enabled again and the save that
    // follows goes through.
    click(form, "Button3");
    click(form, "Button1");
    QTRY_VERIFY(!DropDownColumn::bindingOf(g, QStringLiteral("AniCount"))->openForm());
    // AniCount 8 gives 256 + 8 = 264, and the body with the added #ELSEACT line is written under
    // that number.
    QVERIFY(t.script().contains("[@StdModeFunc264]\r\n{\r\n#ACT\r\nGIVE"));
    QVERIFY(t.script().contains("#ELSEACT\r\n}\r\n\r\n[@StdModeFunc268]"));
    // The editor writes AniCount into the row that is already being edited and leaves the row in
    // Edit, so the database still holds 7.
    QCOMPARE(items.state(), Dataset::State::Edit);
    QCOMPARE(items.value(QStringLiteral("AniCount")).toInt(), 8);
    QCOMPARE(t.value("select AniCount from item where ClassID = 0").toInt(), 7);
    // Posting writes both pending values together, which the concatenated query reads as "8,999".
    items.post();
    QCOMPARE(t.value("select AniCount || ',' || Price from item where ClassID = 0").toString(),
             QStringLiteral("8,999"));
}

void TestPickers::cancelAndUnchangedWriteNothing()
{
    PickersTree t;
    t.writeScript(kScript);
    const QByteArray before = t.script();
    Session s;
    DataGrid *g = s.tab(0)->grid();
    QSignalSpy closed(DropDownColumn::bindingOf(g, QStringLiteral("AniCount")),
                      &DropDownColumn::formClosed);

    // "修改" on the section as loaded closes without a result.
    auto *form = qobject_cast<TriggerEditor *>(dropDown(g, 0, "AniCount"));
    QVERIFY(form);
    click(form, "Button3");
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(closed.last().first().toInt(), int(QDialog::Rejected));

    // Prepared, then cancelled.
    form = qobject_cast<TriggerEditor *>(dropDown(g, 0, "AniCount"));
    QVERIFY(form);
    form->RzSpinEdit1->setValue(20);
    click(form, "Button3");
    QVERIFY(form->Button1->isEnabled());
    click(form, "Button2");
    QTRY_COMPARE(closed.count(), 2);
    QCOMPARE(closed.last().first().toInt(), int(QDialog::Rejected));

    // Escape is a cancel too.
    form = qobject_cast<TriggerEditor *>(dropDown(g, 0, "AniCount"));
    QVERIFY(form);
    form->RzSpinEdit1->setValue(21);
    QTest::keyClick(form, Qt::Key_Escape);
    QTRY_COMPARE(closed.count(), 3);

    // None of the three ways of closing writes to the file, changes the dataset value or changes
    // the stored row.
    QCOMPARE(t.script(), before);
    QCOMPARE(s.dm->UniStdItems.state(), Dataset::State::Browse);
    QCOMPARE(s.dm->UniStdItems.value(QStringLiteral("AniCount")).toInt(), 7);
    QCOMPARE(t.value("select AniCount from item where ClassID = 0").toInt(), 7);
}

void TestPickers::itemsWithoutTriggerDoNotOpen()
{
    PickersTree t;
    t.writeScript(kScript);
    // Row 2 now has row 0's StdMode but keeps Reserved 0, and neither it nor row 1 opens the
    // editor.
    t.exec("update item set StdMode = 31, AniCount = 3 where ClassID = 2");
    Session s;
    DataGrid *g = s.tab(0)->grid();
    for (int row : {1, 2}) {
        QSignalSpy result(g, &DataGrid::dropDownRequested);
        QSignalSpy spy(DropDownColumn::bindingOf(g, QStringLiteral("AniCount")),
                       &DropDownColumn::formClosed);
        QVERIFY(!dropDown(g, row, "AniCount"));
        // Each press sends exactly one request, and the binding closes at once with Rejected
        // without showing a form.
        QCOMPARE(result.count(), 1);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), int(QDialog::Rejected));
    }
    // The keys ask only in a column with a button.
    QSignalSpy requests(g, &DataGrid::dropDownRequested);
    g->setCurrentCell(0, columnOf(g, "StdMode"));
    QTest::keyClick(g->view(), Qt::Key_F4);
    QTest::keyClick(g->view(), Qt::Key_Down, Qt::AltModifier);
    // Pending events are processed before checking for zero requests, so a queued request would be
    // counted.
    QCoreApplication::processEvents();
    QCOMPARE(requests.count(), 0);
    g->setCurrentCell(0, columnOf(g, "AniCount"));
    QTest::keyClick(g->view(), Qt::Key_Down, Qt::AltModifier);
    QTRY_COMPARE(requests.count(), 1);
    TCustomDropDownFormEh *form =
        DropDownColumn::bindingOf(g, QStringLiteral("AniCount"))->openForm();
    QVERIFY(form);
    // The editor opened by Alt+Down is closed, so it does not outlive the test.
    form->reject();
}

void TestPickers::missingScript()
{
    // No script is written, so the script file does not exist.
    PickersTree t;
    Session s;
    DataGrid *g = s.tab(0)->grid();
    auto *form = qobject_cast<TriggerEditor *>(dropDown(g, 0, "AniCount"));
    QVERIFY(form);
    const QString file = QDir::toNativeSeparators(t.tree.path(PickersTree::scriptPath()));
    // With no file, the memo holds only the header for 263, and Label2 names the missing file by
    // its native path.
    QCOMPARE(form->memoLines(), QStringList {"[@StdModeFunc263]"});
    QVERIFY2(form->Label2->text().contains(file), qPrintable(form->Label2->text()));
    form->Memo1->appendPlainText(QStringLiteral("#ACT"));
    click(form, "Button3");
    QVERIFY2(form->Label2->text().contains(file), qPrintable(form->Label2->text()));
    QVERIFY(!form->Button1->isEnabled());
    // 修改 still finds the file missing: save stays disabled and no file is created.
    QVERIFY(!QFile::exists(file));

    click(form, "Button4");
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown.first().kind, QStringLiteral("openError"));
    // Opening the missing file shows one openError message naming it, and nothing is handed to the
    // shell.
    QCOMPARE(m_messages->shown.first().text, file + QStringLiteral("\r\n文件不存在，打开失败！"));
    QVERIFY(m_shell->calls.isEmpty());
    form->reject();
}

void TestPickers::humanoidOpener_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    // Row 0 is Race 60 with no folder, row 2 is Race 61 and its file already exists, and row 1 is
    // Race 0. Row 2's name 月灵/分身 maps to the file name 月灵-分身.txt.
    QTest::addColumn<QString>("file");  // empty: no file expected
    QTest::addColumn<bool>("asked");
    QTest::newRow("Race 60, no file, No") << 0 << int(Messages::No) << QString() << true;
    QTest::newRow("Race 60, no file, Yes")
        << 0 << int(Messages::Yes) << QStringLiteral("沙巴克卫士.txt") << true;
    QTest::newRow("Race 61, file exists")
        << 2 << int(Messages::Yes) << QStringLiteral("月灵-分身.txt") << false;
    QTest::newRow("Race 0") << 1 << int(Messages::Yes) << QString() << false;
}

void TestPickers::humanoidOpener()
{
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QString, file);
    QFETCH(bool, asked);
    PickersTree t;
    const QByteArray existing("[INFO]\r\nJOB=1");
    t.tree.writeFile(QStringLiteral("Mir200/Envir/MonUseItems/月灵-分身.txt"), existing);
    // The folder is removed for every row but row 2, so only row 2 finds an existing file.
    if (row != 2)
        QDir(t.tree.path(QStringLiteral("Mir200/Envir/MonUseItems"))).removeRecursively();
    Session s;
    DataGrid *g = s.tab(1)->grid();
    // This answer is queued for the create question, when one is asked.
    m_messages->setNextAnswer(Messages::Button(answer));
    QSignalSpy closed(DropDownColumn::bindingOf(g, QStringLiteral("Race")),
                      &DropDownColumn::formClosed);
    const QString race = g->dataset()->valueAt(row, 4).toString();
    QVERIFY(!dropDown(g, row, "Race"));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().first().toInt(), int(QDialog::Rejected));

    const QString folder = t.tree.path(QStringLiteral("Mir200/Envir/MonUseItems"));
    // The folder exists afterwards even after answering No on row 0; only the Race 0 row leaves it
    // absent.
    QCOMPARE(QFileInfo(folder).isDir(), row != 1);
    QCOMPARE(m_messages->shown.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(m_messages->shown.first().title, QStringLiteral("人型怪配置创建"));
        QCOMPARE(m_messages->shown.first().text, QStringLiteral("人型怪配置不存在是否创建？"));
    }
    const QStringList files = QDir(folder).entryList(QDir::Files);
    if (file.isEmpty()) {
        QVERIFY(files.isEmpty());
        QVERIFY(m_shell->calls.isEmpty());
    } else {
        QVERIFY(files.contains(file));
        QCOMPARE(m_shell->calls.size(), 1);
        QCOMPARE(m_shell->calls.first().verb, QStringLiteral("editor"));
        QCOMPARE(QFileInfo(m_shell->calls.first().path).fileName(), file);
        // An existing file is opened unchanged, and a new file gets the humanoid template bytes.
        QCOMPARE(t.tree.readFile(QStringLiteral("Mir200/Envir/MonUseItems/") + file),
                 row == 2 ? existing : Humanoid::templateBytes());
    }
    // The Race cell never changes.
    QCOMPARE(s.dm->UniMonster.state(), Dataset::State::Browse);
    QCOMPARE(g->dataset()->valueAt(row, 4).toString(), race);
}

void TestPickers::skillPickerReturnsSkillId()
{
    PickersTree t;
    Session s;
    // A grid like the suit skill grid: an in-memory table whose "技能名称" holds a skill number.
    Dataset suitSkills(QStringLiteral("suitSkills"));
    DatasetColumn skillColumn;
    skillColumn.name = QStringLiteral("技能名称");
    skillColumn.declaredType = QStringLiteral("int");
    DatasetColumn level;
    level.name = QStringLiteral("等级");
    level.declaredType = QStringLiteral("int");
    suitSkills.setMemoryColumns({skillColumn, level});
    suitSkills.open();
    suitSkills.append();
    suitSkills.setValue(0, 0);
    suitSkills.setValue(1, 3);
    suitSkills.post();
    DataGrid grid;
    grid.setDataset(&suitSkills);
    grid.resize(400, 200);
    grid.show();
    // The picker is bound to column 0 and takes its list from SuitesSkillQuery1.
    DropDownColumn *binding =
        SkillPicker::bind(&grid, QStringLiteral("技能名称"), &s.dm->SuitesSkillQuery1);
    QVERIFY(grid.hasEditButton(0));
    QSignalSpy closed(binding, &DropDownColumn::formClosed);

    auto open = [&]() -> SkillPicker * {
        QSignalSpy shown(binding, &DropDownColumn::formShown);
        // The drop-down is requested directly for cell (0, 0) instead of through a key press.
        grid.requestDropDown(0, 0);
        if (!QTest::qWaitFor([&] { return shown.count() > 0; }, 5000))
            return nullptr;
        return qobject_cast<SkillPicker *>(binding->openForm());
    };
    SkillPicker *picker = open();
    QVERIFY(picker);
    DataGrid *list = picker->DBGridEh1;
    Dataset *skills = list->dataset();
    // The list holds the three skills inserted by PickersTree.
    QCOMPARE(list->model()->rowCount(), 3);
    const int id = skills->columnIndex(QStringLiteral("SkillID"));
    const int name = skills->columnIndex(QStringLiteral("SkillName"));
    // SkillID is hidden in both the main view and the frozen view, but it still has a title.
    QVERIFY(list->view()->isColumnHidden(id) && list->frozenView()->isColumnHidden(id));
    QCOMPARE(skills->column(id).title, QStringLiteral("技能ID"));
    QCOMPARE(list->model()->headerData(name, Qt::Horizontal).toString(),
             QStringLiteral("技能名称"));
    QCOMPARE(list->columnWidth(name), 194);
    QCOMPARE(list->emptyText(), QStringLiteral("暂无数据"));

    // Closed any other way, the cell stays.
    picker->reject();
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(suitSkills.value(0).toInt(), 0);

    // A skill added since is listed on the next opening; the search narrows the list.
    t.exec("insert into skill(ClassID, ClassName, SkillID, SkillName) values(100003, 'Skill_3', "
           "31, '刺杀剑术二')");
    picker = open();
    QVERIFY(picker);
    list = picker->DBGridEh1;
    QCOMPARE(list->model()->rowCount(), 4);
    // "刺杀" matches 刺杀剑术 and 刺杀剑术二, which leaves two rows.
    list->searchEdit()->insert(QStringLiteral("刺杀"));
    QCOMPARE(list->model()->rowCount(), 2);
    // Row 1 of the filtered list is the skill whose SkillID is 31, as the value checked after the
    // double-click shows.
    const QRect second = list->view()->visualRect(list->model()->index(1, name));
    // As a user double-clicks: the first click makes the row current.
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->view()->viewport(), Qt::LeftButton, {}, second.center());
    QTRY_COMPARE(closed.count(), 2);
    QCOMPARE(closed.last().first().toInt(), int(QDialog::Accepted));
    // The cell receives the SkillID, not the name. The row is posted, and the level column keeps
    // its value of 3.
    QCOMPARE(suitSkills.value(0).toInt(), 31);
    QCOMPARE(suitSkills.state(), Dataset::State::Browse);
    QCOMPARE(suitSkills.value(1).toInt(), 3);
}

void TestPickers::noServerRootTouchesNoDisk()
{
    // A database opened from "选择指定数据库" with no server root ever set: the
    // paths would start at the top of the disk, so both editors refuse and say so.
    PickersTree t;
    Session s;
    // The path is cleared after the session has started, so both editors see an open database with
    // no server root.
    Setup().Path.clear();
    ErrorHook::clearLast();
    QVERIFY(!dropDown(s.tab(0)->grid(), 0, "AniCount"));
    QVERIFY2(s.status().contains(QStringLiteral("未设置服务端目录")), qPrintable(s.status()));
    s.form->ApplicationEvents1Exception(QString());
    QVERIFY(!dropDown(s.tab(1)->grid(), 0, "Race"));
    QVERIFY2(s.status().contains(QStringLiteral("未设置服务端目录")), qPrintable(s.status()));
    // Neither refusal shows a message, calls the shell or changes the stored AniCount.
    QVERIFY(m_messages->shown.isEmpty());
    QVERIFY(m_shell->calls.isEmpty());
    QCOMPARE(t.value("select AniCount from item where ClassID = 0").toInt(), 7);
}

// QTEST_MAIN supplies main, which creates the application object and runs every private slot of
// TestPickers.
QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
