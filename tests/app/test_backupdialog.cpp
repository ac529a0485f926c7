// "备份管理" driven through the real main window offscreen, as an operator
// does: restore a backup, see its rows, undo the restore from the same list;
// look at a backup read-only and go back; unusable and locked cases.
#include "appsession.h"
#include "backup.h"
#include "backupdialog.h"
#include "clock.h"
#include "datagrid.h"
#include "datasetmodel.h"
#include "fixture.h"
#include "gamedatabase.h"
#include "messages.h"
#include "settingsstore.h"
#include "statusline.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {

// The fixed time the sort backup is stamped with; the list's date column and the folder name both
// come from it, so the tests can name that backup exactly.
const QDateTime kFirst(QDate(2025, 10, 3), QTime(13, 17, 9));

void setClock(const QDateTime &t)
{
    // Each backup name comes from this clock, so a later step moves it on by 60 or 120 seconds to
    // give the next backup a name of its own.
    Clock::setSource([t] { return t; });
}

// The item names of the database file, in ClassID order, read on a connection of its own.
QStringList namesInFile(const QString &file)
{
    // A connection of its own reads what the file holds on disk, apart from the grid's view, so a
    // check can compare the file with what the grid shows.
    GameDatabase db;
    db.openReadOnly(file);
    auto st = db.prepare(QStringLiteral("select Name from item order by ClassID"));
    QStringList names;
    while (st->step())
        names << st->text(0);
    return names;
}

// The item names the grid's view shows, in ClassID order.
QStringList namesShown(Dataset &items)
{
    // The QMap is keyed by ClassID and keeps its keys in ascending order, so values() comes out in
    // the same order as namesInFile's "order by ClassID"; rows sharing a ClassID would collapse
    // into one entry.
    const int id = items.columnIndex(QStringLiteral("ClassID"));
    const int name = items.columnIndex(QStringLiteral("Name"));
    QMap<qint64, QString> byId;
    for (int r = 0; r < items.recordCount(); ++r)
        byId.insert(items.valueAt(r, id).toLongLong(), items.textAt(r, name));
    return byId.values();
}

void click(QWidget *w)
{
    QVERIFY(w);
    // A hidden or disabled widget would not take an operator's click, so the test fails there and
    // names the widget.
    QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(w->objectName()));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Clicks the row of the backup list whose name starts with prefix.
void clickBackup(QTableWidget *list, const QString &prefix)
{
    for (int r = 0; r < list->rowCount(); ++r) {
        // The first row whose name starts with the prefix is taken; "排序_" matches only the sort
        // backup, while a full name tells the two "恢复_" backups apart.
        if (list->item(r, 0)->text().startsWith(prefix)) {
            list->scrollToItem(list->item(r, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(r, 0)).center());
            return;
        }
    }
    // Reached only when no row matches the prefix; the test is marked failed.
    QFAIL(qPrintable(QStringLiteral("no backup %1 in the list").arg(prefix)));
}

// The text of column 4, the backup's state, for the first row matching the prefix; an empty string
// when no row matches.
QString stateOf(QTableWidget *list, const QString &prefix)
{
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->text().startsWith(prefix))
            return list->item(r, 4)->text();
    return QString();
}

// The setup every test starts from: test settings, scripted message answers, a sample server tree
// holding one sort backup and changed rows, and the main window opened on that tree.
struct Journey {
    TestSettings settings;
    ScopedScriptedMessages messages;
    ServerTree tree;
    QStringList before;  // the items when the backup was made
    QStringList after;  // the items the operator changed them to
    std::unique_ptr<Session> s;
    BackupDialog *dialog = nullptr;
    QTableWidget *list = nullptr;

