/*
 * Drives a DatasetModel over the dataset of an ItemView built on an ItemDb fixture, and checks
 * that the model follows each change made through that dataset. The changes covered are filters,
 * search text, appends, cancels, posts, deletes, title and visibility changes, close and open.
 * Where a QAbstractItemModelTester wraps the model, Qt's model contract is checked after each
 * signal. Refused edits go to the error hook, and ScopedHook collects their texts while it lives.
 * Each test builds its own fixture, so the counts it compares come from a fresh four-row item
 * table.
 */
#include "dataset.h"
#include "datasetmodel.h"
#include "dbtestutil.h"
#include "guard.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Collects every text passed to the error hook during its lifetime, then puts back the handler
// that was installed before it.
class ScopedHook {
public:
    ScopedHook()
    {
        // The lambda captures this, so the object must stay where it is (no copy or move) until
        // the destructor reinstalls the previous handler.
        m_prev = ErrorHook::install([this](const QString &t) { texts << t; });
    }
    ~ScopedHook() { ErrorHook::install(m_prev); }
    QStringList texts;

private:
    // Whatever install returned when this hook went in; restoring it in the destructor lets nested
    // hooks unwind in reverse order.
    ErrorHook::Handler m_prev;
};

}  // namespace

class TestDatasetModel : public QObject {
    Q_OBJECT
private slots:
    void passesTheModelTesterThroughEveryChange();
    void showsTextsValuesAndLabels();
    void setDataEditsTheRowAndReportsRefusals();
    void readOnlyAndQueryViewsRefuseEdits();
    void rowChecksFollowBookmarks();
    void disabledControlsKeepTheModelsCounts();
};

void TestDatasetModel::passesTheModelTesterThroughEveryChange()
{
    ItemDb fx;
    ItemView v(fx);
    DatasetModel model(&v.ds);
    // In QtTest mode every contract violation the tester detects during the signals below fails
    // this test, not only the explicit comparisons.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRowCheckBoxes(true);

    // Filter and search combine: StdMode=7 keeps 2 of the 4 rows, and the search text "sword"
    // narrows those 2 to 1.
    v.ds.applyFilter(QStringLiteral("StdMode=7"));
    QCOMPARE(model.rowCount(), 2);
    v.ds.setSearchText(QStringLiteral("sword"));
    QCOMPARE(model.rowCount(), 1);
    v.ds.setSearchText(QString());
    v.ds.clearFilter();
    QCOMPARE(model.rowCount(), 4);

    // An appended row is visible to the model at once (5 rows), and cancel removes it again (4).
    v.ds.append();
    QCOMPARE(model.rowCount(), 5);
    v.ds.cancel();
    QCOMPARE(model.rowCount(), 4);
    v.ds.append();
    // Column 0 carries the UNIQUE ClassID (see the refused post in
    // setDataEditsTheRowAndReportsRefusals), so the new row needs an unused value such as 9 for
    // its post to succeed.
    v.ds.setValue(0, 9);
    v.ds.post();
    QCOMPARE(model.rowCount(), 5);
    v.ds.deleteRow();
    QCOMPARE(model.rowCount(), 4);
    QVERIFY(model.setData(model.index(1, 3), QStringLiteral("改")));
    v.ds.post();
    v.ds.setColumnTitle(3, QStringLiteral("名称"));
    v.ds.setColumnVisible(2, false);
    v.ds.refresh();
    // Closing must shrink the model to 0 rows and 0 columns; reopening must bring back all 4 rows
    // and 60 columns.
    v.ds.close();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    v.ds.open();
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 60);
}

void TestDatasetModel::showsTextsValuesAndLabels()
{
    ItemDb fx;
    ItemView v(fx);
    DatasetModel model(&v.ds);
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("O'Hara"));
    // EditRole returns the stored typed value (qint64 5), while DisplayRole returns its text "5".
    QCOMPARE(model.data(model.index(0, 4), Qt::EditRole), QVariant(qint64(5)));
    QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral("5"));
    QCOMPARE(model.data(model.index(0, 59)).toString(), QString());  // NULL shows empty
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // One title change must emit exactly one headerDataChanged, and headerData must then return
    // the new title.
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    v.ds.setColumnTitle(3, QStringLiteral("名称"));
    QCOMPARE(header.count(), 1);
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("名称"));
    // Without setRowCheckBoxes, CheckStateRole returns an invalid variant.
    QVERIFY(!model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
}

