// The main window's three buttons: the dialogs open with the table of the
// active page, and the import dialog's target buttons switch the page.
#include "datamodule.h"
#include "exportdialog.h"
#include "fixture.h"
#include "guard.h"
#include "importdialog.h"
#include "mainwindow.h"
#include "messages.h"
#include "settingsstore.h"
#include "setup.h"
#include "sqlconsoledialog.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

class TestWiring : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importFollowsAndSwitchesPages();
    void modalDialogsTakeTheActivePage();

private:
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<ServerTree> tree;
    std::unique_ptr<ScopedScriptedMessages> messages;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TForm1> form;
};

void TestWiring::init()
{
    settings = std::make_unique<TestSettings>();
    tree = std::make_unique<ServerTree>(ServerTree::smallOptions());
    messages = std::make_unique<ScopedScriptedMessages>();
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), tree->root());
    dm = std::make_unique<TDataModule1>();
    setDataModule1(dm.get());
    form = std::make_unique<TForm1>(dm.get());
    form->show();
}

void TestWiring::cleanup()
{
    form.reset();
    setDataModule1(nullptr);
    dm.reset();
    messages.reset();
    tree.reset();
    settings.reset();
}

void TestWiring::importFollowsAndSwitchesPages()
{
    QVERIFY(dm->UniConnection1.isOpen());
    auto *pages = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *import = form->findChild<TForm3 *>(QStringLiteral("Form3"));
    QVERIFY(pages && import);
    QVERIFY(form->findChild<TForm2 *>(QStringLiteral("Form2")));
    QVERIFY(form->findChild<TForm11 *>(QStringLiteral("Form11")));
    QVERIFY(!import->isVisible());

    pages->setCurrentIndex(1);
    form->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    QVERIFY(import->isVisible());
    QVERIFY(!import->isModal());
    QVERIFY(import->findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->isChecked());

    auto *skills = import->findChild<QRadioButton *>(QStringLiteral("RadioButton3"));
    QTest::mouseClick(skills, Qt::LeftButton, {}, QPoint(6, skills->height() / 2));
    QCOMPARE(pages->currentIndex(), 2);

    // On a page without a table the choice stays.
    pages->setCurrentIndex(4);
    form->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    QVERIFY(skills->isChecked());
}

void TestWiring::modalDialogsTakeTheActivePage()
{
    auto *pages = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    auto *exportForm = form->findChild<TForm2 *>(QStringLiteral("Form2"));
    auto *console = form->findChild<TForm11 *>(QStringLiteral("Form11"));
    pages->setCurrentIndex(2);
    // The modal dialogs are closed from a timer that only records: nothing in it can fail.
    bool exportModal = false, skillChosen = false, consoleModal = false;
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

int runWiringTests(int argc, char **argv)
{
    TestWiring t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_wiring.moc"
