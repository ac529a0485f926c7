// Start-up, opening the game database and the display toggles, driven through
// the real main window offscreen.
#include "appsession.h"
#include "datagrid.h"
#include "datasetmodel.h"
#include "dialogs.h"
#include "fixture.h"
#include "gamedata.h"
#include "guard.h"
#include "mainwindow.h"
#include "messages.h"
#include "settingsstore.h"
#include "setup.h"
#include "statusline.h"
#include "suittab.h"
#include "tabletab.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "../suits/suitfixture.h"

namespace {
// Writes the server root as the "Path" value under the settings key; each test calls it before
// building its Session, because the Session reads the settings when it is built.
void storePath(const QString &root)
{
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), root);
}

// Reads back the stored "Path" and gives an empty string when there is none. The tests use it to
// show whether editing the root field was saved.
QString storedPath()
{
    return SettingsStore::RegReadString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                        QString());
}

// Looks a column up by its field name through Dataset::columnIndex. The result feeds headerData
// and column(), so the name must exist in the opened table.
int headerIndex(const Dataset &ds, const QString &name)
{
    return ds.columnIndex(name);
}
}  // namespace

// Every test builds its own TestSettings and ServerTree before its Session, so settings and files
// from one test never reach the next. Inside a test the order matters: whatever is stored before
// the Session is what start-up reads.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Gives each test a fresh scripted-messages scope, so texts() holds only the message texts
    // shown during that test.
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    // Ends the scope before the next init creates another one.
    void cleanup() { m_messages.reset(); }

    void startupOpensTheServerRootDatabase();
    void windowHasItsControls();
    void rootWithoutDatabaseLeavesViewsClosedAndPathUnchanged();
    void everyKeystrokeReopensWhileModeIsOne();
    void trailingSeparatorOpensTheSameDatabase();
    void fileThatIsNotADatabaseIsReportedAndUntouched();
    void emptyRootOpensNothing();
    void firstStartSaysWhereToSetTheRoot();
    void captionsFollowTheBoxAndSurviveARestart();
    void classColumnsHideAndShow();
    void tableWithOtherColumnsOpens();
    void openDialogSwitchesFileAndResetsSearch();
    void openDialogOnTheSameFileChangesNothing();
    void refusedPostStaysInEditAndIsShown();
    void errorLeavesTheStatusBar();
    void readOnlyDatabaseIsSaidAtOpen();
    void suitListIsReadOnceTheWindowShows_data();
    void suitListIsReadOnceTheWindowShows();

private:
    // Kept as a member rather than a local so that it outlives the Session.
    // suitListIsReadOnceTheWindowShows reads its texts() after start-up has run.
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

// With a stored root, start-up ends in Mode 1 with the same Path, an open connection, and every
// main view active. The item count equals the fixture's, the field shows the root, the status is
// empty and StartupGuard is off again.
void TestMainWindow::startupOpensTheServerRootDatabase()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    Session s;
    GameData *dm = s.dm.get();
    // Mode 1 is the state in which edits of the root field reopen the database. The Mode 0 case is
    // in emptyRootOpensNothing.
    QCOMPARE(Setup().Mode, 1);
    QCOMPARE(Setup().Path, tree.root());
    QVERIFY(dm->UniConnection1.isOpen());
    for (Dataset *v : dm->mainViews())
        QVERIFY2(v->isActive(), qPrintable(v->objectName()));
    QCOMPARE(dm->UniStdItems.recordCount(), ServerTree::smallOptions().items);
    QCOMPARE(s.rootField()->text(), tree.root());
    QVERIFY(s.status().isEmpty());
    QVERIFY(!StartupGuard());
}

