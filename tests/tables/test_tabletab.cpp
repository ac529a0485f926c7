// The table tabs in the real main window: the navigators and their host
// handlers on a real file, renumbering and duplicates buttons, F1, the save
// triggers of the grids and the search-box summary.
#include "RzDBNavEx.h"
#include "changepreviewdialog.h"
#include "datasetmodel.h"
#include "messages.h"
#include "tablesession.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QWheelEvent>
#include <functional>

// Each test slot runs against a real table tree and a real main window session, while a fresh
// scripted message sink records every message box the window shows and supplies the answers the
// test queued.
class TestTableTab : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so shown and texts() hold
    // only what the current run triggered.
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    // Destroys the sink after each run, so the next init starts from a new one.
    void cleanup() { m_messages.reset(); }

    void navigatorsSitOnTheTabs();
    void hostDelete_data();
    void hostDelete();
    void hostInsertOnATableThatRefusesEmptyRows();
    void hostInsertOnMonstersRefreshesTheDropRateList();
    void savesOfTheNavigator();
    void sortButtons_data();
    void sortButtons();
    void duplicatesToggle();
    void duplicatesNothingFound();
    void duplicatesQueryFailure();
    void rowCopyByF1AndMenu();
    void saveTriggers();
    void searchBoxSwitchesTheSummary();
    void gridHalvesShowTheSameRows();

private:
    // Owned here so its scope matches one test run; the tests read shown and texts() and queue
    // answers through it.
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

