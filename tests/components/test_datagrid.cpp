// The grid over a dataset: search box, frozen columns, titles, empty text,
// selection and editing.
#include "datagrid.h"
#include "dataset.h"
#include "datasetmodel.h"
#include "guard.h"
#include "twolevelheader.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Text columns get the declared type "text"; every other type gets "int".
DatasetColumn col(const QString &name, FieldType type)
{
    DatasetColumn c;
    c.name = name;
    c.type = type;
    c.declaredType = type == FieldType::Text ? QStringLiteral("text") : QStringLiteral("int");
    return c;
}

// ClassID, ClassName, Name, StdMode, Price with the given names.
void fill(Dataset &ds, const QStringList &names)
{
    // Row i holds ClassID i, ClassName "Item_i", the given name, StdMode i % 3 and Price 100 * i;
    // for i = 3 that is Item_3, 0, 300.
    ds.setMemoryColumns({col("ClassID", FieldType::Int32), col("ClassName", FieldType::Text),
                         col("Name", FieldType::Text), col("StdMode", FieldType::Int32),
                         col("Price", FieldType::Int32)});
    ds.open();
    for (int i = 0; i < names.size(); ++i) {
        ds.append();
        ds.setValue(0, i);
        ds.setValue(1, QStringLiteral("Item_%1").arg(i));
        ds.setValue(2, names[i]);
        ds.setValue(3, i % 3);
        ds.setValue(4, 100 * i);
        ds.post();
    }
    // first() leaves row 0 as the current record before the grid is attached.
    ds.first();
}

bool shown(DataGrid &g, int c)
{
    // Frozen columns are hidden in view() and scrolling ones in frozenView(), so a column counts
    // as shown when either half shows it.
    return !g.view()->isColumnHidden(c) || !g.frozenView()->isColumnHidden(c);
}
}  // namespace

class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void searchBoxFiltersTheDataset();
    void frozenColumnsCountVisibleColumns();
    void titlesInTwoLevels();
    void emptyTextShowsWithoutRows();
    void selectionAndCurrentRowFollowEachOther();
    void editingACellPutsTheRowInEditState();
    void modelPassesTheTester();
    void frozenHalfNeverWidensTheWindow();
};

void TestDataGrid::searchBoxFiltersTheDataset()
{
    Dataset ds(QStringLiteral("items"));
    fill(ds, {"屠龙刀", "木剑", "屠龙宝甲", "金创药"});
    DataGrid g;
    g.setDataset(&ds);
    // The search text reaches the dataset at once, with no event loop run, as the next checks
    // assume.
    g.searchEdit()->insert(QStringLiteral("屠龙"));  // as typed (keyClicks takes ASCII only)
    QCOMPARE(ds.searchText(), QStringLiteral("屠龙"));
    // Two of the four names contain the search text.
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(g.model()->rowCount(), 2);
    g.setSearchText(QString());
    QCOMPARE(ds.recordCount(), 4);
    // Numbers match by their text too, case of letters is ignored.
    g.setSearchText(QStringLiteral("item_3"));
    QCOMPARE(ds.recordCount(), 1);
}

void TestDataGrid::frozenColumnsCountVisibleColumns()
{
    Dataset ds(QStringLiteral("items"));
    fill(ds, {"a", "b"});
    DataGrid g;
    g.setDataset(&ds);
    // With two frozen columns, columns 0 and 1 are shown in the frozen half and hidden in the
    // scrolling one.
    g.setFrozenCols(2);
    QVERIFY(!g.frozenView()->isColumnHidden(0));
    QVERIFY(!g.frozenView()->isColumnHidden(1));
    QVERIFY(g.frozenView()->isColumnHidden(2));
    QVERIFY(g.view()->isColumnHidden(0));
    QVERIFY(!g.view()->isColumnHidden(2));
    // Hiding the first two columns moves the frozen pair to the next visible ones.
    ds.setColumnVisible(0, false);
    ds.setColumnVisible(1, false);
    QVERIFY(!shown(g, 0));
    QVERIFY(!shown(g, 1));
    // Hidden columns do not count, so the frozen pair becomes columns 2 and 3.
    QVERIFY(!g.frozenView()->isColumnHidden(2));
    QVERIFY(!g.frozenView()->isColumnHidden(3));
    QVERIFY(!g.view()->isColumnHidden(4));
    for (int c = 2; c < 5; ++c)
        QVERIFY(shown(g, c));
}

void TestDataGrid::titlesInTwoLevels()
{
    Dataset ds(QStringLiteral("skills"));
    fill(ds, {"a"});
    DataGrid g;
    g.setDataset(&ds);
    // The grid installs a TwoLevelHeader as the scrolling view's horizontal header.
    auto *header = qobject_cast<TwoLevelHeader *>(g.view()->horizontalHeader());
    QVERIFY(header);
    QVERIFY(!header->hasTwoLevels());
    const int oneLevel = header->sizeHint().height();
    // "|" splits a title into an upper and a lower level, while the model still reports the whole
    // text.
    ds.setColumnTitle(3, QStringLiteral("未知|MinR"));
    ds.setColumnTitle(4, QStringLiteral("未知|MaxR"));
    QVERIFY(header->hasTwoLevels());
    // A second level makes the header taller than its one-level height.
    QVERIFY(header->sizeHint().height() > oneLevel);
    QCOMPARE(g.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("未知|MinR"));
    // Drawing with merged upper cells must not fail on any section.
    g.resize(600, 300);
    g.show();
    // grab() paints every section, including the merged upper cell over columns 3 and 4.
    QVERIFY(!g.grab().isNull());
}