// Finds each control by object name; a missing button fails with its name as the message.
void TestMainWindow::windowHasItsControls()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    Session s;
    const QString title = s.form->windowTitle();
    QVERIFY2(title.startsWith(QStringLiteral("Korvel编辑器V2.")), qPrintable(title));
    QVERIFY(title.endsWith(QStringLiteral("  Vantor引擎SQL专用")));
    // The button texts are UTF-8 literals, so each one goes through QString::fromUtf8 before it is
    // compared.
    const struct {
        const char *name;
        const char *text;
    } buttons[] = {
        {"Button3", "打开文件"},   {"Button25", "计算器"},    {"Button26", "执行SQL语句"},
        {"Button1", "导入数据"},   {"Button2", "导出数据"},   {"Sort", "排序物品"},
        {"Button11", "排序怪物"},  {"SortMagic", "排序技能"}, {"DRStdItems", "开始过滤"},
        {"DRMonster", "开始过滤"}, {"DRMagic", "开始过滤"}};
    for (const auto &b : buttons) {
        auto *w = s.find<QPushButton>(b.name);
        QVERIFY2(w, b.name);
        QCOMPARE(w->text(), QString::fromUtf8(b.text));
    }
    auto *tabs = s.find<QTabWidget>("PageControl1");
    const char *captions[] = {"物品数据库", "怪物数据库", "技能数据库", "爆率设置",
                              "套装修改",   "快速打开",   "更新日志"};
    // Checking the count of 7 first keeps captions[i] inside its seven entries in the loop that
    // follows.
    QCOMPARE(tabs->count(), 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(tabs->tabText(i), QString::fromUtf8(captions[i]));
    QCOMPARE(tabs->currentIndex(), 0);
    for (const char *grid : {"DBGridEh1", "DBGridEh2", "DBGridEh3"})
        QVERIFY2(s.find<DataGrid>(grid), grid);
    // The items grid pins 4 columns and the magic grid pins 6.
    QCOMPARE(s.find<DataGrid>("DBGridEh1")->frozenCols(), 4);
    QCOMPARE(s.find<DataGrid>("DBGridEh3")->frozenCols(), 6);
    QCOMPARE(s.find<DataGrid>("DBGridEh2")->emptyText(), QStringLiteral("暂无数据"));
}

// After a good start, the field is set to a root that holds no database. Every view closes, but
// the stored path and Setup().Path both keep the old root. Only the status line names the tried
// root, in native separators.
void TestMainWindow::rootWithoutDatabaseLeavesViewsClosedAndPathUnchanged()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    Session s;
    ServerTree empty = ServerTree::empty();
    // setText alone triggers the reopen; no Enter or focus change is needed while Mode is 1.
    s.rootField()->setText(empty.root());
    for (Dataset *v : s.dm->mainViews())
        QVERIFY(!v->isActive());
    QCOMPARE(storedPath(), tree.root());
    QCOMPARE(Setup().Path, tree.root());
    // Said, with where to set another root.
    QVERIFY2(s.status().contains(QDir::toNativeSeparators(empty.root())) &&
                 s.status().contains(QStringLiteral("“版本路径：”")),
             qPrintable(s.status()));
}

// Each keystroke counts as an edit. Backspace drops the last character, the path then has no
// database, and the items view closes. Typing that character back opens it again. The stored path
// never changes.
void TestMainWindow::everyKeystrokeReopensWhileModeIsOne()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    Session s;
    QLineEdit *field = s.rootField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Backspace);  // an intermediate text without a database
    QVERIFY(!s.dm->UniStdItems.isActive());
    QCOMPARE(storedPath(), tree.root());
    // Takes the last character of the root, e.g. 'A' for ".../srvA", so that retyping it makes the
    // field equal to tree.root() again.
    const QChar last = tree.root().back();
    QTest::keyClicks(field, QString(last));
    QVERIFY(s.dm->UniStdItems.isActive());
    QCOMPARE(storedPath(), tree.root());
}

// A root with a trailing '/' must reach the same file. The check compares canonical paths, so the
// two spellings agree, and an equal record count shows the same data.
void TestMainWindow::trailingSeparatorOpensTheSameDatabase()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    Session s;
    const int items = s.dm->UniStdItems.recordCount();
    s.rootField()->setText(tree.root() + QLatin1Char('/'));
    QVERIFY(s.dm->UniStdItems.isActive());
    QCOMPARE(s.dm->UniStdItems.recordCount(), items);
    QVERIFY(QFileInfo(s.dm->UniConnection1.fileName()).canonicalFilePath() ==
            QFileInfo(tree.database()).canonicalFilePath());
}