namespace {

// Selects whole rows of a grid (every column), keeping what is selected already.
void selectRows(DataGrid *grid, const QList<int> &rows)
{
    // The selection spans column 0 to the last column, so each listed row is selected cell by cell
    // across its full width, unlike the single cells hostDelete adds for cellRows.
    const int last = grid->model()->columnCount() - 1;
    for (int r : rows)
        grid->selectionModel()->select(
            QItemSelection(grid->model()->index(r, 0), grid->model()->index(r, last)),
            QItemSelectionModel::Select);
}

// A check box takes a click on its box or its text, not on the room beside
// them that a wide layout gives it: click on the box.
void click(QWidget *w)
{
    // A check box's square sits at its left end, about as wide as the widget is high, so the click
    // lands at half the height on both axes; a 20-pixel-high box is clicked at (10, 10). Other
    // widgets are clicked at their centre.
    const QPoint at = qobject_cast<QCheckBox *>(w) ? QPoint(w->height() / 2, w->height() / 2)
                                                   : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

}  // namespace

void TestTableTab::navigatorsSitOnTheTabs()
{
    TableTree t;
    Session s;
    // Ten hint texts, one per navigator button in button order; the Post button's tooltip must
    // equal the eighth.
    const QStringList hints {"首行", "上一行", "下一行", "尾行", "插入/增加",
                             "删除", "修改",   "保存",   "取消", "刷新"};
    // Indexed by tab: tab 0 shows items, tab 1 monsters, tab 2 magic.
    Dataset *views[] = {&s.dm->UniStdItems, &s.dm->UniMonster, &s.dm->UniMagic};
    for (int i = 0; i < 3; ++i) {
        // Object names count from 1 while tabs count from 0, so tab 0 holds RzDBNavigatorEx1.
        auto *nav = s.find<TRzDBNavigatorEx>(QStringLiteral("RzDBNavigatorEx%1").arg(i + 1));
        QVERIFY(nav);
        QCOMPARE(nav, s.tab(i)->navigator());
        QCOMPARE(nav->DataSource(), views[i]);
        QVERIFY(nav->SaveDate());
        QVERIFY(nav->BatchDel());
        QVERIFY(nav->ConfirmDelete());
        QCOMPARE(nav->Hints(), hints);
        QCOMPARE(nav->button(nbPost)->toolTip(), QStringLiteral("保存"));
        // The button must be a child of the navigator, and the navigator must lie inside its tab's
        // widget tree.
        QVERIFY(nav->isAncestorOf(nav->button(nbFirst)));
        QVERIFY(s.tab(i)->isAncestorOf(nav));
    }
}

void TestTableTab::hostDelete_data()
{
    // Each row gives a selection and the ClassIDs expected to remain from 0 to 5, with row 1
    // current.
    QTest::addColumn<QList<int>>("wholeRows");
    QTest::addColumn<QList<int>>("cellRows");  // rows with one cell selected only
    QTest::addColumn<bool>("batchDel");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("left");
    // With no selection the current row (ClassID 1) is the one deleted.
    QTest::newRow("nothing selected: the current row")
        << QList<int> {} << QList<int> {} << true << true << QStringList {"0", "2", "3", "4", "5"};
    QTest::newRow("three whole rows")
        << QList<int> {2, 3, 5} << QList<int> {} << true << true << QStringList {"0", "1", "4"};
    // The current row is part of the selection here, so it is deleted once and exactly three rows
    // go.
    QTest::newRow("three rows with the current one")
        << QList<int> {1, 2, 4} << QList<int> {} << true << true << QStringList {"0", "3", "5"};
    // With BatchDel off the test still expects one message, but all six rows stay although the
    // answer is Yes.
    QTest::newRow("rows selected, BatchDel off")
        << QList<int> {2, 3} << QList<int> {} << false << true
        << QStringList {"0", "1", "2", "3", "4", "5"};
    // Single cells in column 4 do not count as selected rows, so only the current row is deleted.
    QTest::newRow("cells only: the current row") << QList<int> {} << QList<int> {3, 4} << true
                                                 << true << QStringList {"0", "2", "3", "4", "5"};
    // Answering No keeps every row.
    QTest::newRow("declined") << QList<int> {2, 3} << QList<int> {} << true << false
                              << QStringList {"0", "1", "2", "3", "4", "5"};
}

void TestTableTab::hostDelete()
{
    QFETCH(QList<int>, wholeRows);
    QFETCH(QList<int>, cellRows);
    QFETCH(bool, batchDel);
    QFETCH(bool, yes);
    QFETCH(QStringList, left);
    TableTree t;
    t.addItems({0, 1, 2, 3, 4, 5});
    Session s;
    DataGrid *grid = s.tab(0)->grid();
    TRzDBNavigatorEx *nav = s.tab(0)->navigator();
    nav->setBatchDel(batchDel);
    // The current row is set before the selection is built, so the cases that expect the current
    // row deleted remove ClassID 1.
    s.dm->UniStdItems.moveTo(1);
    selectRows(grid, wholeRows);
    for (int r : cellRows)
        grid->selectionModel()->select(grid->model()->index(r, 4), QItemSelectionModel::Select);
    // Queues the answer to the confirmation the Delete click raises.
    m_messages->setNextAnswer(yes ? Messages::Yes : Messages::No);
    click(nav->button(nbDelete));
    // Exactly one message is shown per click, whichever case applies.
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(t.column("item", "ClassID"), left);
    // The dataset's row count must follow the stored table, so the grid never shows deleted rows.
    QCOMPARE(s.dm->UniStdItems.recordCount(), left.size());
    QVERIFY(s.status().isEmpty());
}

void TestTableTab::hostInsertOnATableThatRefusesEmptyRows()
{
    // item.ClassID is NOT NULL: the empty row stays pending for the user to
    // fill in, and the refusal is shown instead of being swallowed.
    TableTree t;
    t.addItems({0, 1});
    Session s;
    Dataset &v = s.dm->UniStdItems;
    TRzDBNavigatorEx *nav = s.tab(0)->navigator();
    // Insert appends after the two existing rows, so the pending row sits at recNo 2 and stays in
    // Insert state while the constraint error goes to the status bar.
    click(nav->button(nbInsert));
    QCOMPARE(v.state(), Dataset::State::Insert);
    QCOMPARE(v.recNo(), 2);
    QVERIFY2(s.status().contains(QStringLiteral("NOT NULL constraint failed: item.ClassID")),
             qPrintable(s.status()));
    // The refused row was not stored: the table still holds two rows.
    QCOMPARE(t.column("item", "ClassID").size(), 2);
    QVERIFY(nav->button(nbPost)->isEnabled());
    // Supplying the missing ClassID lets the same pending row be posted; Name stays empty and
    // t.column renders it as NULL.
    v.setValue(QStringLiteral("ClassID"), 2);
    click(nav->button(nbPost));
    QCOMPARE(v.state(), Dataset::State::Browse);
    QCOMPARE(t.column("item", "ClassID"), QStringList({"0", "1", "2"}));
    QCOMPARE(t.column("item", "Name"), QStringList({"i0", "i1", "NULL"}));
}

void TestTableTab::hostInsertOnMonstersRefreshesTheDropRateList()
{
    // Replaces monster with a table whose columns carry no NOT NULL constraint, so an empty row
    // can be stored at once.
    TableTree t(
        "drop table monster; create table monster(ClassID int, ClassName text, ClassType text, "
        "Name text, Race int, HP int)");
    t.exec("insert into monster(ClassID, Name) values(200000, '鹿'), (200001, '狼')");
    Session s;
    QCOMPARE(s.dm->UniMonster1.recordCount(), 2);
    // Switches to the monster tab before its navigator is used.
    s.page(1);
    click(s.tab(1)->navigator()->button(nbInsert));
    // The empty row is stored straight away with a NULL ClassID, and the dataset returns to Browse
    // instead of waiting for Post.
    QCOMPARE(t.column("monster", "ClassID"), QStringList({"200000", "200001", "NULL"}));
    QCOMPARE(s.dm->UniMonster.state(), Dataset::State::Browse);
    // UniMonster1 is re-read after the insert and grows from 2 rows to 3.
    QCOMPARE(s.dm->UniMonster1.recordCount(), 3);
    QVERIFY(s.status().isEmpty());
    // Deleting it again refreshes the list as well.
    click(s.tab(1)->navigator()->button(nbDelete));
    QCOMPARE(t.column("monster", "ClassID"), QStringList({"200000", "200001"}));
    QCOMPARE(s.dm->UniMonster1.recordCount(), 2);
}

void TestTableTab::savesOfTheNavigator()
{
    TableTree t;
    t.exec(
        "insert into monster(ClassID, Name) values(200000, '鹿'), (200001, '狼'), (200002, '猪')");
    Session s;
    s.page(1);
    Dataset &v = s.dm->UniMonster;
    TRzDBNavigatorEx *nav = s.tab(1)->navigator();
    // Edit through the grid's model, then Next: the move posts, the host saves.
    v.setValue(QStringLiteral("Name"), QStringLiteral("梅花鹿"));
    click(nav->button(nbNext));
    QCOMPARE(t.column("monster", "Name"), QStringList({"梅花鹿", "狼", "猪"}));
    // UniMonster1 is refreshed by the same save: its row 0 already carries the new name.
    QCOMPARE(s.dm->UniMonster1.textAt(0, s.dm->UniMonster1.columnIndex("Name")),
             QStringLiteral("梅花鹿"));
    // Post and Cancel.
    v.setValue(QStringLiteral("Name"), QStringLiteral("灰狼"));
    // Next moved the current row to row 1, so this Post saves the second monster.
    click(nav->button(nbPost));
    QCOMPARE(t.column("monster", "Name"), QStringList({"梅花鹿", "灰狼", "猪"}));
    QCOMPARE(s.dm->UniMonster1.textAt(1, s.dm->UniMonster1.columnIndex("Name")),
             QStringLiteral("灰狼"));
    v.setValue(QStringLiteral("Name"), QStringLiteral("不要"));
    // Cancel drops the pending edit: the stored names are unchanged and the dataset leaves Edit
    // for Browse.
    click(nav->button(nbCancel));
    QCOMPARE(t.column("monster", "Name"), QStringList({"梅花鹿", "灰狼", "猪"}));
    QCOMPARE(v.state(), Dataset::State::Browse);
    // A refused save stays pending and is shown.
    t.exec("create trigger refuse before update on monster begin select raise(abort, 'locked by "
           "the server'); end");
    v.setValue(QStringLiteral("Name"), QStringLiteral("野猪"));
    click(nav->button(nbPost));
    // The failed save leaves the row in Edit with its typed value, and the engine's message
    // reaches the status bar.
    QCOMPARE(v.state(), Dataset::State::Edit);
    QVERIFY2(s.status().contains(QStringLiteral("locked by the server")), qPrintable(s.status()));
}

void TestTableTab::sortButtons_data()
{
    // Per tab: the object name of its renumber button and the ClassIDs and ClassNames expected
    // after a run.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("排序物品") << 0 << "Sort" << QStringList {"0", "1", "2"}
                              << QStringList {"Item_0", "Item_1", "Item_2"};
    // Monster numbers start at 200000 and skill numbers at 100000; each ClassName is a prefix
    // followed by the row's new number.
    QTest::newRow("排序怪物") << 1 << "Button11" << QStringList {"200000", "200001", "200002"}
                              << QStringList {"mon_200000", "mon_200001", "mon_200002"};
    QTest::newRow("排序技能") << 2 << "SortMagic" << QStringList {"100000", "100001", "100002"}
                              << QStringList {"Skill_100000", "Skill_100001", "Skill_100002"};
}

void TestTableTab::sortButtons()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, names);
    TableTree t;
    // Picks the table shown on the tab.
    const QString table = tab == 0 ? "item" : tab == 1 ? "monster" : "skill";
    // Inserts ClassIDs 2, 0 and 1 out of order with ClassName left empty, so both renumbering and
    // the rebuilt names become visible.
    for (int id : {2, 0, 1})
        t.exec(QStringLiteral("insert into %1(ClassID) values(?)").arg(table), {id});
    Session s;
    s.page(tab);
    // A search text set before the run must still be there afterwards.
    s.tab(tab)->grid()->setSearchText(QStringLiteral("1"));
    auto *b = s.tab(tab)->findChild<QPushButton *>(button);
    QVERIFY(b);
    // Queues acceptance of the change preview the button opens.
    ChangePreviewDialog::answerNext(true);
    click(b);
    QCOMPARE(m_messages->texts(), QStringList({"排序完成！"}));
    QCOMPARE(t.column(table, "ClassID"), ids);
    QCOMPARE(t.column(table, "ClassName"), names);
    QCOMPARE(s.tab(tab)->grid()->searchText(), QStringLiteral("1"));
    // After the first run the backup folder holds exactly one subfolder.
    QCOMPARE(QDir(t.tree.path("Mud2/DB/Back")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
             1);

    // A refused run changes nothing and shows its error instead of the message.
    m_messages->clear();
    // Every ClassName becomes x, and then a trigger aborts all updates, so a refused second run is
    // visible as unchanged names.
    t.exec(QStringLiteral("update %1 set ClassName = 'x'").arg(table));
    t.exec(QStringLiteral("create trigger refuse before update on %1 begin select raise(abort, "
                          "'kept by the server'); end")
               .arg(table));
    // Re-reads the view so the second run starts from the x names.
    s.tab(tab)->view()->refresh();
    ChangePreviewDialog::answerNext(true);
    click(b);
    // A refused run shows no message; its error goes to the status bar instead.
    QVERIFY(m_messages->shown.isEmpty());
    QVERIFY2(s.status().contains(QStringLiteral("kept by the server")), qPrintable(s.status()));
    QCOMPARE(t.column(table, "ClassName"), QStringList({"x", "x", "x"}));
    QCOMPARE(s.tab(tab)->grid()->searchText(), QStringLiteral("1"));
}

