// Edit buttons of grid columns: drawn in every cell of a bound column, opened
// by a click on the button, by F4 or Alt+Down on the cell and from the in-place
// editor, and kept by field name when the view's columns are rebuilt.
#include "datagrid.h"
#include "dataset.h"
#include "datasetmodel.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {
DatasetColumn col(const QString &name, FieldType type)
{
    DatasetColumn c;
    c.name = name;
    c.type = type;
    c.declaredType = type == FieldType::Text ? QStringLiteral("text") : QStringLiteral("int");
    return c;
}

// Three rows where column 2, AniCount, holds 4, 5 and 6, and column 3, Price, holds 0, 10 and 20.
void fill(Dataset &ds)
{
    ds.setMemoryColumns({col("ClassID", FieldType::Int32), col("Name", FieldType::Text),
                         col("AniCount", FieldType::Int32), col("Price", FieldType::Int32)});
    ds.open();
    for (int i = 0; i < 3; ++i) {
        ds.append();
        ds.setValue(0, i);
        ds.setValue(1, QStringLiteral("n%1").arg(i));
        ds.setValue(2, i + 4);
        ds.setValue(3, 10 * i);
        ds.post();
    }
    ds.first();
}

// The grid is shown and exposed before any test, so visualRect and mouse clicks work on real
// geometry; frozen decides which half holds column 2.
struct Grid {
    Dataset ds {QStringLiteral("items")};
    DataGrid grid;
    Grid(int frozen = 0)
    {
        fill(ds);
        grid.setDataset(&ds);
        grid.setFrozenCols(frozen);
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }
};
}  // namespace

class TestEditButton : public QObject {
    Q_OBJECT
private slots:
    void clickOnTheButtonOnly_data();
    void clickOnTheButtonOnly();
    void keysOpenOnlyBoundColumns_data();
    void keysOpenOnlyBoundColumns();
    void keyInTheCellEditorCommitsFirst();
    void bindingOutlivesReopenAndIgnoresCase();
};

void TestEditButton::clickOnTheButtonOnly_data()
{
    QTest::addColumn<int>("frozen");
    QTest::newRow("scrolling part") << 0;
    // With three frozen columns, column 2 sits in the frozen half.
    QTest::newRow("frozen part") << 3;
}

void TestEditButton::clickOnTheButtonOnly()
{
    QFETCH(int, frozen);
    Grid g(frozen);
    g.grid.setEditButton(QStringLiteral("AniCount"), true);
    QSignalSpy spy(&g.grid, &DataGrid::dropDownRequested);
    // editButtonViewport returns the viewport of whichever half holds the column.
    QWidget *viewport = g.grid.editButtonViewport(2);
    QCOMPARE(viewport, frozen ? g.grid.frozenView()->viewport() : g.grid.view()->viewport());
    const QRect button = g.grid.editButtonRect(1, 2);
    QTableView *view = frozen ? g.grid.frozenView() : g.grid.view();
    const QRect cell = view->visualRect(g.grid.model()->index(1, 2));
    QVERIFY(cell.contains(button));
    // The button sits at the cell's right edge, no more than 2 pixels in.
    QVERIFY(button.right() <= cell.right() && button.right() >= cell.right() - 2);
    QVERIFY(button.width() < cell.width() / 2);

    // Elsewhere in the cell: no editor.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(cell.left() + 3, cell.center().y()));
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.ds.recNo(), 1);

    QTest::mouseClick(viewport, Qt::LeftButton, {}, g.grid.editButtonRect(2, 2).center());
    // QTRY_COMPARE waits, since the signal may arrive after the event loop runs.
    QTRY_COMPARE(spy.count(), 1);
    // dropDownRequested carries the row and the column.
    QCOMPARE(spy.first(), (QList<QVariant> {2, 2}));
    QCOMPARE(g.ds.recNo(), 2);
    QCOMPARE(g.grid.currentColumn(), 2);
    // Column 1 has no button, so its rect is empty.
    QVERIFY(g.grid.editButtonRect(1, 1).isEmpty());
}

void TestEditButton::keysOpenOnlyBoundColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::newRow("F4") << 2 << int(Qt::Key_F4) << int(Qt::NoModifier) << true;
    QTest::newRow("Alt+Down") << 2 << int(Qt::Key_Down) << int(Qt::AltModifier) << true;
    // Plain Down is left to the view for moving between rows; only F4 without modifiers and
    // Alt+Down open the editor.
    QTest::newRow("Down moves on") << 2 << int(Qt::Key_Down) << int(Qt::NoModifier) << false;
    QTest::newRow("Alt+F4 is not ours") << 2 << int(Qt::Key_F4) << int(Qt::AltModifier) << false;
    QTest::newRow("F4 in a column without button")
        << 3 << int(Qt::Key_F4) << int(Qt::NoModifier) << false;
}

void TestEditButton::keysOpenOnlyBoundColumns()
{
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    Grid g;
    g.grid.setEditButton(QStringLiteral("AniCount"), true);
    QSignalSpy spy(&g.grid, &DataGrid::dropDownRequested);
    g.grid.setCurrentCell(0, column);
    // Keys and modifiers are stored as int in the data table and cast back here.
    QTest::keyClick(g.grid.view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), opens ? 1 : 0);
    if (opens)
        QCOMPARE(spy.first(), (QList<QVariant> {0, column}));
}

void TestEditButton::keyInTheCellEditorCommitsFirst()
{
    Grid g;
    g.grid.setEditButton(QStringLiteral("AniCount"), true);
    QSignalSpy spy(&g.grid, &DataGrid::dropDownRequested);
    g.grid.setCurrentCell(1, 2);
    // Opens the in-place editor on AniCount of row 1.
    g.grid.view()->edit(g.grid.model()->index(1, 2));
    auto *editor = g.grid.view()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // The editor leaves the button visible.
    QVERIFY(editor->geometry().right() < g.grid.editButtonRect(1, 2).left());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("42"));
    // F4 inside the editor first writes "42" to the dataset, then emits the signal.
    QTest::keyClick(editor, Qt::Key_F4);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first(), (QList<QVariant> {1, 2}));
    QCOMPARE(g.ds.state(), Dataset::State::Edit);
    // The commit leaves the row in Edit state holding 42.
    QCOMPARE(g.ds.value(2).toInt(), 42);
}

void TestEditButton::bindingOutlivesReopenAndIgnoresCase()
{
    Grid g;
    // The binding is kept by field name with case ignored: "ANICOUNT" binds column 2.
    g.grid.setEditButton(QStringLiteral("ANICOUNT"), true);
    QVERIFY(g.grid.hasEditButton(2));
    QVERIFY(!g.grid.hasEditButton(1));
    // Opened again with the column elsewhere: the button goes with the field.
    g.ds.close();
    // After reopening, AniCount is column 1, and the button moves with it.
    g.ds.setMemoryColumns({col("ClassID", FieldType::Int32), col("AniCount", FieldType::Int32)});
    g.ds.open();
    g.ds.append();
    g.ds.setValue(1, 5);
    g.ds.post();
    QVERIFY(g.grid.hasEditButton(1));
    QVERIFY(!g.grid.hasEditButton(0));
    QVERIFY(!g.grid.editButtonRect(0, 1).isEmpty());
    // Unbinding also ignores case.
    g.grid.setEditButton(QStringLiteral("anicount"), false);
    QVERIFY(!g.grid.hasEditButton(1));
    QVERIFY(g.grid.editButtonRect(0, 1).isEmpty());
}

QTEST_MAIN(TestEditButton)
#include "test_editbutton.moc"
