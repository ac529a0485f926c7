// A large item table in the real main window: the grid shows its first rows
// at once and the rest arrive while the operator goes on working.
#include "appsession.h"
#include "bigtable.h"
#include "changepreviewdialog.h"
#include "datagrid.h"
#include "fixture.h"
#include "gamedata.h"
#include "messages.h"
#include "settingsstore.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The sample tree with `rows` items instead of its few (ClassID firstId on).
ServerTree bigTree(int rows, int firstId = 0)
{
    ServerTree tree;
    GameDatabase db;
    db.open(tree.database());
    db.exec(QStringLiteral("delete from item"));
    db.close();
    fillBigItemTable(tree.database(), rows, firstId);
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), tree.root());
    return tree;
}

void clickCentre(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The main window on the sample tree with `rows` items, the settings and the
// tree living as long as it.
struct BigItemWindow {
    explicit BigItemWindow(int rows) : tree(bigTree(rows)) {}
    bool activate()
    {
        s.form->activateWindow();
        return QTest::qWaitForWindowActive(s.form.get());
    }
    TestSettings settings;
    const ServerTree tree;
    Session s;
};

QLabel *loadStatus(const Session &s)
{
    return s.find<QLabel>(QStringLiteral("LoadStatus"));
}

}  // namespace

class TestBackgroundLoadWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    void cleanup()
    {
        ChangePreviewDialog::clearActions();
        m_messages.reset();
    }

    void searchTypedWhileRowsArrive();
    void renumberingStartedWhileRowsArriveWaitsForThem();
    void leavingTheTableStopsItsRead_data();
    void leavingTheTableStopsItsRead();
    void monsterTabOpensWithFirstRowsThenTheRest();
    void searchFoundOnlyInLaterRows();

private:
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

void TestBackgroundLoadWindow::searchTypedWhileRowsArrive()
{
    constexpr int rows = 200000;
    BigItemWindow w(rows);
    QVERIFY(w.activate());
    Session &s = w.s;
    DataGrid *grid = s.tab(0)->grid();
    Dataset &items = s.dm->UniStdItems;
    QTableView *view = grid->view();
    // The first screenful is there before the rest of the table.
    QVERIFY(items.loading());
    QVERIFY(view->model()->rowCount() > 0);
    QVERIFY(view->model()->rowCount() < rows);
    QVERIFY(view->rowAt(view->viewport()->height() - 1) >= 0);

    QLineEdit *search = grid->searchEdit();
    clickCentre(search);
    QTRY_VERIFY(search->hasFocus());
    for (const QChar c : QStringLiteral("物品7"))
        QTest::sendKeyEvent(QTest::Click, search, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(search->text(), QStringLiteral("物品7"));
    QVERIFY(items.loading());
    // What the rows so far hold, said to be part of the answer.
    const int partial = view->model()->rowCount();
    QVERIFY(loadStatus(s)->isVisible());
    QVERIFY2(loadStatus(s)->text().startsWith(QStringLiteral("搜索结果不完整：物品表已读 ")),
             qPrintable(loadStatus(s)->text()));

    QTRY_VERIFY_WITH_TIMEOUT(!items.loading(), 120000);
    // Every item whose name holds the text: Name is "物品<i % 1000>", NULL every 97th row.
    int expected = 0;
    for (int i = 0; i < rows; ++i)
        if (i % 97 != 0 && QString::number(i % 1000).startsWith(u'7'))
            ++expected;
    QCOMPARE(view->model()->rowCount(), expected);
    QVERIFY(partial < expected);
    QVERIFY(loadStatus(s)->isHidden());
    QCOMPARE(items.table().rowCount(), rows);
}

void TestBackgroundLoadWindow::renumberingStartedWhileRowsArriveWaitsForThem()
{
    constexpr int rows = 60000;
    TestSettings settings;
    const ServerTree tree = bigTree(rows, 1000);
    Session s;
    Dataset &items = s.dm->UniStdItems;
    QVERIFY(items.loading());
    // Whether the wait showed how far the read had got (looked at, never answered).
    bool progressShown = false;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        if (auto *p = s.form->findChild<QProgressDialog *>(QStringLiteral("LoadProgress")))
            progressShown = progressShown || p->isVisible();
    });
    look.start(1);
    ChangePreviewDialog::answerNext(true);
    clickCentre(s.tab(0)->sortButton());
    look.stop();
    QVERIFY(progressShown);
    QCOMPARE(m_messages->texts(), QStringList {QStringLiteral("排序完成！")});
    QVERIFY(!items.loading());
    GameDatabase db;
    db.open(tree.database());
    // Every row renumbered from 0, none left with its old number.
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from item")).toInt(), rows);
    QCOMPARE(db.scalar(QStringLiteral("select max(ClassID) from item")).toInt(), rows - 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from item where ClassName = 'Item_' || "
                                      "ClassID"))
                 .toInt(),
             rows);
    QCOMPARE(items.recordCount(), rows);
    QCOMPARE(items.textAt(rows - 1, 0), QString::number(rows - 1));
}