void TestTableTab::duplicatesToggle()
{
    TableTree t;
    // ClassID comes from the row count at insert time, giving 0 to 5; A and O'Hara each occur
    // twice, and the apostrophe exercises quoting in the filter.
    for (const char *n : {"A", "B", "A", "O'Hara", "O'Hara", "C"})
        t.exec("insert into item(ClassID, Name) values((select count(*) from item), ?)",
               {QString::fromUtf8(n)});
    Session s;
    DataGrid *grid = s.tab(0)->grid();
    auto *button = s.tab(0)->findChild<QPushButton *>("DRStdItems");
    QCOMPARE(button->text(), QStringLiteral("开始过滤"));
    // The search text is cleared while the duplicates filter is on and comes back when it is
    // cancelled.
    grid->setSearchText(QStringLiteral("a"));
    click(button);
    QCOMPARE(button->text(), QStringLiteral("取消过滤"));
    // The button's tag property is 1 while filtering and 0 otherwise.
    QCOMPARE(button->property("tag").toInt(), 1);
    QCOMPARE(grid->searchText(), QString());
    // Four rows remain: both A rows and both O'Hara rows.
    QCOMPARE(s.dm->UniStdItems.recordCount(), 4);
    // Each duplicated name appears once, the names are joined by or, and the apostrophe is doubled
    // inside SQL quotes.
    QCOMPARE(s.dm->UniStdItems.filter(), QStringLiteral("Name='A' or Name='O''Hara'"));
    click(button);
    QCOMPARE(button->text(), QStringLiteral("开始过滤"));
    QCOMPARE(button->property("tag").toInt(), 0);
    QCOMPARE(grid->searchText(), QStringLiteral("a"));
    QVERIFY(!s.dm->UniStdItems.filtered());
    QVERIFY(m_messages->shown.isEmpty());

    // The fixed monster entry filters even when nothing matches.
    s.page(1);
    // The monster button applies a fixed Race filter; it switches to the cancel state even though
    // the filter leaves zero rows.
    click(s.tab(1)->findChild<QPushButton *>("DRMonster"));
    QCOMPARE(s.tab(1)->findChild<QPushButton *>("DRMonster")->text(), QStringLiteral("取消过滤"));
    QCOMPARE(s.dm->UniMonster.filter(), QStringLiteral("Race=60 or Race=61"));
    QCOMPARE(s.dm->UniMonster.recordCount(), 0);
}