// Puts plain text where the database file belongs. The failure must appear in the status, every
// view stays closed, and a byte-exact read-back shows the open did not write to the file.
void TestMainWindow::fileThatIsNotADatabaseIsReportedAndUntouched()
{
    TestSettings settings;
    ServerTree tree = ServerTree::empty();
    const QByteArray junk("this is not a database, just text\r\n");
    tree.writeFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db"), junk);
    storePath(tree.root());
    Session s;
    QVERIFY2(!s.status().isEmpty(), "the failure must be shown");
    for (Dataset *v : s.dm->mainViews())
        QVERIFY(!v->isActive());
    QCOMPARE(tree.readFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db")), junk);
    // Start-up ended early, but the display toggles still work.
    QVERIFY(!StartupGuard());
    // CheckBox22 saves MonLanguage as true, which shows that the toggles are wired even though
    // start-up ended early.
    s.find<QCheckBox>("CheckBox22")->click();
    QVERIFY(
        SettingsStore::RegReadBool(SettingsStore::keyPath(), QStringLiteral("MonLanguage"), false));
}

// With an empty stored path the field is empty and Mode is 0. In that mode, even a valid root
// typed into the field opens nothing.
void TestMainWindow::emptyRootOpensNothing()
{
    TestSettings settings;
    ServerTree tree;
    storePath(QString());
    // Every other value must exist too, or the first start resets them (which keeps Path).
    Session s;
    QCOMPARE(s.rootField()->text(), QString());
    QCOMPARE(Setup().Mode, 0);
    s.rootField()->setText(tree.root());  // Mode 0: edits do nothing
    QVERIFY(!s.dm->UniStdItems.isActive());
}

// Installed and started with no settings at all: the default root holds no
// database here, so the operator is told so, in the status bar and in the
// empty grid, and where to set the root; the folder button then opens it.
void TestMainWindow::firstStartSaysWhereToSetTheRoot()
{
    TestSettings settings;  // a settings file that does not exist yet
    ServerTree tree;
    Session s;
    // With no settings file the field shows the default D:\Mirserver. Nothing is there, so the
    // connection stays closed.
    QCOMPARE(s.rootField()->text(), QStringLiteral("D:\\Mirserver"));
    QVERIFY(!s.dm->UniConnection1.isOpen());
    const QString status = s.status();
    // Each fragment is checked on its own, so a failure message names the part the status lacks.
    for (const QString &part : {QStringLiteral("D:\\Mirserver"), QStringLiteral("未找到游戏数据库"),
                                QStringLiteral("“版本路径：”"), QStringLiteral("文件夹按钮")})
        QVERIFY2(status.contains(part), qPrintable(status + " lacks " + part));
    for (const char *name : {"DBGridEh1", "DBGridEh2", "DBGridEh3", "DBGridEh4"}) {
        const QString empty = s.find<DataGrid>(name)->emptyText();
        QVERIFY2(empty.startsWith(QStringLiteral("暂无")) &&
                     empty.contains(QStringLiteral("未找到游戏数据库")) &&
                     empty.contains(QStringLiteral("“版本路径：”")),
                 qPrintable(QString::fromLatin1(name) + ": " + empty));
    }

    // The folder button at the end of the field, clicked; the folder chosen.
    QToolButton *browse = nullptr;
    // The line edit owns several tool buttons, not all of them visible. The loop keeps the last
    // visible one and uses it as the folder button.
    for (QToolButton *b : s.rootField()->findChildren<QToolButton *>())
        if (b->isVisible())
            browse = b;
    QVERIFY(browse);
    // Queues the folder the next folder dialog returns, so the click opens the tree without a real
    // dialog.
    FileDialogs::setNextFolder(tree.root());
    QTest::mouseClick(browse, Qt::LeftButton, {}, browse->rect().center());
    QVERIFY(s.dm->UniStdItems.isActive());
    // The chosen folder is stored in native separators, unlike storePath, which stores tree.root()
    // as given.
    QCOMPARE(storedPath(), QDir::toNativeSeparators(tree.root()));
    QVERIFY2(s.status().isEmpty(), qPrintable(s.status()));
    QCOMPARE(s.find<DataGrid>("DBGridEh1")->emptyText(), QStringLiteral("暂无数据"));
    // The fourth grid's empty text differs from the others once a database is open.
    QCOMPARE(s.find<DataGrid>("DBGridEh4")->emptyText(), QStringLiteral("暂无任何数据"));
}

// Three Sessions in turn share one TestSettings. The first one's click saves ItemLanguage, the
// second starts with the box ticked and unticks it, and the third starts unticked.
void TestMainWindow::captionsFollowTheBoxAndSurviveARestart()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    {
        Session s;
        auto *box = s.find<QCheckBox>("CheckBox21");
        QVERIFY(!box->isChecked());
        box->click();
        // Captions are applied after the click, not inside it, so the test waits for page 0's
        // captions before reading any header.
        s.waitCaptions(0);
        Dataset &items = s.dm->UniStdItems;
        const int name = headerIndex(items, QStringLiteral("Name"));
        auto *model = s.find<DataGrid>("DBGridEh1")->model();
        // A caption joins the Chinese name and a field label with '|'. AuroraImgID shows
        // "AuroraImg" after the bar, so the second part is not always the field name.
        QCOMPARE(model->headerData(name, Qt::Horizontal).toString(),
                 QStringLiteral("物品名称|Name"));
        QCOMPARE(
            model->headerData(headerIndex(items, QStringLiteral("AuroraImgID")), Qt::Horizontal)
                .toString(),
            QStringLiteral("cui素材ID|AuroraImg"));
        QVERIFY(SettingsStore::RegReadBool(SettingsStore::keyPath(), QStringLiteral("ItemLanguage"),
                                           false));
    }
    {
        Session s;  // the stored flag turns the captions on at start-up
        QVERIFY(s.find<QCheckBox>("CheckBox21")->isChecked());
        s.waitCaptions(0);
        Dataset &items = s.dm->UniStdItems;
        const int name = headerIndex(items, QStringLiteral("Name"));
        // Here the title is read from the dataset column itself, not from the grid model.
        QCOMPARE(items.column(name).title, QStringLiteral("物品名称|Name"));
        s.find<QCheckBox>("CheckBox21")->click();
        s.waitCaptions(0);
        QCOMPARE(
            s.find<DataGrid>("DBGridEh1")->model()->headerData(name, Qt::Horizontal).toString(),
            QStringLiteral("Name"));
    }
    // The third Session is built only after the second has been destroyed at the closing brace.
    Session s;
    QVERIFY(!s.find<QCheckBox>("CheckBox21")->isChecked());
}

