// The three dialogs, built offscreen and driven through their controls:
// ExportDialog (export), ImportDialog (import), SqlConsoleDialog (SQL console).
#include "changepreviewdialog.h"
#include "exportdialog.h"
#include "guard.h"
#include "importdialog.h"
#include "messages.h"
#include "settingsstore.h"
#include "shell.h"
#include "sqlconsole.h"
#include "sqlconsoledialog.h"
#include "support.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Looks a control up among all descendants by object name and ends the whole run through qFatal
// when none matches, so a renamed control stops the tests at once instead of failing later on a
// null pointer.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}
// Near the left edge: a check or radio button takes clicks only on its box and text.
void click(QAbstractButton *b)
{
    // The point is in the button's own coordinates: for a button 20 pixels high the click lands at
    // (6, 10), which is on the box of a check or radio button and inside any push button.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

QString stored(const char *name)
{
    const QString key = SettingsStore::keyPath();
    return SettingsStore::valueExists(key, QString::fromLatin1(name))
               ? SettingsStore::RegReadString(key, QString::fromLatin1(name), QString())
               : QStringLiteral("<none>");
}
}  // namespace

// Each slot gets a fresh scripted message scope, recording shell and database session from init(),
// so message texts, shell calls, backups and settings never carry over between tests.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exportLoadsWithoutStoring_data();
    void exportLoadsWithoutStoring();
    void exportStoresEachChange();
    void exportRunsAndOpens_data();
    void exportRunsAndOpens();
    void exportWriteFailureKeepsDialogOpen();
    void exportWithoutTableIsRefused();
    void importStartButtonFollowsText();
    void importTargetsAndDataType();
    void importCtrlASelectsAll();
    void importThroughTheDialog();
    void importKeepsNoBreakSpaces();
    void importDialogShowsDbcRefusalAndRowErrors();
    void importCannotBeClosedOrDisturbedMidway();
    void consolePresetList();
    void consoleDoubleClickAndRun();
    void consoleFailureAndClear();
    void consoleRollsBackWhatTheTextLeftOpen();
    void consoleKeepsNoBreakSpaces();

private:
    // Records the text of each message box the dialogs show, in order; tests read it through
    // texts() and empty it with clear().
    std::unique_ptr<ScopedScriptedMessages> messages;
    // Records each request to open a file as a verb and a path instead of opening anything.
    std::unique_ptr<ScopedRecordingShell> shell;
    // The sample server tree, its database and the data module the dialogs are built on.
    std::unique_ptr<DbSession> s;
};

// The last error hook is cleared so that ErrorHook::last() checks see only errors raised during
// the current test.
void TestDialogs::init()
{
    messages = std::make_unique<ScopedScriptedMessages>();
    shell = std::make_unique<ScopedRecordingShell>();
    s = std::make_unique<DbSession>();
    ErrorHook::clearLast();
}

// Tears down in reverse order of creation: the database session goes before the shell and message
// scopes it was created after.
void TestDialogs::cleanup()
{
    s.reset();
    shell.reset();
    messages.reset();
}

// AddMode selects which edits are live: 1 enables the head pair (Edit1, Button1), 2 the tail pair
// (Edit2, Button2), 3 both and 0 neither.
void TestDialogs::exportLoadsWithoutStoring_data()
{
    QTest::addColumn<int>("addMode");
    QTest::addColumn<bool>("head");
    QTest::addColumn<bool>("tail");
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("head") << 1 << true << false;
    QTest::newRow("tail") << 2 << false << true;
    QTest::newRow("both") << 3 << true << true;
}