void TestTableTab::duplicatesNothingFound()
{
    TableTree t;
    t.exec("insert into skill(ClassID, SkillID, SkillType, SkillName) values(100000, 1, 'A', 'x'), "
           "(100001, 1, 'B', 'y')");
    Session s;
    s.page(2);
    auto *button = s.tab(2)->findChild<QPushButton *>("DRMagic");
    auto *list = s.tab(2)->findChild<QComboBox *>("DRComboBox3");
    // Index 1 selects the SkillID check; the two skills share SkillID 1 but differ in SkillType,
    // and the test expects no duplicates.
    list->setCurrentIndex(1);  // "重复技能ID": SkillID 1 occurs in two types only
    // Two rounds show that a fruitless check leaves the button ready: each click adds one message
    // at index round, and no filter stays on.
    for (int round = 0; round < 2; ++round) {
        click(button);
        QCOMPARE(m_messages->texts().value(round), QStringLiteral("暂无重复数据！"));
        QCOMPARE(button->text(), QStringLiteral("开始过滤"));
        QVERIFY(!s.dm->UniMagic.filtered());
    }
}

void TestTableTab::duplicatesQueryFailure()
{
    // An item table without a Name column: the check fails, the error shows and
    // the toggle is ready for the next click.
    TableTree t("drop table item; create table item(ClassID int, ClassName text, ClassType text, "
                "Title text)");
    // The data lives in Title, so the duplicate check cannot find a Name column.
    t.exec("insert into item(ClassID, Title) values(0, 'a'), (1, 'a')");
    Session s;
    auto *button = s.tab(0)->findChild<QPushButton *>("DRStdItems");
    s.tab(0)->grid()->setSearchText(QStringLiteral("a"));
    click(button);
    // The error text names the missing column.
    QVERIFY2(s.status().contains(QStringLiteral("Name")), qPrintable(s.status()));
    QCOMPARE(button->text(), QStringLiteral("开始过滤"));
    QCOMPARE(button->property("tag").toInt(), 0);
    QCOMPARE(s.tab(0)->grid()->searchText(), QStringLiteral("a"));
    QVERIFY(!s.dm->UniStdItems.filtered());
}