void TestBackgroundLoadWindow::leavingTheTableStopsItsRead_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("window closed") << true;
    QTest::newRow("server root changed") << false;
}

void TestBackgroundLoadWindow::leavingTheTableStopsItsRead()
{
    QFETCH(bool, closeWindow);
    TestSettings settings;
    const ServerTree tree = bigTree(200000);
    const ServerTree other;  // the sample tree with its few items
    Session s;
    Dataset &items = s.dm->UniStdItems;
    QVERIFY(items.loading());
    if (closeWindow) {
        QVERIFY(s.form->close());
        QVERIFY(!items.loading());
        QTest::qWait(50);  // a call the reader posted finds nothing
        return;  // the session ends: the view and its connection go
    }
    QLineEdit *root = s.rootField();
    clickCentre(root);
    root->selectAll();
    QTest::keyClicks(root, other.root());
    QVERIFY(!items.loading());
    QCOMPARE(s.dm->UniConnection1.fileName(), other.database());
    GameDatabase db;
    db.open(other.database());
    QTest::qWait(50);
    QCOMPARE(items.recordCount(), db.scalar(QStringLiteral("select count(*) from item")).toInt());
}

void TestBackgroundLoadWindow::monsterTabOpensWithFirstRowsThenTheRest()
{
    constexpr int rows = 60000;
    TestSettings settings;
    const ServerTree tree;
    {
        GameDatabase db;
        db.open(tree.database());
        db.exec(QStringLiteral("delete from monster"));
        db.exec(QStringLiteral("with recursive k(i) as (select 0 union all select i + 1 from k "
                               "where i < %1) insert into monster (ClassID, ClassName, Name) "
                               "select 200000 + i, 'mon_' || i, '怪物' || i from k")
                    .arg(rows - 1));
    }
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), tree.root());
    Session s;
    s.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
    Dataset &monsters = s.dm->UniMonster;
    QVERIFY(monsters.openPending());
    // The operator is in the item grid, then chooses the monster tab: the
    // focus leaving the item page must not read the whole table there and then.
    QTableView *items = s.tab(0)->grid()->view();
    clickCentre(items->viewport());
    QTRY_VERIFY(items->hasFocus());
    QTabBar *bar = s.form->pageControl()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(s.form->pageControl()->currentIndex(), 1);
    QVERIFY(monsters.loading());
    QTableView *view = s.tab(1)->grid()->view();
    QVERIFY(view->model()->rowCount() > 0);
    QVERIFY(view->model()->rowCount() < rows);
    QTRY_VERIFY_WITH_TIMEOUT(!monsters.loading(), 120000);
    QCOMPARE(monsters.table().rowCount(), rows);
    QCOMPARE(view->model()->rowCount(), rows);
    QCOMPARE(monsters.textAt(rows - 1, 0), QString::number(200000 + rows - 1));
}

void TestBackgroundLoadWindow::searchFoundOnlyInLaterRows()
{
    constexpr int rows = 60000;
    BigItemWindow w(rows);
    QVERIFY(w.activate());
    Session &s = w.s;
    DataGrid *grid = s.tab(0)->grid();
    Dataset &items = s.dm->UniStdItems;
    QTableView *view = grid->view();
    QLabel *empty = nullptr;
    for (QLabel *l : view->viewport()->findChildren<QLabel *>())
        if (l->text() == grid->emptyText())
            empty = l;
    QVERIFY(empty);
    QLineEdit *search = grid->searchEdit();
    clickCentre(search);
    QTRY_VERIFY(search->hasFocus());
    // Only the Price of row 59997 holds it (100000 + ClassID in every third row).
    QTest::keyClicks(search, QStringLiteral("159997"));
    QVERIFY(items.loading());
    QCOMPARE(view->model()->rowCount(), 0);
    QVERIFY(empty->isVisible());
    // The one row comes with the last batches: shown, current, the empty text gone.
    QTRY_VERIFY_WITH_TIMEOUT(!items.loading(), 120000);
    QCOMPARE(view->model()->rowCount(), 1);
    QVERIFY(empty->isHidden());
    const QModelIndex current = view->selectionModel()->currentIndex();
    QVERIFY(current.isValid());
    QCOMPARE(current.row(), 0);
    QCOMPARE(items.recNo(), 0);
    QCOMPARE(items.textAt(0, 0), QStringLiteral("59997"));
}

QTEST_MAIN(TestBackgroundLoadWindow)
#include "test_bgload.moc"