// Every setting is put only into Setup() in memory; the test checks that showing the dialog
// reflects them in the controls and writes none of them to the store.
void TestDialogs::exportLoadsWithoutStoring()
{
    QFETCH(int, addMode);
    QFETCH(bool, head);
    QFETCH(bool, tail);
    TSetup &set = Setup();
    set.AddMode = addMode;
    set.AddStart = QStringLiteral("<<");
    set.Addend = QStringLiteral(">>");
    set.OutMode = 2;
    set.OutType = 1;
    set.OutClose = true;
    set.OutOpenFile = true;
    ExportDialog f(s->dm.get());
    f.show();
    // The AddMode radio button is numbered one past the mode, so the "tail" row (mode 2) expects
    // RadioButton3 to be checked.
    QVERIFY(child<QRadioButton>(&f, qPrintable(QStringLiteral("RadioButton%1").arg(addMode + 1)))
                ->isChecked());
    QCOMPARE(child<QLineEdit>(&f, "Edit1")->isEnabled(), head);
    QCOMPARE(child<QPushButton>(&f, "Button1")->isEnabled(), head);
    QCOMPARE(child<QLineEdit>(&f, "Edit2")->isEnabled(), tail);
    QCOMPARE(child<QPushButton>(&f, "Button2")->isEnabled(), tail);
    QCOMPARE(child<QLineEdit>(&f, "Edit1")->text(), QStringLiteral("<<"));
    QCOMPARE(child<QLineEdit>(&f, "Edit2")->text(), QStringLiteral(">>"));
    // With OutMode 2 and OutType 1 set above, these are the buttons the dialog must have checked
    // on loading.
    QVERIFY(child<QRadioButton>(&f, "RadioButton7")->isChecked());
    QVERIFY(child<QRadioButton>(&f, "RadioButton9")->isChecked());
    QVERIFY(child<QCheckBox>(&f, "CheckBox1")->isChecked());
    QVERIFY(child<QCheckBox>(&f, "CheckBox2")->isChecked());
    QVERIFY(child<QRadioButton>(&f, "DataType1")->isChecked());
    // Showing stored nothing.
    for (const char *name :
         {"AddMode", "AddStart", "Addend", "OutMode", "OutType", "OutClose", "OutOpenFile"})
        QCOMPARE(stored(name), QStringLiteral("<none>"));
}

// Starting from mode 3 makes the click on RadioButton2 a real change, from both edits live to the
// head only.
void TestDialogs::exportStoresEachChange()
{
    Setup().AddMode = 3;
    ExportDialog f(s->dm.get());
    f.show();
    click(child<QRadioButton>(&f, "RadioButton2"));
    QCOMPARE(Setup().AddMode, 1);
    QCOMPARE(stored("AddMode"), QStringLiteral("1"));
    QVERIFY(child<QLineEdit>(&f, "Edit1")->isEnabled());
    QVERIFY(!child<QLineEdit>(&f, "Edit2")->isEnabled());
    QVERIFY(child<QPushButton>(&f, "Button2")->isEnabled());  // a click changes the edits only

    // Typing is stored key by key, and the setText below is stored too, so the store follows
    // changes made in code as well as typing.
    QTest::keyClicks(child<QLineEdit>(&f, "Edit1"), QStringLiteral("#"));
    QCOMPARE(Setup().AddStart, QStringLiteral("#"));
    QCOMPARE(stored("AddStart"), QStringLiteral("#"));
    child<QLineEdit>(&f, "Edit2")->setText(QStringLiteral("$"));
    QCOMPARE(stored("Addend"), QStringLiteral("$"));
    click(child<QPushButton>(&f, "Button1"));  // "清空"
    QCOMPARE(child<QLineEdit>(&f, "Edit1")->text(), QString());
    QCOMPARE(stored("AddStart"), QString());

    click(child<QRadioButton>(&f, "RadioButton7"));
    QCOMPARE(stored("OutMode"), QStringLiteral("2"));
    QCOMPARE(Setup().OutMode, 2);
    click(child<QRadioButton>(&f, "RadioButton9"));
    QCOMPARE(stored("OutType"), QStringLiteral("1"));
    QCOMPARE(Setup().OutType, 1);
    // The two check boxes are only read.
    click(child<QCheckBox>(&f, "CheckBox1"));
    click(child<QCheckBox>(&f, "CheckBox2"));
    QCOMPARE(stored("OutClose"), QStringLiteral("<none>"));
    QCOMPARE(stored("OutOpenFile"), QStringLiteral("<none>"));
    // Clicking the check box did not turn OutClose on in Setup() either.
    QVERIFY(!Setup().OutClose);
}