void TestTableTab::rowCopyByF1AndMenu()
{
    TableTree t;
    t.addItems({0, 1, 2});
    t.exec("insert into monster(ClassID, ClassName, Name) values(200000, 'mon_200000', '鹿')");
    Session s;
    DataGrid *grid = s.tab(0)->grid();
    s.dm->UniStdItems.moveTo(1);
    // Shift+F1 on item row 1 appends a copy with the next ClassID, 3, and the name with a star
    // added, while the current row stays at 1.
    QTest::keyClick(grid->view(), Qt::Key_F1, Qt::ShiftModifier);
    QCOMPARE(t.column("item", "ClassID"), QStringList({"0", "1", "2", "3"}));
    QCOMPARE(t.column("item", "Name"), QStringList({"i0", "i1", "i2", "i1*"}));
    QCOMPARE(s.dm->UniStdItems.recNo(), 1);
    QCOMPARE(s.dm->UniStdItems.recordCount(), 4);

    // The menu entry copies on the current tab, and refreshes the drop-rate list for monsters.
    s.page(1);
    // The action named f1 copies on whichever tab is current; here the monster gets 200001 and
    // UniMonster1 grows to two rows.
    s.find<QAction>("f1")->trigger();
    QCOMPARE(t.column("monster", "Name"), QStringList({"鹿", "鹿*"}));
    QCOMPARE(t.column("monster", "ClassID"), QStringList({"200000", "200001"}));
    QCOMPARE(s.dm->UniMonster1.recordCount(), 2);

    // An empty grid copies nothing.
    s.page(0);
    // A filter that matches no row leaves the grid empty; F1 then stores nothing and shows no
    // message.
    s.dm->UniStdItems.applyFilter(QStringLiteral("ClassID=99"));
    QTest::keyClick(grid->view(), Qt::Key_F1);
    QCOMPARE(t.column("item", "ClassID").size(), 4);
    QVERIFY(m_messages->shown.isEmpty());

    // A gap in the numbers: the next number is taken, the tab says so and the
    // engine's text goes to the status bar.
    s.dm->UniStdItems.clearFilter();
    // Stored IDs become 0, 1, 4 and 3, and row 2 (ClassID 4) is current; the copy's insert then
    // fails on a UNIQUE constraint.
    t.exec("update item set ClassID = 4 where ClassID = 2");
    s.dm->UniStdItems.refresh();
    s.dm->UniStdItems.moveTo(2);
    QTest::keyClick(grid->view(), Qt::Key_F1);
    // Exactly one message, of kind information, is shown, the table keeps its four rows and the
    // current row stays at 2.
    QCOMPARE(m_messages->texts(), QStringList({"请检查ClassID值是否连贯"}));
    QCOMPARE(m_messages->shown[0].kind, QStringLiteral("information"));
    QVERIFY2(s.status().contains(QStringLiteral("UNIQUE")), qPrintable(s.status()));
    QCOMPARE(t.column("item", "ClassID"), QStringList({"0", "1", "4", "3"}));
    QCOMPARE(s.dm->UniStdItems.recNo(), 2);
}