    Journey()
    {
        setClock(kFirst);
        // The server root goes into the settings before the Session is built, so the main window
        // opens this tree's database.
        SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                      tree.root());
        {
            GameDatabase db;
            db.open(tree.database());
            // The "排序_" backup is taken before any change, and before is read right after, so
            // before is exactly what that backup holds.
            BackupDB(&db, tree.root(), BackupSort);
            before = namesInFile(tree.database());
            // Rows with an even ClassID go and every remaining name gets "改" appended; with
            // ClassIDs 0, 1 and 2 only row 1 is left, under its new name, so after differs from
            // before in both count and names.
            db.exec(QStringLiteral("delete from item where ClassID % 2 = 0;"
                                   "update item set Name = Name || '改'"));
            after = namesInFile(tree.database());
        }
        // A backup whose folder lost its file.
        QDir().mkpath(tree.path(QStringLiteral("Mud2/DB/Back/导入_2025年10月01日08时00分00秒")));
        // The window is built last, so it opens on the changed file.
        s = std::make_unique<Session>();
    }
    ~Journey()
    {
        // The window goes first, while the fixed clock is still set; the clock source is cleared
        // afterwards.
        s.reset();
        Clock::setSource({});
    }
    Dataset &items() const { return s->dm->UniStdItems; }
    QPushButton *button(const char *name) const
    {
        return dialog->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    void openDialog()
    {
        click(s->find<QPushButton>(QStringLiteral("BackupManagerButton")));
        dialog = s->form->findChild<BackupDialog *>(QStringLiteral("BackupManager"));
        QVERIFY(dialog && dialog->isVisible());
        list = dialog->findChild<QTableWidget *>(QStringLiteral("BackupList"));
        QVERIFY(list);
    }
};

}  // namespace

class TestBackupDialog : public QObject {
    Q_OBJECT
private slots:
    void restoreThenUndoTheRestore();
    void lookAtABackupReadOnlyAndGoBack();
    void unusableAndLockedAreRefused();
    void checkOnDemand();
};

void TestBackupDialog::restoreThenUndoTheRestore()
{
    Journey j;
    QCOMPARE(namesShown(j.items()), j.after);
    j.openDialog();
    // The sort backup and the empty import folder.
    QCOMPARE(j.list->rowCount(), 2);
    // Row 0 is the newest backup.
    QCOMPARE(j.list->item(0, 1)->text(), QStringLiteral("排序"));
    QCOMPARE(j.list->item(0, 2)->text(), QStringLiteral("2025-10-03 13:17:09"));

    // One minute on, so the safety backup the restore makes is named 13时18分09秒, the name clicked
    // below.
    setClock(kFirst.addSecs(60));
    clickBackup(j.list, QStringLiteral("排序_"));
    j.messages.setNextAnswer(Messages::Yes);
    click(j.button("RestoreButton"));
    // The confirm question, then the result message.
    QCOMPARE(j.messages.shown.size(), 2);
    QCOMPARE(j.messages.shown[0].kind, QStringLiteral("question"));
    QVERIFY(j.messages.shown[0].text.contains(QStringLiteral("排序_2025年10月03日13时17分09秒")));
    QVERIFY2(j.messages.shown[1].text.startsWith(QStringLiteral("已用备份")),
             qPrintable(j.messages.shown[1].text));
    // The grid and the file hold the backup's rows; what they held is the "恢复_" backup.
    QCOMPARE(namesShown(j.items()), j.before);
    QCOMPARE(namesInFile(j.tree.database()), j.before);
    // The restore first backs up what the file held as a "恢复_" backup, which now heads the list.
    QCOMPARE(j.list->rowCount(), 3);
    QCOMPARE(j.list->item(0, 1)->text(), QStringLiteral("恢复"));
    QCOMPARE(j.dialog->selectedRow(), 0);  // the new backup, ready to undo the restore

    // Undo: restore the "恢复_" backup from the same list.
    setClock(kFirst.addSecs(120));
    j.messages.clear();
    j.messages.setNextAnswer(Messages::Yes);
    clickBackup(j.list, QStringLiteral("恢复_2025年10月03日13时18分09秒"));
    click(j.button("RestoreButton"));
    QCOMPARE(namesShown(j.items()), j.after);
    QCOMPARE(namesInFile(j.tree.database()), j.after);
    // The second restore also added a "恢复_" backup.
    QCOMPARE(j.list->rowCount(), 4);
    // The monster tab re-reads as well.
    QCOMPARE(j.s->dm->UniMonster.recordCount(), 20);

    // "否" changes nothing.
    j.messages.clear();
    // With "否" no restore runs and no backup is made, so the list stays at four rows.
    j.messages.setNextAnswer(Messages::No);
    clickBackup(j.list, QStringLiteral("排序_"));
    click(j.button("RestoreButton"));
    QCOMPARE(namesInFile(j.tree.database()), j.after);
    QCOMPARE(j.list->rowCount(), 4);
}