// The page picks the table and with it the file name; a text export is opened with the "editor"
// verb and a CSV export with "open".
void TestDialogs::exportRunsAndOpens_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("verb");
    QTest::newRow("monster text") << 1 << false << QStringLiteral("怪物.TXT")
                                  << QStringLiteral("editor");
    QTest::newRow("skill csv") << 2 << true << QStringLiteral("技能.CSV") << QStringLiteral("open");
}

// Fills every control the export needs: directory, format, both check boxes; Button3 then writes
// the file, reports once and asks the shell once to open it.
void TestDialogs::exportRunsAndOpens()
{
    QFETCH(int, page);
    QFETCH(bool, csv);
    QFETCH(QString, file);
    QFETCH(QString, verb);
    QTemporaryDir dir;
    ExportDialog f(s->dm.get());
    f.chooseTableForPage(page);
    // Page 4 names no table, so the choice made for the page before must survive it.
    f.chooseTableForPage(4);  // not a table page: the choice stays
    f.show();
    child<QLineEdit>(&f, "JvDirectoryEdit1")->setText(dir.path());
    click(child<QRadioButton>(&f, csv ? "RadioButton9" : "RadioButton8"));
    child<QCheckBox>(&f, "CheckBox2")->setChecked(true);
    child<QCheckBox>(&f, "CheckBox1")->setChecked(true);
    click(child<QPushButton>(&f, "Button3"));
    // The file name comes from the table and format alone, e.g. page 2 with CSV gives "技能.CSV"
    // inside the chosen directory.
    const QString path = QDir(dir.path()).filePath(file);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(messages->texts(), QStringList {QStringLiteral("导出完成!")});
    QCOMPARE(shell->calls.size(), 1);
    QCOMPARE(shell->calls[0].verb, verb);
    // Absolute paths are compared so a path the dialog passes in another form still matches the
    // file written.
    QCOMPARE(QFileInfo(shell->calls[0].path).absoluteFilePath(),
             QFileInfo(path).absoluteFilePath());
    QVERIFY(!f.isVisible());  // "导出后关闭窗口"
}

// A plain file named "blocker" makes "blocker/out" impossible to create as a directory, so writing
// the export fails.
void TestDialogs::exportWriteFailureKeepsDialogOpen()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ExportDialog f(s->dm.get());
    f.chooseTableForPage(0);
    f.show();
    child<QLineEdit>(&f, "JvDirectoryEdit1")->setText(dir.filePath(QStringLiteral("blocker/out")));
    child<QCheckBox>(&f, "CheckBox1")->setChecked(true);
    child<QCheckBox>(&f, "CheckBox2")->setChecked(true);
    click(child<QPushButton>(&f, "Button3"));
    QCOMPARE(messages->texts().size(), 1);
    // "Error:" is six characters long, so the size check requires some detail after the prefix;
    // the text is shown if the check fails.
    QVERIFY2(messages->texts()[0].startsWith(QStringLiteral("Error:")) &&
                 messages->texts()[0].size() > 6,
             qPrintable(messages->texts()[0]));
    QVERIFY(shell->calls.isEmpty());
    // The failure leaves the dialog open even though both check boxes are on, and nothing is
    // handed to the shell.
    QVERIFY(f.isVisible());
}

// With no table chosen, running the export shows no box but leaves an error in the hook and writes
// no file into the directory.
void TestDialogs::exportWithoutTableIsRefused()
{
    QTemporaryDir dir;
    ExportDialog f(s->dm.get());
    f.show();
    child<QLineEdit>(&f, "JvDirectoryEdit1")->setText(dir.path());
    click(child<QPushButton>(&f, "Button3"));
    QVERIFY(messages->texts().isEmpty());
    QVERIFY(!ErrorHook::last().isEmpty());
    QVERIFY(QDir(dir.path()).isEmpty());
}