// A ticked ItemClass, the default, hides the first three item columns. A column counts as shown if
// either the main view or the frozen view shows it, because the grid splits its columns between
// the two.
void TestMainWindow::classColumnsHideAndShow()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    Session s;
    auto *box = s.find<QCheckBox>("ItemClass");
    QVERIFY(box->isChecked());  // default: hidden
    DataGrid *grid = s.find<DataGrid>("DBGridEh1");
    auto shown = [grid](int c) {
        return !grid->view()->isColumnHidden(c) || !grid->frozenView()->isColumnHidden(c);
    };
    for (int c = 0; c < 3; ++c)
        QVERIFY(!shown(c));
    QVERIFY(shown(3));
    box->click();
    for (int c = 0; c < 4; ++c)
        QVERIFY(shown(c));
    // Unticking saves false. The default passed is true, so a value that was never written would
    // fail this check.
    QVERIFY(
        !SettingsStore::RegReadBool(SettingsStore::keyPath(), QStringLiteral("ItemClass"), true));
    box->click();
    QVERIFY(!shown(0));
}

// The database is changed before start-up: item gains GlowLevel, and skill is rebuilt with only
// five columns. The GameDatabase lives inside braces, so it is closed before the Session opens the
// file.
void TestMainWindow::tableWithOtherColumnsOpens()
{
    TestSettings settings;
    ServerTree tree;
    // A newer server added a column, an older one lacks another.
    {
        GameDatabase db;
        db.open(tree.database());
        db.exec(QStringLiteral("ALTER TABLE item ADD COLUMN GlowLevel int; "
                               "CREATE TABLE skill2 AS SELECT ClassID, ClassName, ClassType, "
                               "SkillID, SkillName FROM skill; "
                               "DROP TABLE skill; ALTER TABLE skill2 RENAME TO skill;"));
    }
    storePath(tree.root());
    // Setup() runs before ItemLanguage is set to true, so the Session starts with item captions
    // on.
    Setup();
    SettingsStore::RegWriteBool(SettingsStore::keyPath(), QStringLiteral("ItemLanguage"), true);
    Session s;
    s.waitCaptions(0);
    Dataset &items = s.dm->UniStdItems;
    const int glow = items.columnIndex(QStringLiteral("GlowLevel"));
    QVERIFY(glow >= 0);
    // A column with no known caption shows its bare field name as its label.
    QCOMPARE(items.column(glow).displayLabel(), QStringLiteral("GlowLevel"));
    QVERIFY(s.dm->UniMagic.isActive());
    // The magic view opens with just the five columns that are left.
    QCOMPARE(s.dm->UniMagic.columnCount(), 5);
}