void TestBackupDialog::lookAtABackupReadOnlyAndGoBack()
{
    Journey j;
    j.openDialog();
    clickBackup(j.list, QStringLiteral("排序_"));
    click(j.button("ViewButton"));
    QCOMPARE(namesShown(j.items()), j.before);
    QVERIFY2(j.s->status().startsWith(
                 QStringLiteral("正在查看备份 排序_2025年10月03日13时17分09秒（只读）")),
             qPrintable(j.s->status()));
    // The viewed backup is row 0, the newest, and its state column marks it as being viewed.
    QVERIFY(j.list->item(0, 4)->text().startsWith(QStringLiteral("正在查看")));
    QTabWidget *pages = j.s->form->pageControl();
    QVERIFY(!pages->isTabEnabled(3));  // drop rates follow the database worked on
    QVERIFY(!pages->isTabEnabled(4));

    // The operator tries to type into a cell: the grid takes no edit.
    j.dialog->hide();
    DataGrid *grid = j.s->find<DataGrid>(QStringLiteral("DBGridEh1"));
    QTableView *view = grid->view();
    const int stdMode = j.items().columnIndex(QStringLiteral("StdMode"));
    const QModelIndex cell = grid->model()->index(0, stdMode);
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QTest::keyClicks(view, QStringLiteral("77"));
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Down);
    // Typing, Return and Down would normally post an edit; the view still being in Browse shows
    // that no edit was started.
    QCOMPARE(j.items().state(), Dataset::State::Browse);
    QWidget *navigator = j.s->find<QWidget>(QStringLiteral("RzDBNavigatorEx1"));
    QVERIFY(navigator);
    for (const char *name : {"nbInsert", "nbEdit", "nbDelete"})
        QVERIFY2(!navigator->findChild<QWidget *>(QString::fromLatin1(name))->isEnabled(), name);
    // A bulk change is refused before it makes a backup.
    const QStringList folders = QDir(j.tree.path(QStringLiteral("Mud2/DB/Back")))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    click(j.s->find<QPushButton>(QStringLiteral("Sort")));
    QVERIFY2(j.s->status().contains(QStringLiteral("数据库以只读方式打开，不能修改")),
             qPrintable(j.s->status()));
    QCOMPARE(QDir(j.tree.path(QStringLiteral("Mud2/DB/Back")))
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             folders);
    // Neither the live file nor the viewed backup's file changed.
    QCOMPARE(namesInFile(j.tree.database()), j.after);
    const QString backup = j.tree.path(
        QStringLiteral("Mud2/DB/Back/排序_2025年10月03日13时17分09秒/DataTable_HeroDB.db"));
    QCOMPARE(namesInFile(backup), j.before);

    // Back to the database worked on.
    click(j.s->find<QPushButton>(QStringLiteral("BackupManagerButton")));
    click(j.button("BackToLiveButton"));
    QCOMPARE(namesShown(j.items()), j.after);
    QVERIFY(!j.s->status().contains(QStringLiteral("正在查看")));
    QVERIFY(pages->isTabEnabled(3) && pages->isTabEnabled(4));
    QVERIFY(grid->model()->flags(cell) & Qt::ItemIsEditable);
    QVERIFY(navigator->findChild<QWidget *>(QStringLiteral("nbDelete"))->isEnabled());
    // Once the live database is back, there is nothing to go back to.
    QVERIFY(!j.button("BackToLiveButton")->isEnabled());
    QCOMPARE(j.s->dm->UniConnection1.fileName(), j.tree.database());
}