// The start button follows whether the text has any character other than white space: " \n\t \n"
// leaves it off, "\n\n  x" turns it on.
void TestDialogs::importStartButtonFollowsText()
{
    ImportDialog f(s->dm.get());
    f.show();
    auto *start = child<QPushButton>(&f, "Button1");
    auto *memo = child<QPlainTextEdit>(&f, "Memo1");
    QVERIFY(!start->isEnabled());
    memo->setPlainText(QStringLiteral(" \n\t \n"));
    QVERIFY(!start->isEnabled());
    memo->setPlainText(QStringLiteral("\n\n  x"));
    QVERIFY(start->isEnabled());
    memo->clear();
    QVERIFY(!start->isEnabled());
}

// Choosing a table from the main window checks the radio button silently; clicks on the target
// buttons then ask for a page one below their number (RadioButton2 gives 1, RadioButton1 gives 0),
// and RadioButton5 and RadioButton4 set the data type to 1 and 0.
void TestDialogs::importTargetsAndDataType()
{
    ImportDialog f(s->dm.get());
    QSignalSpy pages(&f, &ImportDialog::pageRequested);
    f.chooseTableForPage(2);  // the main window's choice does not switch pages
    QVERIFY(child<QRadioButton>(&f, "RadioButton3")->isChecked());
    QCOMPARE(pages.size(), 0);
    f.show();
    QVERIFY(!child<QCheckBox>(&f, "CheckBox1")->isChecked());
    click(child<QRadioButton>(&f, "RadioButton2"));
    click(child<QRadioButton>(&f, "RadioButton1"));
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0][0].toInt(), 1);
    QCOMPARE(pages[1][0].toInt(), 0);
    QCOMPARE(f.dataType(), 0);
    click(child<QRadioButton>(&f, "RadioButton5"));
    QCOMPARE(f.dataType(), 1);
    click(child<QRadioButton>(&f, "RadioButton4"));
    QCOMPARE(f.dataType(), 0);
}

void TestDialogs::importCtrlASelectsAll()
{
    ImportDialog f(s->dm.get());
    f.show();
    auto *memo = child<QPlainTextEdit>(&f, "Memo1");
    memo->setPlainText(QStringLiteral("a;b\nc;d"));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("a;b\u2029c;d"));
}

// 3000 lines with the data check box on and the change preview answered yes in advance; the table
// and the item view must both end with exactly 3000 rows.
void TestDialogs::importThroughTheDialog()
{
    ImportDialog f(s->dm.get());
    f.chooseTableForPage(0);
    f.show();
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines << QStringLiteral("item;n%1;%2").arg(i).arg(i % 40);
    child<QPlainTextEdit>(&f, "Memo1")->setPlainText(lines.join(u'\n'));
    child<QCheckBox>(&f, "CheckBox1")->setChecked(true);
    ChangePreviewDialog::answerNext(true);
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts(), QStringList {QStringLiteral("导入完成！")});
    QCOMPARE(s->count(QStringLiteral("item")), 3000);
    QCOMPARE(s->dm->UniStdItems.recordCount(), 3000);
    // The bar's maximum is the line count and its last value the zero-based index of the last
    // line: 3000 lines end at 2999.
    QCOMPARE(child<QProgressBar>(&f, "ProgressBar1")->maximum(), 3000);
    QCOMPARE(child<QProgressBar>(&f, "ProgressBar1")->value(), 2999);
    QVERIFY(child<QPushButton>(&f, "Button1")->isEnabled());
    // Once the import has finished, the start button is back on and closing is allowed again.
    QVERIFY(f.closeGuard());
}