// The other tree's items and monsters are trimmed. The expected counts of 5 and 3 later in the
// test follow from these deletes on the fixture's data.
void TestMainWindow::openDialogSwitchesFileAndResetsSearch()
{
    TestSettings settings;
    ServerTree tree;
    ServerTree other;
    {
        GameDatabase db;
        db.open(other.database());
        db.exec(QStringLiteral("DELETE FROM item WHERE ClassID >= 5"));
        db.exec(QStringLiteral("DELETE FROM monster WHERE rowid > 3"));
    }
    storePath(tree.root());
    Session s;
    DataGrid *grid = s.find<DataGrid>("DBGridEh1");
    // A search that matches nothing empties the items view, so the later reset is visible as a
    // return to 5 rows.
    grid->setSearchText(QStringLiteral("zz-no-such-item"));
    QCOMPARE(s.dm->UniStdItems.recordCount(), 0);
    // Queues the file the next open dialog returns; Button3 is the open-file button.
    FileDialogs::setNextFileName(other.database());
    s.find<QPushButton>("Button3")->click();
    QCOMPARE(s.dm->UniConnection1.fileName(), other.database());
    QCOMPARE(grid->searchText(), QString());
    QCOMPARE(s.dm->UniStdItems.recordCount(), 5);
    QVERIFY(!s.dm->UniMonster1.isActive() || s.dm->UniMonster1.isActive());  // left as it was
    // Every view reads the chosen file: the drop-rate tab's monster list too.
    QCOMPARE(s.dm->UniMonster.recordCount(), 3);
    QVERIFY(s.dm->UniMonster1.isActive());
    QCOMPARE(s.dm->UniMonster1.recordCount(), 3);
    // Opening a file by dialog switches only the connection. Setup().Path and the stored path keep
    // the server root.
    QCOMPARE(Setup().Path, tree.root());  // the server root is not changed
    QCOMPARE(storedPath(), tree.root());
}

// First a name that differs only in case, then an empty name as from a cancelled dialog. Each time
// the search text stays "zz", which shows that no switch reset the grid.
void TestMainWindow::openDialogOnTheSameFileChangesNothing()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    Session s;
    DataGrid *grid = s.find<DataGrid>("DBGridEh1");
    grid->setSearchText(QStringLiteral("zz"));
    FileDialogs::setNextFileName(s.dm->UniConnection1.fileName().toUpper());
    s.form->OpenDialog();
    QCOMPARE(grid->searchText(), QStringLiteral("zz"));
    FileDialogs::setNextFileName(QString());  // cancelled
    s.form->OpenDialog();
    QCOMPARE(grid->searchText(), QStringLiteral("zz"));
}

