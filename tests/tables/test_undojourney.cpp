// Undo as the operator meets it in the main window: a cell typed into the
// item grid and saved by moving on, Ctrl+Z and Ctrl+Y in the grid, the "编辑"
// menu naming what it undoes, and the keys left alone on the other tabs.
#include "datasetmodel.h"
#include "documentundo.h"
#include "messages.h"
#include "tablesession.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QUndoStack>

class TestUndoJourney : public QObject {
    Q_OBJECT
private slots:
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    void cleanup() { m_messages.reset(); }
    void typedCellUndoneByKeysAndMenu();
    void pendingTypingIsUndoneToo();

private:
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

namespace {

// The grid half that shows a column, and the cell's centre in it.
QTableView *cellAt(DataGrid *grid, int row, int column, QPoint *centre)
{
    QTableView *half = grid->view()->isColumnHidden(column) ? grid->frozenView() : grid->view();
    *centre = half->visualRect(grid->model()->index(row, column)).center();
    return half;
}

// Clicks a cell and types text into it as the operator does: the first key
// opens the editor, the rest go where the focus is, Enter ends the editor.
void typeIntoCell(DataGrid *grid, int row, int column, const QString &text)
{
    QPoint centre;
    QTableView *half = cellAt(grid, row, column, &centre);
    QTest::mouseClick(half->viewport(), Qt::LeftButton, {}, centre);
    QTest::keyClick(half, text.front().toLatin1());
    QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor hands its text over queued
}

void keys(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

}  // namespace

void TestUndoJourney::typedCellUndoneByKeysAndMenu()
{
    TableTree t;
    t.addItems({0, 1, 2});
    Session s;
    QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
    DataGrid *grid = s.tab(0)->grid();
    Dataset &v = s.dm->UniStdItems;
    QAction *undo = s.form->undoAction();
    QAction *redo = s.form->redoAction();
    QCOMPARE(s.form->editMenu()->title(), QStringLiteral("编辑"));
    QVERIFY(!undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("撤销"));

    typeIntoCell(grid, 1, v.columnIndex("Name"), QStringLiteral("abc"));
    QCOMPARE(v.state(), Dataset::State::Edit);
    keys(Qt::Key_Down, {});  // moving on saves the row
    QTRY_COMPARE(t.column("item", "Name"), (QStringList {"i0", "abc", "i2"}));
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("撤销 修改记录"));
    QVERIFY(!redo->isEnabled());

    keys(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.column("item", "Name"), (QStringList {"i0", "i1", "i2"}));
    QCOMPARE(v.textAt(1, v.columnIndex("Name")), QStringLiteral("i1"));
    QVERIFY(!undo->isEnabled());
    QCOMPARE(redo->text(), QStringLiteral("重做 修改记录"));

    keys(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(t.column("item", "Name"), (QStringList {"i0", "abc", "i2"}));
    keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // the other redo key: nothing left
    keys(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t.column("item", "Name"), (QStringList {"i0", "i1", "i2"}));
    keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(t.column("item", "Name"), (QStringList {"i0", "abc", "i2"}));

    // The menu does the same.
    undo->trigger();
    QCOMPARE(t.column("item", "Name"), (QStringList {"i0", "i1", "i2"}));
    redo->trigger();
    QCOMPARE(t.column("item", "Name"), (QStringList {"i0", "abc", "i2"}));

    // A changed row refuses the undo and says so in the status bar; the stack stays.
    t.exec("update item set Name='server' where ClassID=1");
    undo->trigger();
    QVERIFY2(s.status().contains(QStringLiteral("已被其他程序修改，无法撤销“修改记录”")),
             qPrintable(s.status()));
    QCOMPARE(t.column("item", "Name"), (QStringList {"i0", "server", "i2"}));
    QVERIFY(undo->isEnabled());

    // On the drop-rate tab the keys are not the table's, and the menu has nothing to undo.
    s.page(3);
    QVERIFY(!undo->isEnabled());
    QWidget *monsters = s.find<QWidget>(QStringLiteral("TreeView1"));
    QVERIFY(monsters);
    monsters->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), monsters);
    keys(Qt::Key_Z, Qt::ControlModifier);
    s.page(0);
    QVERIFY(undo->isEnabled());
    QCOMPARE(s.tab(0)->undoStack()->stack()->index(), 1);
}

void TestUndoJourney::pendingTypingIsUndoneToo()
{
    TableTree t;
    t.addItems({0, 1});
    Session s;
    QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
    DataGrid *grid = s.tab(0)->grid();
    Dataset &v = s.dm->UniStdItems;
    // Typed but not saved yet: Ctrl+Z saves the row and takes it back at once.
    typeIntoCell(grid, 0, v.columnIndex("Name"), QStringLiteral("xy"));
    QCOMPARE(v.state(), Dataset::State::Edit);
    keys(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(v.state(), Dataset::State::Browse);
    QCOMPARE(t.column("item", "Name"), (QStringList {"i0", "i1"}));
    QCOMPARE(v.textAt(0, v.columnIndex("Name")), QStringLiteral("i0"));
    QCOMPARE(s.form->redoAction()->text(), QStringLiteral("重做 修改记录"));
}

QTEST_MAIN(TestUndoJourney)
#include "test_undojourney.moc"