void TestDialogs::importKeepsNoBreakSpaces()
{
    ImportDialog f(s->dm.get());
    f.chooseTableForPage(0);
    f.show();
    // The table is emptied first, so the imported line becomes the only row and rows[0] is that
    // row.
    s->db().exec(QStringLiteral("DELETE FROM item"));
    // A no-break space is part of the value: it neither splits it nor becomes a blank.
    child<QPlainTextEdit>(&f, "Memo1")->setPlainText(QStringLiteral("item;屠龙\u00A0刀;5"));
    ChangePreviewDialog::answerNext(true);
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts().last(), QStringLiteral("导入完成！"));
    const QVector<QStringList> rows = s->rows(QStringLiteral("item"));
    QCOMPARE(rows.size(), 1);
    // The three fields of the line land in columns 2 to 4 of the stored row.
    QCOMPARE(rows[0].mid(2, 3), (QStringList {"item", QStringLiteral("屠龙\u00A0刀"), "5"}));

    // A quoted value with a line break is one value; text set into the memo (not
    // pasted) has the document's own breaks, LF whatever it was.
    child<QPlainTextEdit>(&f, "Memo1")->setPlainText(QStringLiteral("item;\"屠龙\r\n刀\";6"));
    ChangePreviewDialog::answerNext(true);
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts().last(), QStringLiteral("导入完成！"));
    QCOMPARE(s->rows(QStringLiteral("item")).value(1).mid(2, 3),
             (QStringList {"item", QStringLiteral("屠龙\n刀"), "6"}));
}

// The full line has 46 fields, positions 0 to 45, and ends with a ";"; the short one has 20.
void TestDialogs::importDialogShowsDbcRefusalAndRowErrors()
{
    ImportDialog f(s->dm.get());
    f.chooseTableForPage(0);
    f.show();
    click(child<QRadioButton>(&f, "RadioButton5"));  // DBC
    auto *memo = child<QPlainTextEdit>(&f, "Memo1");
    const int before = s->count(QStringLiteral("item"));
    QStringList full, shortLine;
    for (int i = 0; i < 46; ++i)
        full << QString::number(i);
    for (int i = 0; i < 20; ++i)
        shortLine << QString::number(i);

    // A first line that is no DBC item line: its box, and nothing else happens.
    memo->setPlainText(shortLine.join(u';'));
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts(),
             QStringList {QStringLiteral("您导入的文本非标准品DBC物品数据文本！")});
    QCOMPARE(s->count(QStringLiteral("item")), before);
    // No backup folder was made, so the refusal comes before any backup.
    QVERIFY(s->backups().isEmpty());

    // A short later line: its box first, then the closing one.
    messages->clear();
    memo->setPlainText(full.join(u';') + u';' + u'\n' + shortLine.join(u';'));
    ChangePreviewDialog::answerNext(true);
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts(),
             (QStringList {QStringLiteral("物品BDE数据库导入错误"), QStringLiteral("导入完成！")}));
    // Both lines of the second text add a row, the short one included, and its error goes only to
    // its message box, not to the error hook.
    QCOMPARE(s->count(QStringLiteral("item")), before + 2);
    QVERIFY(ErrorHook::last().isEmpty());
}