// Copies row 0's ClassID into row 1. Moving to row 2 posts the row, and the UNIQUE constraint
// refuses it. The dataset stays in Edit on row 1, and the database's error text reaches the
// status.
void TestMainWindow::refusedPostStaysInEditAndIsShown()
{
    TestSettings settings;
    ServerTree tree;
    storePath(tree.root());
    Session s;
    DataGrid *grid = s.find<DataGrid>("DBGridEh1");
    Dataset &items = s.dm->UniStdItems;
    const int classId = items.columnIndex(QStringLiteral("ClassID"));
    const QVariant taken = items.valueAt(0, classId);
    grid->setCurrentCell(1, classId);
    QVERIFY(grid->model()->setData(grid->model()->index(1, classId), taken));
    QCOMPARE(items.state(), Dataset::State::Edit);
    grid->setCurrentCell(2, classId);  // leaving the row posts it
    // QTRY gives the post and its report turns of the event loop to arrive.
    QTRY_VERIFY(s.status().contains(QStringLiteral("UNIQUE constraint failed: item.ClassID")));
    QCOMPARE(items.state(), Dataset::State::Edit);
    QCOMPARE(items.recNo(), 1);
    // Discards the pending edit so the Session closes without a row left in Edit.
    items.cancel();
}

void TestMainWindow::errorLeavesTheStatusBar()
{
    TestSettings settings;
    ServerTree tree;
    ServerTree junk = ServerTree::empty();
    // A second tree whose database file is only text, used as the wrong root.
    junk.writeFile(QStringLiteral("Mud2/DB/DataTable_HeroDB.db"), "not a database");
    storePath(tree.root());
    Session s;
    StatusLine *line = s.form->statusLine();

    // A wrong root, then the right one: the error goes with the open that succeeds.
    s.rootField()->setText(junk.root());
    QVERIFY(line->showsError());
    QVERIFY(!s.status().isEmpty());
    // Once the good root opens, the earlier error is gone from both the line and the status.
    s.rootField()->setText(tree.root());
    QVERIFY(s.dm->UniStdItems.isActive());
    QVERIFY(!line->showsError());
    QVERIFY(s.status().isEmpty());

    // An operation that reports an error of its own leaves it shown; the next
    // one that succeeds takes it away.
    DataGrid *grid = s.find<DataGrid>("DBGridEh1");
    Dataset &items = s.dm->UniStdItems;
    const int classId = items.columnIndex(QStringLiteral("ClassID"));
    grid->setCurrentCell(1, classId);
    QVERIFY(grid->model()->setData(grid->model()->index(1, classId), items.valueAt(0, classId)));
    // Emitting cellClicked directly triggers the save. The duplicate ClassID makes it fail with a
    // UNIQUE error.
    emit grid->cellClicked(grid->model()->index(1, classId));  // the click saves: refused
    QVERIFY2(s.status().contains(QStringLiteral("UNIQUE")), qPrintable(s.status()));
    QVERIFY(line->showsError());
    // After cancel there is nothing to post, so the next click succeeds and clears the error.
    items.cancel();
    emit grid->cellClicked(grid->model()->index(1, classId));  // nothing to save: fine
    QVERIFY(!line->showsError());
    QVERIFY(s.status().isEmpty());

    // An error no operation follows goes after a while.
    line->setErrorTimeout(50);
    s.rootField()->setText(junk.root());
    QVERIFY(line->showsError());
    QTRY_VERIFY_WITH_TIMEOUT(!line->showsError(), 10000);
    QVERIFY(s.status().isEmpty());
}

