// The item side bar (record view and category boxes), the batch fill dialog
// BatchFillDialog and the keyword replace dialog KeywordReplaceDialog, in the real main window.
#include "RzDBNavEx.h"
#include "batchfilldialog.h"
#include "changepreviewdialog.h"
#include "datasetmodel.h"
#include "keywordreplacedialog.h"
#include "messages.h"
#include "recordview.h"
#include "sidebar.h"
#include "tablesession.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

// init and cleanup give every test function a fresh ScopedScriptedMessages. m_messages then
// records the message boxes shown during that function only.
class TestTableDialogs : public QObject {
    Q_OBJECT
private slots:
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    void cleanup() { m_messages.reset(); }

    void sideBarShowsAndEditsTheCurrentItem();
    void categoryBoxes();
    void newDatabaseUnticksTheBoxes();
    void batchFill_data();
    void batchFill();
    void batchFillRefusals();
    void batchFillCancelAndOverflow();
    void batchFillOfOneEmptyCell();
    void spinBoxesTakeDigitsOnly();
    void keywordReplaceOpensOnTablePagesOnly();
    void keywordReplaceRuns();
    void keywordReplaceRefusals();

private:
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

namespace {

// Each row is ClassID, Name, StdMode, Shape, in that order.
void items(const TableTree &t, const QList<QVariantList> &rows)
{
    for (const QVariantList &r : rows)
        t.exec("insert into item(ClassID, Name, StdMode, Shape) values(?, ?, ?, ?)", r.toVector());
}

QStringList shownNames(Dataset &ds)
{
    QStringList s;
    for (int r = 0; r < ds.recordCount(); ++r)
        s << ds.textAt(r, ds.columnIndex("Name"));
    return s;
}

// A check box takes a click on its box or its text, not on the room beside
// them that a wide layout gives it: click on the box.
void click(QWidget *w)
{
    // Other widgets are clicked at their centre. A check box is clicked at a point half its height
    // in from the top-left corner.
    const QPoint at = qobject_cast<QCheckBox *>(w) ? QPoint(w->height() / 2, w->height() / 2)
                                                   : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// The line of the record view that shows a dataset column.
int lineOf(const RecordModel &m, int column)
{
    for (int line = 0; line < m.rowCount(); ++line)
        if (m.datasetColumn(line) == column)
            return line;
    return -1;
}

void selectCells(DataGrid *grid, const QList<QPoint> &cells)  // (row, column)
{
    // The earlier selection is cleared first. The current index goes to the first cell with
    // NoUpdate so the selection is not touched, and an empty list leaves nothing selected.
    grid->selectionModel()->clearSelection();
    for (const QPoint &p : cells)
        grid->selectionModel()->select(grid->model()->index(p.x(), p.y()),
                                       QItemSelectionModel::Select);
    if (!cells.isEmpty())
        grid->selectionModel()->setCurrentIndex(
            grid->model()->index(cells.first().x(), cells.first().y()),
            QItemSelectionModel::NoUpdate);
}

}  // namespace

void TestTableDialogs::sideBarShowsAndEditsTheCurrentItem()
{
    TableTree t;
    items(t, {{0, "铁剑", 5, 1}, {1, "木剑", 5, 2}});
    Session s;
    auto *panel = s.find<SideBar>("RzSizePanel1");
    QVERIFY(panel);
    // The panel starts hidden and is capped at 321 pixels wide.
    QVERIFY(panel->isHidden());
    QCOMPARE(panel->maximumWidth(), 321);
    // CheckBox20 on the first tab shows and hides the side bar.
    click(s.tab(0)->findChild<QCheckBox *>("CheckBox20"));
    QVERIFY(panel->isVisible());
    QVERIFY(panel->width() > 200 && panel->width() <= 321);
    auto *view = s.find<RecordView>("DBVertGridEh1");
    QCOMPARE(view->columnWidth(0), 125);
    QCOMPARE(view->columnWidth(1), 125);
    // The tester checks the record model's indexes and signals for the rest of this function and
    // reports failures through QtTest.
    QAbstractItemModelTester tester(view->recordModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    Dataset &v = s.dm->UniStdItems;
    RecordModel *m = view->recordModel();
    // The record view has one line per visible dataset column.
    int visible = 0;
    for (int c = 0; c < v.columnCount(); ++c)
        visible += v.column(c).visible;
    QCOMPARE(m->rowCount(), visible);
    const int nameLine = lineOf(*m, v.columnIndex("Name"));
    QVERIFY(nameLine >= 0);
    // Column 0 of a line holds the column's label and column 1 the value of the current record.
    // After v.next() the same line shows the second row.
    QCOMPARE(m->index(nameLine, 0).data().toString(),
             v.column(v.columnIndex("Name")).displayLabel());
    QCOMPARE(m->index(nameLine, 1).data().toString(), QStringLiteral("铁剑"));
    v.next();
    QCOMPARE(m->index(nameLine, 1).data().toString(), QStringLiteral("木剑"));

    // Editing in the record view edits the row; the navigator's Post writes it.
    QVERIFY(m->flags(m->index(nameLine, 1)) & Qt::ItemIsEditable);
    // The label column is read-only.
    QVERIFY(!(m->flags(m->index(nameLine, 0)) & Qt::ItemIsEditable));
    QVERIFY(m->setData(m->index(nameLine, 1), QStringLiteral("竹剑")));
    // setData only puts the dataset into Edit. Nothing reaches the table until the navigator
    // posts.
    QCOMPARE(v.state(), Dataset::State::Edit);
    click(s.tab(0)->navigator()->button(nbPost));
    QCOMPARE(t.column("item", "Name"), QStringList({"铁剑", "竹剑"}));
    // A value the column cannot hold is refused; the status bar says why.
    QVERIFY(!m->setData(m->index(lineOf(*m, v.columnIndex("Shape")), 1), QStringLiteral("300")));
    QVERIFY(s.status().contains(QStringLiteral("300")));

    // The collapse handle folds the panel and resets the widths.
    view->setColumnWidth(0, 40);
    // The collapse handle hides the record view and puts both column widths back to 125, even
    // after one was set to 40. A second click opens it again.
    click(panel->HotSpot);
    QVERIFY(panel->collapsed());
    QVERIFY(!view->isVisible());
    QCOMPARE(view->columnWidth(0), 125);
    click(panel->HotSpot);
    QVERIFY(view->isVisible());
    click(s.tab(0)->findChild<QCheckBox *>("CheckBox20"));
    QVERIFY(panel->isHidden());
}

void TestTableDialogs::categoryBoxes()
{
    TableTree t;
    items(t, {{0, "food", 1, 0},
              {1, "junk", 41, 0},
              {2, "sword", 5, 0},
              {3, "stone", 7, 2},
              {4, "x", 7, 9}});
    Session s;
    auto *panel = s.find<SideBar>("RzSizePanel1");
    // 20 boxes on the first page and 8 on the second make the 28 actions, one per category.
    QCOMPARE(panel->FL1->findChildren<QCheckBox *>().size(), 20);
    QCOMPARE(panel->FL2->findChildren<QCheckBox *>().size(), 8);
    QCOMPARE(panel->PageControl2->tabText(0), QStringLiteral("装备类"));
    QCOMPARE(panel->PageControl2->tabText(1), QStringLiteral("触发类"));
    QCOMPARE(panel->ActionList1.size(), 28);
    // Each category action's tooltip is that category's condition text.
    QCOMPARE(panel->action("杂物")->toolTip(), findItemCategory("杂物")->condition);
    click(s.tab(0)->findChild<QCheckBox *>("CheckBox20"));

    Dataset &v = s.dm->UniStdItems;
    panel->PageControl2->setCurrentIndex(1);
    click(panel->findChild<QCheckBox *>("CheckBox30"));  // 食物
    click(panel->findChild<QCheckBox *>("CheckBox32"));  // 杂物
    QVERIFY(panel->action("食物")->isChecked());
    // Only food (StdMode 1) and junk (StdMode 41) match the two ticked categories.
    QCOMPARE(shownNames(v), QStringList({"food", "junk"}));
    // Unticking 食物 unticks its action too. food stays shown because 杂物's condition also covers
    // StdMode 1.
    click(panel->findChild<QCheckBox *>("CheckBox30"));
    QVERIFY(!panel->findChild<QCheckBox *>("CheckBox30")->isChecked());
    QVERIFY(!panel->action("食物")->isChecked());
    QCOMPARE(shownNames(v), QStringList({"food", "junk"}));
    panel->PageControl2->setCurrentIndex(0);
    click(panel->findChild<QCheckBox *>("CheckBox17"));  // 气血石
    // 气血石 adds stone (StdMode 7, Shape 2) but not x (StdMode 7, Shape 9), since the condition
    // needs Shape 1 to 3.
    QCOMPARE(shownNames(v), QStringList({"food", "junk", "stone"}));
    // The setup's saved expression and the view's filter hold the same text.
    QCOMPARE(Setup().ItemCategoryExpression, v.filter());

    click(s.tab(0)->findChild<QPushButton *>("Button4"));  // 显示全部
    // The show-all button empties the saved expression, removes the filter and unticks every
    // category box.
    QVERIFY(Setup().ItemCategoryExpression.isEmpty());
    QVERIFY(!v.filtered());
    QCOMPARE(v.recordCount(), 5);
    for (const ItemCategory &c : itemCategories())
        QVERIFY2(!panel->findChild<QCheckBox *>(c.checkBox)->isChecked(), qPrintable(c.checkBox));
}

void TestTableDialogs::newDatabaseUnticksTheBoxes()
{
    TableTree t;
    items(t, {{0, "sword", 5, 0}, {1, "food", 1, 0}});
    Session s;
    auto *panel = s.find<SideBar>("RzSizePanel1");
    click(s.tab(0)->findChild<QCheckBox *>("CheckBox20"));
    click(panel->findChild<QCheckBox *>("CheckBox1"));  // 武器
    QCOMPARE(s.dm->UniStdItems.recordCount(), 1);
    // Resetting the table filters unticks the boxes and empties the checked list, so nothing from
    // the earlier tick survives.
    s.form->resetTableFilters();
    QVERIFY(!panel->findChild<QCheckBox *>("CheckBox1")->isChecked());
    QVERIFY(panel->categories().checkedNames().isEmpty());
    // The next tick starts from nothing.
    click(panel->findChild<QCheckBox *>("CheckBox1"));
    // The expression holds only 武器's condition, with no trace of the earlier tick.
    QCOMPARE(Setup().ItemCategoryExpression, QStringLiteral("Stdmode=5 or Stdmode=6"));
}

void TestTableDialogs::batchFill_data()
{
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<QStringList>("stdModes");
    QTest::newRow("base 100, step 5")
        << qint64(100) << qint64(5) << QStringList {"1", "100", "105", "110", "1"};
    QTest::newRow("step 0") << qint64(7) << qint64(0) << QStringList {"1", "7", "7", "7", "1"};
    QTest::newRow("negative step")
        << qint64(3) << qint64(-4) << QStringList {"1", "3", "-1", "-5", "1"};
}

void TestTableDialogs::batchFill()
{
    QFETCH(qint64, base);
    QFETCH(qint64, step);
    QFETCH(QStringList, stdModes);
    TableTree t;
    for (int i = 0; i < 5; ++i)
        t.exec("insert into item(ClassID, Name, StdMode, Shape) values(?, 'x', 1, 4)", {i});
    Session s;
    DataGrid *grid = s.tab(0)->grid();
    const int col = s.dm->UniStdItems.columnIndex("StdMode");
    selectCells(grid, {{1, col}, {2, col}, {3, col}});
    // The clipboard holds text and a second format before the fill. Both must be unchanged
    // afterwards.
    auto *mime = new QMimeData;
    mime->setText(QStringLiteral("the user's text"));
    mime->setData(QStringLiteral("application/x-korvel-test"), "other format");
    QGuiApplication::clipboard()->setMimeData(mime);

    s.form->N8Click();
    BatchFillDialog *form = s.form->batchFillDialog();
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("您当前正在批量修改：StdMode字段"));
    QCOMPARE(form->size(), QSize(236, 171));
    // The selected cells' texts are joined with "\r\n" into the setup's SelectList, and the
    // dialog's value list splits them back.
    QCOMPARE(Setup().SelectList, QStringLiteral("1\r\n1\r\n1"));
    QCOMPARE(form->valueList(), QStringList({"1", "1", "1"}));
    form->RzSpinEdit1->setValue(double(base));
    form->RzSpinEdit2->setValue(double(step));
    // Button1 writes and closes. Only StdMode changes, the view's row 2 shows the new value, and
    // no message box appears.
    click(form->Button1);
    QVERIFY(!form->isVisible());
    QCOMPARE(t.column("item", "StdMode"), stdModes);
    QCOMPARE(t.column("item", "Shape"), QStringList({"4", "4", "4", "4", "4"}));
    QCOMPARE(s.dm->UniStdItems.textAt(2, col), stdModes[2]);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the user's text"));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data("application/x-korvel-test"),
             QByteArray("other format"));
    QVERIFY(m_messages->shown.isEmpty());
    // The boxes keep their values for the next use.
    s.form->N8Click();
    // Reopening the dialog keeps the last base in the first spin box.
    QCOMPARE(form->RzSpinEdit1->intValue(), base);
    form->reject();
}

void TestTableDialogs::batchFillRefusals()
{
    TableTree t;
    for (int i = 0; i < 3; ++i)
        t.exec("insert into item(ClassID, Name, StdMode, Shape) values(?, 'x', 1, 4)", {i});
    Session s;
    DataGrid *grid = s.tab(0)->grid();
    Dataset &v = s.dm->UniStdItems;
    const int name = v.columnIndex("Name"), mode = v.columnIndex("StdMode"),
              shape = v.columnIndex("Shape");
    const int crit = v.columnIndex("Crit");
    // A Name selection and a single Crit cell each get the numbers-only refusal. Two columns at
    // once get the single-column refusal, and the dialog never opens.
    selectCells(grid, {{0, name}, {1, name}});
    s.form->N8Click();
    selectCells(grid, {{0, crit}});
    s.form->N8Click();
    selectCells(grid, {{0, mode}, {0, shape}, {1, mode}, {1, shape}});
    s.form->N8Click();
    QCOMPARE(m_messages->texts(), QStringList({"该功能仅可修改数值", "该功能仅可修改数值",
                                               "该功能仅可修改单列数据(需框选单列1个以上数据)"}));
    QVERIFY(!s.form->batchFillDialog()->isVisible());
    // Other pages have no grid: nothing happens.
    s.page(4);
    // Page 4 has no grid, so the menu does nothing and the message count stays at 3.
    s.form->N8Click();
    QCOMPARE(m_messages->shown.size(), 3);
}

void TestTableDialogs::batchFillCancelAndOverflow()
{
    TableTree t;
    for (int i = 0; i < 3; ++i)
        t.exec("insert into item(ClassID, Name, StdMode, Shape) values(?, 'x', 1, 4)", {i});
    Session s;
    DataGrid *grid = s.tab(0)->grid();
    const int shape = s.dm->UniStdItems.columnIndex("Shape");
    BatchFillDialog *form = s.form->batchFillDialog();
    QGuiApplication::clipboard()->setText(QStringLiteral("keep me"));

    selectCells(grid, {{0, shape}, {1, shape}, {2, shape}});
    s.form->N8Click();
    form->RzSpinEdit1->setValue(9);
    // Button2 cancels: the dialog closes, SelectList is emptied and nothing is written.
    click(form->Button2);
    QVERIFY(!form->isVisible());
    QVERIFY(Setup().SelectList.isEmpty());
    QCOMPARE(t.column("item", "Shape"), QStringList({"4", "4", "4"}));

    // 250, 260, 270 in an 8-bit column: refused whole, the dialog stays open.
    s.form->N8Click();
    form->RzSpinEdit1->setValue(250);
    form->RzSpinEdit2->setValue(10);
    click(form->Button1);
    QVERIFY(form->isVisible());
    // The status bar names 260, the first value that does not fit.
    QVERIFY2(s.status().contains(QStringLiteral("260")), qPrintable(s.status()));
    QCOMPARE(t.column("item", "Shape"), QStringList({"4", "4", "4"}));
    // A refused fill leaves the clipboard as the user left it.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep me"));
    form->RzSpinEdit2->setValue(-100);  // 250, 150, 50 fit
    click(form->Button1);
    QVERIFY(!form->isVisible());
    QCOMPARE(t.column("item", "Shape"), QStringList({"250", "150", "50"}));
}

void TestTableDialogs::batchFillOfOneEmptyCell()
{
    // An empty (NULL) cell renders as an empty selection text; the fill still
    // writes its one row.
    TableTree t;
    t.exec("insert into item(ClassID, Name, StdMode, Shape) values(0, 'x', 1, NULL)");
    Session s;
    const int shape = s.dm->UniStdItems.columnIndex("Shape");
    selectCells(s.tab(0)->grid(), {{0, shape}});
    s.form->N8Click();
    BatchFillDialog *form = s.form->batchFillDialog();
    QVERIFY(form->isVisible());
    // The one cell's text is empty, so SelectList stays empty, yet the dialog still opens.
    QVERIFY(Setup().SelectList.isEmpty());
    form->RzSpinEdit1->setValue(12);
    click(form->Button1);
    QVERIFY(!form->isVisible());
    QCOMPARE(t.column("item", "Shape"), QStringList({"12"}));
}

void TestTableDialogs::spinBoxesTakeDigitsOnly()
{
    BatchFillDialog form;
    TRzSpinEdit *box = form.RzSpinEdit1;
    // The range is ±9999999999999, and the maximum reads back exactly as a qint64 through
    // intValue.
    QCOMPARE(box->minimum(), -9999999999999.0);
    QCOMPARE(box->maximum(), 9999999999999.0);
    QCOMPARE(box->toolTip(), QStringLiteral("基础数值，从第一个值开始"));
    QCOMPARE(form.RzSpinEdit2->toolTip(), QStringLiteral("每次增长的数值，如不需要增长填写0即可"));
    form.show();
    box->setFocus();
    box->selectAll();
    // Typed keys keep only digits and a leading minus: "-1a2.3 x4" becomes "-1234".
    QTest::keyClicks(box, QStringLiteral("-1a2.3 x4"));
    QCOMPARE(box->text(), QStringLiteral("-1234"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("-123"));
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("9999999999999"));
    box->interpretText();
    QCOMPARE(box->intValue(), qint64(9999999999999));
}

void TestTableDialogs::keywordReplaceOpensOnTablePagesOnly()
{
    TableTree t;
    Session s;
    KeywordReplaceDialog *form = s.form->keywordReplaceDialog();
    QCOMPARE(form->windowTitle(), QStringLiteral("关键字替换"));
    // The dialog opens from pages 0 and 1 only; page 2 leaves it hidden.
    s.page(2);
    s.form->N13Click();
    QVERIFY(!form->isVisible());
    s.page(1);
    s.form->N13Click();
    QVERIFY(form->isVisible());
    // Opening on page 1 picks RadioButton2 and enables CheckBox1. Opening on page 0 picks
    // RadioButton1 and disables CheckBox1 without clearing its tick.
    QVERIFY(form->RadioButton2->isChecked());
    QVERIFY(form->CheckBox1->isEnabled());
    form->CheckBox1->setChecked(true);
    form->reject();
    s.page(0);
    s.form->N13Click();
    QVERIFY(form->RadioButton1->isChecked());
    QVERIFY(!form->CheckBox1->isEnabled());
    QVERIFY(form->CheckBox1->isChecked());  // the tick stays while disabled
    click(form->RadioButton2);
    QVERIFY(form->CheckBox1->isEnabled());
    form->reject();
}

void TestTableDialogs::keywordReplaceRuns()
{
    TableTree t;
    t.exec(
        "insert into monster(ClassID, Name) values(200000, '鹿'), (200001, '狼'), (200002, '猪')");
    // A file named after the monster 鹿. With CheckBox1 ticked the replace renames it to the new
    // name.
    t.tree.writeFile("Mir200/Envir/MonItems/鹿.txt", "deer");
    Session s;
    s.page(1);
    // The grid's search text must survive the replace, and with it the one-row view.
    s.tab(1)->grid()->setSearchText(QStringLiteral("猪"));
    s.form->N13Click();
    KeywordReplaceDialog *form = s.form->keywordReplaceDialog();
    // Blank and whitespace-only lines are dropped from both boxes, and the boxes are rewritten
    // with what is left. This gives 鹿, " 狼" against 梅花鹿, 灰狼.
    form->Memo1->setPlainText(QStringLiteral("鹿\n\n 狼\n"));
    form->Memo2->setPlainText(QStringLiteral("梅花鹿\n  \n灰狼"));
    form->CheckBox1->setChecked(true);
    // The next change preview is answered with yes, so the replace goes ahead without a dialog
    // stopping the test.
    ChangePreviewDialog::answerNext(true);
    click(form->Button1);
    QCOMPARE(m_messages->texts(), QStringList({"替换完成！"}));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("鹿\n 狼"));
    QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("梅花鹿\n灰狼"));
    // " 狼" keeps its blank and matches nothing.
    QCOMPARE(t.column("monster", "Name"), QStringList({"梅花鹿", "狼", "猪"}));
    QVERIFY(QFile::exists(t.tree.path("Mir200/Envir/MonItems/梅花鹿.txt")));
    QVERIFY(!QFile::exists(t.tree.path("Mir200/Envir/MonItems/鹿.txt")));
    QCOMPARE(s.tab(1)->grid()->searchText(), QStringLiteral("猪"));
    QCOMPARE(s.dm->UniMonster.recordCount(), 1);
    // The run leaves exactly one backup directory under Mud2/DB/Back.
    QCOMPARE(QDir(t.tree.path("Mud2/DB/Back")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
             1);
    form->reject();
}

void TestTableDialogs::keywordReplaceRefusals()
{
    TableTree t;
    t.exec("insert into item(ClassID, Name) values(0, 'a')");
    Session s;
    s.form->N13Click();
    KeywordReplaceDialog *form = s.form->keywordReplaceDialog();
    form->Memo1->setPlainText(QStringLiteral("a"));
    // The second box holds only blank lines, so the first click gets the empty-data refusal. The
    // second click gets the count-mismatch refusal, two lines against one.
    form->Memo2->setPlainText(QStringLiteral("\n \n"));
    click(form->Button1);
    form->Memo1->setPlainText(QStringLiteral("a\nb"));
    form->Memo2->setPlainText(QStringLiteral("x"));
    click(form->Button1);
    QCOMPARE(m_messages->texts(), QStringList({"替换的数据为空！", "替换的数据数量不相等！"}));
    QCOMPARE(t.column("item", "Name"), QStringList({"a"}));
    // A refused replace makes no backup directory at all.
    QVERIFY(!QDir(t.tree.path("Mud2/DB/Back")).exists());
    form->reject();
}

QTEST_MAIN(TestTableDialogs)
#include "test_tabledialogs.moc"