void TestDataGrid::emptyTextShowsWithoutRows()
{
    Dataset ds(QStringLiteral("items"));
    fill(ds, {"a"});
    DataGrid g;
    g.setDataset(&ds);
    g.setEmptyText(QStringLiteral("暂无数据"));
    g.resize(400, 300);
    g.show();
    QLabel *label = nullptr;
    // The label is found by its text among the viewport's children.
    for (QLabel *l : g.view()->viewport()->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("暂无数据"))
            label = l;
    QVERIFY(label);
    // With one row the empty text stays hidden.
    QVERIFY(!label->isVisible());
    g.setSearchText(QStringLiteral("nothing like this"));
    QVERIFY(label->isVisible());
    g.setSearchText(QString());
    // A closed dataset shows the empty text too, even with the search cleared.
    ds.close();
    QVERIFY(label->isVisible());
}

void TestDataGrid::selectionAndCurrentRowFollowEachOther()
{
    Dataset ds(QStringLiteral("items"));
    fill(ds, {"a", "b", "c", "d"});
    DataGrid g;
    g.setDataset(&ds);
    // setCurrentCell takes row, then column; it moves the dataset's record to row 2.
    g.setCurrentCell(2, 2);
    QCOMPARE(ds.recNo(), 2);
    // Moving the dataset moves the grid's current index and keeps its column.
    ds.moveTo(3);
    QCOMPARE(g.selectionModel()->currentIndex().row(), 3);
    QCOMPARE(g.currentColumn(), 2);
    QItemSelection sel(g.model()->index(1, 3), g.model()->index(3, 3));
    g.selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    // Three cells of column 3 in rows 1 to 3 give rows 1, 2 and 3.
    QCOMPARE(g.selectedRows(), (QList<int> {1, 2, 3}));
    QCOMPARE(g.selectedCells().size(), 3);
}

void TestDataGrid::editingACellPutsTheRowInEditState()
{
    Dataset ds(QStringLiteral("items"));
    fill(ds, {"a", "b"});
    DataGrid g;
    g.setDataset(&ds);
    g.setCurrentCell(1, 4);
    // The text is converted to the Int32 column and starts an edit on the current row.
    QVERIFY(g.model()->setData(g.model()->index(1, 4), QStringLiteral("777")));
    QCOMPARE(ds.state(), Dataset::State::Edit);
    QCOMPARE(ds.value(4).toLongLong(), 777);
    // A value the column cannot hold is refused and reported, the row keeps its value.
    QString reported;
    // install returns the hook it replaces, which is put back after the refused edit.
    auto previous = ErrorHook::install([&](const QString &t) { reported = t; });
    QVERIFY(!g.model()->setData(g.model()->index(1, 4), QStringLiteral("abc")));
    ErrorHook::install(previous);
    QVERIFY(!reported.isEmpty());
    QCOMPARE(ds.value(4).toLongLong(), 777);
    // Moving to another row posts the pending edit, back to Browse state.
    g.setCurrentCell(0, 4);  // leaving the row posts it
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(ds.valueAt(1, 4).toLongLong(), 777);
}

void TestDataGrid::modelPassesTheTester()
{
    Dataset ds(QStringLiteral("items"));
    fill(ds, {"a", "b", "c"});
    DatasetModel model(&ds);
    // The tester checks the model's signals and counts on every change below: filter, clear,
    // append and post, delete, close and reopen; this test has no checks of its own.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ds.setSearchText(QStringLiteral("b"));
    ds.setSearchText(QString());
    ds.append();
    ds.setValue(2, QStringLiteral("d"));
    ds.post();
    ds.deleteRow();
    ds.close();
    ds.open();
}

// Hiding the columns after the frozen ones, one by one, must not size the frozen
// half for every column on the way: its width is a minimum the window keeps
// (a suit grid of sixty columns once made the main window 5,000 pixels wide).
void TestDataGrid::frozenHalfNeverWidensTheWindow()
{
    QList<DatasetColumn> columns;
    for (int c = 0; c < 60; ++c)
        columns << col(QStringLiteral("C%1").arg(c), FieldType::Int32);
    Dataset ds(QStringLiteral("wide"));
    ds.setMemoryColumns(columns);
    ds.open();
    ds.append();
    ds.setValue(0, 1);
    ds.post();

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *g = new DataGrid;
    layout->addWidget(g);
    g->setFrozenCols(1);
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The dataset arrives after the window is shown and laid out, so columns are built inside a
    // window already at its size.
    g->setDataset(&ds);
    for (int c = 0; c < 60; ++c)
        g->setColumnWidth(c, 90);
    QCoreApplication::processEvents();
    QCOMPARE(window.width(), 600);
    // One frozen column of about 90 pixels must keep its half well under 300 pixels.
    QVERIFY(g->frozenView()->width() < 300);
}

QTEST_MAIN(TestDataGrid)
#include "test_datagrid.moc"