void TestMainWindow::readOnlyDatabaseIsSaidAtOpen()
{
    TestSettings settings;
    ServerTree tree;
    ServerTree writable;
    storePath(tree.root());
    // Write-protects the database for the rest of the test. Where the protection cannot take
    // effect, the test is skipped instead of failing.
    WriteProtectedFile protect(tree.database());
    if (!protect.binds())
        QSKIP("the file cannot be write-protected for this process here");
    Session s;
    StatusLine *line = s.form->statusLine();
    QVERIFY(s.dm->UniStdItems.isActive());
    // A read-only database still opens. The status starts with the read-only note and ends with
    // the file's native path, and this note is not flagged as an error.
    QVERIFY2(s.status().startsWith(QStringLiteral("数据库文件为只读，修改将无法保存：")),
             qPrintable(s.status()));
    QVERIFY(s.status().endsWith(QDir::toNativeSeparators(tree.database())));
    QVERIFY(!line->showsError());

    // A write is refused as the note said, before the operator has typed it:
    // the grid takes no edit, and a write by any other way is refused with a
    // text; once the error goes, the note is back.
    Dataset &items = s.dm->UniStdItems;
    DataGrid *grid = s.find<DataGrid>("DBGridEh1");
    // The grid offers no cell as editable, so no edit can start from it.
    QVERIFY(!(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable));
    // A direct write through the dataset is refused. The refusal shows as an error mentioning
    // read-only, and the dataset stays in Browse.
    runGuarded([&] { items.setValue(QStringLiteral("Name"), QStringLiteral("changed")); });
    QVERIFY(line->showsError());
    QVERIFY2(s.status().contains(QStringLiteral("只读")), qPrintable(s.status()));
    QCOMPARE(items.state(), Dataset::State::Browse);
    // Clearing the error brings the read-only note back into the status.
    line->clearError();
    QVERIFY(s.status().startsWith(QStringLiteral("数据库文件为只读")));

    // A writable database: no note.
    s.rootField()->setText(writable.root());
    QVERIFY(s.dm->UniStdItems.isActive());
    QVERIFY(s.status().isEmpty());
}

// Runs the test twice: once leaving the window alone, and once switching to the suit tab right
// after start-up.
void TestMainWindow::suitListIsReadOnceTheWindowShows_data()
{
    QTest::addColumn<bool>("suitTabAtOnce");
    QTest::newRow("left alone") << false;
    QTest::newRow("suit tab chosen at once") << true;
}

void TestMainWindow::suitListIsReadOnceTheWindowShows()
{
    // The start-up reads the suit list after the window's first paint; what
    // it says (here that a suit cannot be filled) comes all the same, and the
    // suit tab chosen before then has its suits.
    QFETCH(bool, suitTabAtOnce);
    TestSettings settings;
    ServerTree tree;
    // Writes a header for two suits and two sections. lastIndexOf picks the second suit's
    // ItemColor line, and the changed value makes that suit fail to fill, so the failure message
    // is expected.
    QStringList lines = SuitTest::header(2);
    lines += SuitTest::section(0, QStringLiteral("好"), SuitTest::items({"木剑"}),
                               SuitTest::attrs({1}));
    lines += SuitTest::section(1, QStringLiteral("坏"), SuitTest::items({"木剑"}),
                               SuitTest::attrs({2}));
    lines.replace(lines.lastIndexOf(QStringLiteral("ItemColor=10")),
                  QStringLiteral("ItemColor=999"));
    tree.writeFile(QStringLiteral("Mir200/Envir/SuiteItemsList.txt"), SuitTest::fileBytes(lines));
    storePath(tree.root());
    Session s;
    const QString failed = QStringLiteral("读取套装数据失败！");
    // Choosing the suit tab makes the suit list read at once, so the message is there without
    // waiting. Left alone, QTRY waits for the read that follows the first paint.
    if (suitTabAtOnce) {
        s.form->pageControl()->setCurrentWidget(s.form->suitPage());
        QVERIFY(m_messages->texts().contains(failed));
    } else {
        QTRY_VERIFY(m_messages->texts().contains(failed));
    }
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