// 5000 lines keep the import running long enough for the timer below to fire while it is still
// working.
void TestDialogs::importCannotBeClosedOrDisturbedMidway()
{
    ImportDialog f(s->dm.get());
    f.chooseTableForPage(1);
    f.show();
    QPushButton probe(QStringLiteral("elsewhere"));
    probe.show();
    int probeClicks = 0;
    connect(&probe, &QPushButton::clicked, this, [&] { ++probeClicks; });
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("monster;m%1;%2").arg(i).arg(i % 9);
    child<QPlainTextEdit>(&f, "Memo1")->setPlainText(lines.join(u'\n'));

    // Runs at the first moment the import lets events through.
    bool sawRunning = false, guardOpen = true, closed = true, startEnabled = true;
    // A zero timer fires only when the event loop runs, here only inside the import; every flag
    // above starts at the value the checks reject, so a timer that never ran fails them all.
    QTimer::singleShot(0, this, [&] {
        sawRunning = f.importRunning();
        guardOpen = f.FormCloseQuery();
        startEnabled = child<QPushButton>(&f, "Button1")->isEnabled();
        closed = f.close();
        f.reject();  // Esc
        QTest::mouseClick(&probe, Qt::LeftButton);
    });
    const int before = s->count(QStringLiteral("monster"));
    ChangePreviewDialog::answerNext(true);
    click(child<QPushButton>(&f, "Button1"));
    QVERIFY(sawRunning);
    QVERIFY(!guardOpen);
    QVERIFY(!startEnabled);
    QVERIFY(!closed);
    QVERIFY(f.isVisible());
    QCOMPARE(probeClicks, 0);
    // Neither close() nor reject() cut the import short: every line was imported.
    QCOMPARE(s->count(QStringLiteral("monster")), before + 5000);
    // Afterwards the window closes normally and input gets through again.
    QTest::mouseClick(&probe, Qt::LeftButton);
    QCOMPARE(probeClicks, 1);
    QVERIFY(f.close());
}

// The dialog is never shown, so isVisibleTo(&f) checks whether the two memos would appear once it
// is.
void TestDialogs::consolePresetList()
{
    SqlConsoleDialog f(s->dm.get());
    auto *grid = child<QTableWidget>(&f, "NextGrid1");
    QCOMPARE(grid->rowCount(), 24);
    QCOMPARE(grid->columnCount(), 3);
    QVERIFY(grid->isColumnHidden(2));
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("编号"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("内置快捷设置项"));
    QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("SQL"));
    for (int r = 0; r < 24; ++r) {
        QCOMPARE(grid->item(r, 0)->text(), QString::number(r + 1));
        QCOMPARE(grid->item(r, 1)->text(), SqlPresets()[r].caption);
        QCOMPARE(grid->item(r, 2)->text(), SqlPresets()[r].sql);
        const bool blue = grid->item(r, 1)->foreground().color() == QColor(0, 0, 255);
        // Only the first 12 preset captions are drawn in blue (0, 0, 255).
        QCOMPARE(blue, r < 12);
    }
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!child<QPlainTextEdit>(&f, "Memo2")->isVisibleTo(&f));
    QVERIFY(!child<QPlainTextEdit>(&f, "Memo3")->isVisibleTo(&f));
    QCOMPARE(child<QLabel>(&f, "Label1")->text(), QStringLiteral("执行SQL查询语句前会自动备份DB"));
}

void TestDialogs::consoleDoubleClickAndRun()
{
    SqlConsoleDialog f(s->dm.get());
    f.show();
    // The window must be exposed before visualItemRect gives the real place of the cell the mouse
    // clicks land on.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    auto *grid = child<QTableWidget>(&f, "NextGrid1");
    auto *memo = child<QPlainTextEdit>(&f, "Memo1");
    memo->setPlainText(QStringLiteral("something typed before"));
    const QRect cell = grid->visualItemRect(grid->item(8, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // The double click on the ninth preset replaces what was typed with that preset's SQL and runs
    // nothing.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(memo->toPlainText(), SqlPresets()[8].sql);
    QVERIFY(s->backups().isEmpty());  // nothing runs before "执行"

    memo->setPlainText(SqlPresets()[0].sql);
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts(), QStringList {QStringLiteral("提交SQL成功！！")});
    // After running preset 0, no item row is left with bit 0 of RareItem clear.
    QCOMPARE(s->db()
                 .scalar(QStringLiteral("SELECT count(*) FROM item WHERE (RareItem & 1) = 0"))
                 .toInt(),
             0);
    // One run made exactly one backup, and a successful run leaves the memo text as it was.
    QCOMPARE(s->backups().size(), 1);
    QCOMPARE(memo->toPlainText(), SqlPresets()[0].sql);
}

// The failing statement still gets a backup first; its box joins a fixed heading and the
// database's own error text with a line break.
void TestDialogs::consoleFailureAndClear()
{
    SqlConsoleDialog f(s->dm.get());
    f.show();
    auto *memo = child<QPlainTextEdit>(&f, "Memo1");
    memo->setPlainText(QStringLiteral("UPDATE nosuchtable SET x = 1"));
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts().size(), 1);
    QCOMPARE(messages->texts()[0], QStringLiteral("SQL执行错误\nno such table: nosuchtable"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("UPDATE nosuchtable SET x = 1"));
    QCOMPARE(s->backups().size(), 1);

    // Button2 empties the memo; running the empty text then shows no box and makes no further
    // backup.
    click(child<QPushButton>(&f, "Button2"));
    QCOMPARE(memo->toPlainText(), QString());
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts().size(), 1);
    QCOMPARE(s->backups().size(), 1);
}