void TestBackupDialog::unusableAndLockedAreRefused()
{
    Journey j;
    j.openDialog();
    QVERIFY2(stateOf(j.list, QStringLiteral("导入_"))
                 .startsWith(QStringLiteral("不可用：文件夹中没有 DataTable_HeroDB.db")),
             qPrintable(stateOf(j.list, QStringLiteral("导入_"))));
    clickBackup(j.list, QStringLiteral("导入_"));
    click(j.button("RestoreButton"));
    QCOMPARE(j.messages.texts(),
             QStringList {"该备份不可用，不能恢复：文件夹中没有 DataTable_HeroDB.db"});

    // The game server holds the database: refused, nothing changed, said so.
    j.messages.clear();
    // A short busy timeout, so the restore gives up soon on the locked file instead of waiting.
    j.s->dm->UniConnection1.setBusyTimeout(100);
    GameDatabase server;
    server.open(j.tree.database());
    // A second connection takes SQLite's write lock and holds it while the click runs the restore;
    // the lock is released only after the click returns.
    server.exec(QStringLiteral("BEGIN IMMEDIATE"));
    setClock(kFirst.addSecs(60));
    j.messages.setNextAnswer(Messages::Yes);
    clickBackup(j.list, QStringLiteral("排序_"));
    click(j.button("RestoreButton"));
    server.exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(j.messages.shown.size(), 2);
    QVERIFY2(j.messages.shown[1].text.startsWith(QStringLiteral("数据库被其他程序锁定")),
             qPrintable(j.messages.shown[1].text));
    QCOMPARE(namesShown(j.items()), j.after);
    QCOMPARE(namesInFile(j.tree.database()), j.after);
    // The refused restore left no "恢复_" backup behind.
    QCOMPARE(j.list->rowCount(), 2);
}

void TestBackupDialog::checkOnDemand()
{
    Journey j;
    j.openDialog();
    // A backup is not checked until the operator asks for it.
    QCOMPARE(stateOf(j.list, QStringLiteral("排序_")), QStringLiteral("未检查"));
    click(j.button("CheckAllButton"));
    // The check runs in the background; this waits up to 20 seconds for it to end.
    QTRY_VERIFY_WITH_TIMEOUT(!j.dialog->checking(), 20000);
    QCOMPARE(stateOf(j.list, QStringLiteral("排序_")), QStringLiteral("完好（已通过完整性检查）"));
    QVERIFY(stateOf(j.list, QStringLiteral("导入_")).startsWith(QStringLiteral("不可用：")));
    // The same file damaged afterwards is not taken as checked any more.
    const QString relative =
        QStringLiteral("Mud2/DB/Back/排序_2025年10月03日13时17分09秒/DataTable_HeroDB.db");
    // The file is cut to its first 4196 bytes (4096 + 100).
    j.tree.writeFile(relative, j.tree.readFile(relative).left(4096 + 100));
    // Refresh reads the states again; the result of the earlier check is not kept for the changed
    // file.
    click(j.button("RefreshButton"));
    QVERIFY2(
        stateOf(j.list, QStringLiteral("排序_")).startsWith(QStringLiteral("不可用：文件不完整")),
        qPrintable(stateOf(j.list, QStringLiteral("排序_"))));
}

// Each test builds its own Journey, so no test depends on state left by another.
QTEST_MAIN(TestBackupDialog)
#include "test_backupdialog.moc"
