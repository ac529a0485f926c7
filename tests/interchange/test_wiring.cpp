// The main window's three buttons: the dialogs open with the table of the
// active page, and the import dialog's target buttons switch the page; a paste
// into the import window goes into the table as it was copied.
#include "changepreviewdialog.h"
#include "exportdialog.h"
#include "fixture.h"
#include "gamedata.h"
#include "guard.h"
#include "importdialog.h"
#include "mainwindow.h"
#include "messages.h"
#include "settingsstore.h"
#include "setup.h"
#include "sqlconsoledialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

// Qt Test runs each private slot as a test and calls init before it and cleanup after it, so every
// test starts with fresh settings, a fresh server tree and a new main window.
class TestWiring : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importFollowsAndSwitchesPages();
    void modalDialogsTakeTheActivePage();
    void pastedLineBreaksReachTheTable();

private:
    // The fixtures are held as unique_ptrs so that init can build them and cleanup can destroy
    // them in a set order between tests.
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<ServerTree> tree;
    std::unique_ptr<ScopedScriptedMessages> messages;
    std::unique_ptr<GameData> dm;
    std::unique_ptr<MainWindow> form;
};

void TestWiring::init()
{
    settings = std::make_unique<TestSettings>();
    tree = std::make_unique<ServerTree>(ServerTree::smallOptions());
    messages = std::make_unique<ScopedScriptedMessages>();
    // The server root goes into the settings before GameData and MainWindow are built, so both are
    // created with this tree's root already stored.
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), tree->root());
    dm = std::make_unique<GameData>();
    form = std::make_unique<MainWindow>(dm.get());
    form->show();
}

void TestWiring::cleanup()
{
    // The objects are destroyed in reverse order of creation: the window goes before the GameData
    // it holds a raw pointer to, and the settings go last.
    form.reset();
    dm.reset();
    messages.reset();
    tree.reset();
    settings.reset();
}

void TestWiring::importFollowsAndSwitchesPages()
{
    QVERIFY(dm->UniConnection1.isOpen());
    auto *pages = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *import = form->findChild<ImportDialog *>(QStringLiteral("Form3"));
    QVERIFY(pages && import);
    QVERIFY(form->findChild<ExportDialog *>(QStringLiteral("Form2")));
    QVERIFY(form->findChild<SqlConsoleDialog *>(QStringLiteral("Form11")));
    // The import dialog already exists as a child of the window but stays hidden until Button1 is
    // pressed.
    QVERIFY(!import->isVisible());

    pages->setCurrentIndex(1);
    form->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    QVERIFY(import->isVisible());
    QVERIFY(!import->isModal());
    // With page 1 active, the dialog opens with RadioButton2 chosen, so the active page selects
    // the matching target.
    QVERIFY(import->findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->isChecked());

    auto *skills = import->findChild<QRadioButton *>(QStringLiteral("RadioButton3"));
    // The click lands 6 pixels from the left edge, on the indicator, not at the widget's centre;
    // choosing RadioButton3 moves the pages to index 2.
    QTest::mouseClick(skills, Qt::LeftButton, {}, QPoint(6, skills->height() / 2));
    QCOMPARE(pages->currentIndex(), 2);

    // On a page without a table the choice stays.
    pages->setCurrentIndex(4);
    form->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    // The choice made above is still checked after the dialog is reopened from page 4.
    QVERIFY(skills->isChecked());
}

void TestWiring::modalDialogsTakeTheActivePage()
{
    auto *pages = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *exportForm = form->findChild<ExportDialog *>(QStringLiteral("Form2"));
    auto *console = form->findChild<SqlConsoleDialog *>(QStringLiteral("Form11"));
    // Page 2 is active, so the export dialog should open with RadioButton12 chosen.
    pages->setCurrentIndex(2);
    // The modal dialogs are closed from a timer that only records: nothing in it can fail.
    bool exportModal = false, skillChosen = false, consoleModal = false;
    // A zero-delay timer fires inside the modal loop that the click starts, so the lambda sees the
    // dialog shown; reject ends that loop and lets click() return. Without the timer the click
    // would block.
    QTimer::singleShot(0, this, [&] {
        exportModal = exportForm->isModal() && exportForm->isVisible();
        skillChosen =
            exportForm->findChild<QRadioButton *>(QStringLiteral("RadioButton12"))->isChecked();
        exportForm->reject();
    });
    form->findChild<QPushButton *>(QStringLiteral("Button2"))->click();
    QVERIFY(exportModal);
    QVERIFY(skillChosen);
    QTimer::singleShot(0, this, [&] {
        consoleModal = console->isModal() && console->isVisible();
        console->reject();
    });
    form->findChild<QPushButton *>(QStringLiteral("Button26"))->click();
    QVERIFY(consoleModal);
}

void TestWiring::pastedLineBreaksReachTheTable()
{
    // Rows copied from a spreadsheet on Windows: CR LF between them, and inside
    // quoted values whatever break the cell held.
    const QString copied = QStringLiteral("item;\"屠龙\r\n刀\";1\r\n"
                                          "item;\"裁决\r之杖\";2\r\n"
                                          "item;\"井中\n月\";3\r\n");
    // The clipboard is filled before the import window opens, so the Ctrl+V below pastes these
    // rows.
    QGuiApplication::clipboard()->setText(copied);
    // A null point means the widget's centre, so an explicit QPoint(0, 0) would also land at the
    // centre.
    const auto clickAt = [](QWidget *w, QPoint at = {}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    };
    // Page 0 is active, so the import targets the item table that is read back below.
    form->pageControl()->setCurrentIndex(0);
    clickAt(form->findChild<QPushButton *>(QStringLiteral("Button1")));
    auto *import = form->findChild<ImportDialog *>(QStringLiteral("Form3"));
    QVERIFY(import->isVisible());
    QApplication::setActiveWindow(import);
    // The window is activated so that the click, focus and key events below reach it.
    QVERIFY(QTest::qWaitForWindowActive(import));

    auto *memo = import->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    clickAt(memo->viewport(), QPoint(20, 10));
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    auto *clear = import->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
    clickAt(clear, QPoint(6, clear->height() / 2));
    QVERIFY(clear->isChecked());
    // This answer is queued ahead of time, so the change preview that the import shows does not
    // block the test.
    ChangePreviewDialog::answerNext(true);
    clickAt(import->findChild<QPushButton *>(QStringLiteral("Button1")));

    QCOMPARE(messages->texts().last(), QStringLiteral("导入完成！"));
    QStringList names;
    // The rows are ordered by ClassID, so the names are compared in the order they were pasted.
    auto st = dm->UniConnection1.prepare(QStringLiteral("SELECT Name FROM item ORDER BY ClassID"));
    while (st->step())
        names << st->text(0);
    // Each kind of break inside a cell survives unchanged: CR LF, a lone CR and a lone LF.
    QCOMPARE(names, (QStringList {QStringLiteral("屠龙\r\n刀"), QStringLiteral("裁决\r之杖"),
                                  QStringLiteral("井中\n月")}));
}

// The suite is run through this function, not QTEST_MAIN; qExec returns 0 only when every test
// passes.
int runWiringTests(int argc, char **argv)
{
    TestWiring t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_wiring.moc"