void TestDialogs::consoleRollsBackWhatTheTextLeftOpen()
{
    SqlConsoleDialog f(s->dm.get());
    f.show();
    // quote() gives the value as an SQL literal, so the comparison also catches a change of type,
    // not only of value.
    const QString before =
        s->db().scalar(QStringLiteral("SELECT quote(Price) FROM item WHERE rowid=2")).toString();
    child<QPlainTextEdit>(&f, "Memo1")
        ->setPlainText(QStringLiteral("BEGIN; UPDATE item SET Price=1 WHERE rowid=2;"));
    click(child<QPushButton>(&f, "Button1"));
    // Statements 1 to 2 are BEGIN and the UPDATE; both are rolled back, and the database is left
    // outside any transaction.
    QCOMPARE(messages->texts(), QStringList {QStringLiteral(
                                    "SQL语句结束时事务仍未提交，已回滚第 1 至 2 条语句（从“BEGIN”"
                                    "开始的事务），其中的修改都没有保存。\n"
                                    "要保存事务中的修改，请在语句末尾加上 COMMIT;")});
    QVERIFY(!s->db().inTransaction());
    QCOMPARE(
        s->db().scalar(QStringLiteral("SELECT quote(Price) FROM item WHERE rowid=2")).toString(),
        before);

    messages->clear();
    child<QPlainTextEdit>(&f, "Memo1")
        ->setPlainText(QStringLiteral("BEGIN; UPDATE item SET Price=1 WHERE rowid=2; COMMIT;"));
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts(), QStringList {QStringLiteral("提交SQL成功！！")});
    QCOMPARE(s->db().scalar(QStringLiteral("SELECT Price FROM item WHERE rowid=2")).toInt(), 1);
}

void TestDialogs::consoleKeepsNoBreakSpaces()
{
    SqlConsoleDialog f(s->dm.get());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    auto *memo = child<QPlainTextEdit>(&f, "Memo1");
    // The click gives the memo focus and a cursor, so the key events below go into its text.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // The no-break space comes as a key with that text (Alt+0160).
    QTest::keyClicks(memo, QStringLiteral("UPDATE item SET Name='a"));
    QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QStringLiteral("\u00A0"),
                        Qt::NoModifier);
    QTest::keyClicks(memo, QStringLiteral("b' WHERE rowid=1"));
    click(child<QPushButton>(&f, "Button1"));
    QCOMPARE(messages->texts(), QStringList {QStringLiteral("提交SQL成功！！")});
    // The no-break space arrives in the stored name unchanged, between the "a" and the "b".
    QCOMPARE(s->db().scalar(QStringLiteral("SELECT Name FROM item WHERE rowid=1")).toString(),
             QStringLiteral("a\u00A0b"));
}

// Returns qExec's result, nonzero when any test failed; main_dialogs counts each nonzero runner as
// one failure.
int runDialogTests(int argc, char **argv)
{
    TestDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dialogs.moc"