void TestTableTab::saveTriggers()
{
    TableTree t;
    t.addItems({0, 1, 2});
    Session s;
    DataGrid *grid = s.tab(0)->grid();
    Dataset &v = s.dm->UniStdItems;
    // Column index of Name, used by the edit helper below.
    const int name = v.columnIndex("Name");
    // Puts the current row into Edit with a new name, so each trigger below has a pending edit to
    // save.
    auto edit = [&](const QString &text) {
        v.setValue(name, text);
        QCOMPARE(v.state(), Dataset::State::Edit);
    };
    // Left and right arrows do not save; up and down do.
    edit("left");
    // Only key releases are sent, so the grid must react on release.
    QTest::keyRelease(grid->view(), Qt::Key_Left);
    QTest::keyRelease(grid->view(), Qt::Key_Right);
    // Runs queued events so a save the two releases might have scheduled would already have
    // happened before the check.
    QCoreApplication::processEvents();
    QCOMPARE(v.state(), Dataset::State::Edit);
    QTest::keyRelease(grid->view(), Qt::Key_Down);
    // QTRY_COMPARE polls the event loop until the state changes or the timeout runs out, so a save
    // that arrives queued is awaited.
    QTRY_COMPARE(v.state(), Dataset::State::Browse);
    QCOMPARE(t.column("item", "Name").first(), QStringLiteral("left"));

    edit("wheel");
    // One wheel notch downwards (angle delta -120) at viewport point (20, 20), together with its
    // global position.
    QWheelEvent wheel(QPointF(20, 20), grid->view()->viewport()->mapToGlobal(QPointF(20, 20)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // Sent straight to the viewport, where the view handles wheel events.
    QCoreApplication::sendEvent(grid->view()->viewport(), &wheel);
    QTRY_COMPARE(v.state(), Dataset::State::Browse);
    QCOMPARE(t.column("item", "Name").first(), QStringLiteral("wheel"));

    // A click into another cell of the same row saves too.
    edit("click");
    // Skips hidden columns, whose visual rectangle would be empty and could not be clicked.
    int col = 0;
    while (grid->view()->isColumnHidden(col))
        ++col;
    // A cell of the current row, so the click stays within the row being edited.
    const QRect cell = grid->view()->visualRect(grid->model()->index(v.recNo(), col));
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_COMPARE(v.state(), Dataset::State::Browse);
    QCOMPARE(t.column("item", "Name").first(), QStringLiteral("click"));
}

void TestTableTab::searchBoxSwitchesTheSummary()
{
    TableTree t;
    t.addItems({0, 1, 2});
    Session s;
    // On each tab, the summary is hidden while the search box is empty, appears once text is typed
    // and hides again after a clear.
    for (int i = 0; i < 3; ++i) {
        DataGrid *grid = s.tab(i)->grid();
        s.page(i);
        QVERIFY(!grid->summaryVisible());
        grid->searchEdit()->setText(QStringLiteral("i1"));
        QVERIFY(grid->summaryVisible());
        grid->searchEdit()->clear();
        QVERIFY(!grid->summaryVisible());
    }
}

namespace {
// The first shown row of each half of a grid, and whether the current row is in view in both.
struct Halves {
    // The row at the top of the frozen part and the row at the top of the scrolling part; -1 when
    // no row is shown.
    int frozenTop, mainTop;
    // True when the current row lies within both visible ranges, or when there is no current row.
    bool currentInView;
};
Halves halves(DataGrid *g)
{
    // Runs pending events first so both views have applied any scroll caused by the last step.
    QCoreApplication::processEvents();
    QTableView *f = g->frozenView(), *m = g->view();
    const int cur = g->dataset()->recNo();
    auto inView = [cur](QTableView *v) {
        // rowAt returns -1 for the bottom edge when the rows end above it, and that case sets no
        // lower limit.
        const int top = v->rowAt(0), bottom = v->rowAt(v->viewport()->height() - 1);
        return cur >= top && (bottom < 0 || cur <= bottom);
    };
    return {f->rowAt(0), m->rowAt(0), cur < 0 || (inView(f) && inView(m))};
}
}  // namespace

void TestTableTab::gridHalvesShowTheSameRows()
{
    // Enough items to scroll, with a run of duplicate names in the middle.
    TableTree t;
    // 80 rows are enough to scroll; rows 40 to 43 share one name, so the duplicates step leaves a
    // short run mid-table, and odd rows get StdMode 5 while even rows get 1.
    for (int i = 0; i < 80; ++i)
        t.exec("insert into item(ClassID, ClassName, Name, StdMode) values(?, ?, ?, ?)",
               {i, QStringLiteral("Item_%1").arg(i),
                i >= 40 && i < 44 ? QStringLiteral("铜矿") : QStringLiteral("i%1").arg(i),
                i % 2 ? 5 : 1});
    Session s;
    DataGrid *grid = s.tab(0)->grid();
    Dataset &v = s.dm->UniStdItems;
    auto *button = s.tab(0)->findChild<QPushButton *>("DRStdItems");
    auto *weapons = s.tab(0)->findChild<QCheckBox *>("CheckBox1");
    // Clicks CheckBox20 before the steps, so the first step already runs with the side bar open.
    click(s.tab(0)->findChild<QCheckBox *>("CheckBox20"));  // the side bar with the categories
    // The steps an operator took, each followed by the check of both halves.
    const QList<QPair<const char *, std::function<void()>>> steps {
        {"last row", [&] { v.moveTo(79); }},
        {"row 60", [&] { v.moveTo(60); }},
        {"重复物品名字", [&] { click(button); }},
        {"duplicates cancelled", [&] { click(button); }},
        {"search Item_1", [&] { grid->searchEdit()->setText(QStringLiteral("Item_1")); }},
        {"duplicates over the search", [&] { click(button); }},
        {"search back", [&] { click(button); }},
        {"search cleared", [&] { grid->searchEdit()->clear(); }},
        {"row 70, not a weapon", [&] { v.moveTo(70); }},
        {"武器 ticked", [&] { click(weapons); }},
        {"武器 unticked", [&] { click(weapons); }},
    };
    // After every step both parts must start at the same row and show the current row; a failure
    // message names the step and the rows involved.
    for (const auto &[step, action] : steps) {
        action();
        const Halves h = halves(grid);
        QVERIFY2(h.frozenTop == h.mainTop,
                 qPrintable(QStringLiteral("%1: frozen from row %2, scrolling part from row %3")
                                .arg(step)
                                .arg(h.frozenTop)
                                .arg(h.mainTop)));
        QVERIFY2(h.currentInView,
                 qPrintable(QStringLiteral("%1: row %2 out of view").arg(step).arg(v.recNo())));
    }
}

// Builds the application object the widgets need and runs every private slot in declaration order.
QTEST_MAIN(TestTableTab)
#include "test_tabletab.moc"