void TestDatasetModel::setDataEditsTheRowAndReportsRefusals()
{
    ItemDb fx;
    ItemView v(fx);
    DatasetModel model(&v.ds);
    ScopedHook hook;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Editing a browsed row moves the cursor to it (recNo 2) and enters Edit state; the value
    // stays in the buffer, so the file still holds Shape 0.
    QVERIFY(model.setData(model.index(2, 5), QStringLiteral("9")));
    QCOMPARE(v.ds.recNo(), 2);
    QCOMPARE(v.ds.state(), Dataset::State::Edit);
    QVERIFY(changed.count() >= 1);
    // The row being edited shows its buffer.
    QCOMPARE(model.data(model.index(2, 5)).toString(), QStringLiteral("9"));
    QCOMPARE(fx.scalar("select Shape from item where ClassID=2").toInt(), 0);

    // A refused value makes setData return false and sends one text naming both the column and the
    // value to the hook.
    QVERIFY(!model.setData(model.index(2, 5), QStringLiteral("300")));
    QCOMPARE(hook.texts.size(), 1);
    QVERIFY(hook.texts[0].contains(QStringLiteral("Shape")) &&
            hook.texts[0].contains(QStringLiteral("300")));

    // Editing another row posts this one first; a refused post keeps the cursor.
    QVERIFY(model.setData(model.index(3, 3), QStringLiteral("剑")));
    // Moving to row 3 posted row 2's buffer, so the file now holds Shape 9.
    QCOMPARE(fx.scalar("select Shape from item where ClassID=2").toInt(), 9);
    // ClassID 0 already belongs to row 0, so posting this row must fail.
    QVERIFY(model.setData(model.index(3, 0), QStringLiteral("0")));
    // Editing row 1 first posts row 3. The engine refuses that post, setData returns false, the
    // engine's text reaches the hook, and the cursor stays on row 3.
    QVERIFY(!model.setData(model.index(1, 3), QStringLiteral("x")));
    QCOMPARE(hook.texts.last(), QStringLiteral("UNIQUE constraint failed: item.ClassID"));
    QCOMPARE(v.ds.recNo(), 3);
    // Cancel drops the unposted buffer, so row 3 shows its stored name again instead of the edited
    // one.
    v.ds.cancel();
    QCOMPARE(model.data(model.index(3, 3)).toString(), QStringLiteral("Sword"));
}

void TestDatasetModel::readOnlyAndQueryViewsRefuseEdits()
{
    ItemDb fx;
    ItemView v(fx);
    DatasetModel model(&v.ds);
    QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
    // Read-only clears ItemIsEditable and makes setData refuse without leaving Browse state.
    model.setReadOnly(true);
    QVERIFY(!(model.flags(model.index(0, 3)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 3), QStringLiteral("x")));
    QCOMPARE(v.ds.state(), Dataset::State::Browse);

    // A dataset built from a query instead of a table; its cells are never editable, even without
    // setReadOnly.
    Dataset q(QStringLiteral("SuitesSkillQuery1"));
    q.setQuery(&v.db, QStringLiteral("select SkillID,SkillName from skill"));
    q.open();
    DatasetModel qm(&q);
    QAbstractItemModelTester tester(&qm, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(qm.rowCount(), 2);
    QVERIFY(!(qm.flags(qm.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(!qm.setData(qm.index(0, 1), QStringLiteral("x")));
}

void TestDatasetModel::rowChecksFollowBookmarks()
{
    ItemDb fx;
    ItemView v(fx);
    DatasetModel model(&v.ds);
    // By default the boxes sit only in column 0.
    model.setRowCheckBoxes(true);
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable));
    // setData with CheckStateRole and setRowChecked both mark a row; rows 2 and 3 are now checked.
    QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    model.setRowChecked(3, true);
    QCOMPARE(model.data(model.index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // The check stays with its row when the rows above it are filtered away.
    v.ds.applyFilter(QStringLiteral("StdMode=31"));
    // Only one row has StdMode=31, and it must still show as checked after the filter moves it to
    // row 0.
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.isRowChecked(0));
    v.ds.clearFilter();
    QVERIFY(model.isRowChecked(2) && model.isRowChecked(3) && !model.isRowChecked(1));
    // Both checked rows come back as bookmarks, row 2 first and then row 3.
    QCOMPARE(model.checkedBookmarks(), (QList<qint64> {v.ds.bookmarkAt(2), v.ds.bookmarkAt(3)}));

    v.ds.moveTo(2);
    // Deleting row 2 drops its check, and the row below moves up carrying its own check.
    v.ds.deleteRow();
    QCOMPARE(model.checkedBookmarks().size(), 1);
    QVERIFY(model.isRowChecked(2));  // the former row 3
    model.setRowChecked(2, false);
    QVERIFY(model.checkedBookmarks().isEmpty());

    // A list that shows only its name column carries the boxes there.
    model.setRowChecked(0, true);
    // Moving the box column carries row 0's existing check with it; column 0 loses its boxes.
    model.setCheckColumn(3);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable));
    QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsUserCheckable);
    QCOMPARE(model.data(model.index(0, 3), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!model.data(model.index(0, 0), Qt::CheckStateRole).isValid());
}

void TestDatasetModel::disabledControlsKeepTheModelsCounts()
{
    ItemDb fx;
    ItemView v(fx);
    DatasetModel model(&v.ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // With controls disabled the model is not told of the filter or the delete, so it keeps its
    // old count of 4; data for row 3, which the dataset no longer has, is invalid.
    v.ds.disableControls();
    v.ds.applyFilter(QStringLiteral("StdMode=7"));
    v.ds.first();
    v.ds.deleteRow();
    // Until enabled the model answers with what the view was last told.
    QCOMPARE(model.rowCount(), 4);
    QVERIFY(!model.data(model.index(3, 0)).isValid());
    QCOMPARE(reset.count(), 0);
    // Enabling sends a single modelReset. After it, 1 row is left: StdMode=7 gave 2 rows, and the
    // first of them was deleted.
    v.ds.enableControls();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("2"));
}

// Runs this test class with the given arguments and returns QTest::qExec's result.
int runDatasetModelTests(int argc, char **argv)
{
    TestDatasetModel t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_datasetmodel.moc"
