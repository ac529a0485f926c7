#pragma once
// One start of the program on a server tree whose suit list the test writes:
// the real main window offscreen with the suit tab entered, scripted boxes, a
// recording shell and a fixed clock.
#include "datagrid.h"
#include "fixture.h"
#include "gamedata.h"
#include "guard.h"
#include "mainwindow.h"
#include "messages.h"
#include "settingsstore.h"
#include "setup.h"
#include "shell.h"
#include "suitfixture.h"
#include "suitsidepanel.h"
#include "suittab.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

namespace SuitTest {

inline SampleTreeOptions sessionOptions()
{
    SampleTreeOptions o = ServerTree::smallOptions();
    o.skills = 40;  // enough distinct skills to fill a suit
    return o;
}

struct Session {
    TestSettings settings;
    ServerTree tree {sessionOptions()};
    ScopedScriptedMessages messages;
    ScopedRecordingShell shell;
    std::unique_ptr<GameData> dm;
    std::unique_ptr<MainWindow> form;
    SuitTab *tab = nullptr;

    // suitLines: the suit list to start with (the sample tree's own when empty).
    explicit Session(const QStringList &suitLines = {})
    {
        Clock::setSource([] { return QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)); });
        if (!suitLines.isEmpty())
            tree.writeFile(kFile, fileBytes(suitLines));
        SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                      tree.root());
        ResetSetup();
        Suite() = TSuite();
        dm = std::make_unique<GameData>();
        form = std::make_unique<MainWindow>(dm.get());
        ErrorHook::install([this](const QString &t) { form->ApplicationEvents1Exception(t); });
        form->resize(1500, 900);
        form->show();
        tab = form->suitPage();
        form->pageControl()->setCurrentWidget(tab);
    }
    ~Session()
    {
        ErrorHook::install({});
        form.reset();
        dm.reset();
        Clock::setSource({});
    }
    inline static const QString kFile = QStringLiteral("Mir200/Envir/SuiteItemsList.txt");

    template <typename T> T *find(const QString &name) const
    {
        T *w = form->findChild<T *>(name);
        if (!w)
            qWarning("no control %s", qPrintable(name));
        return w;
    }
    Dataset &suits() const { return tab->suitTable(); }
    Dataset &skills() const { return tab->skillTable(); }
    SuitSidePanel *panel() const { return tab->sidePanel(); }
    QString status() const { return find<QLabel>(QStringLiteral("StatusText"))->text(); }
    // A click on a cell of the suit grid, as the user makes it.
    void clickRow(int row) const
    {
        QTableView *v = tab->DBGridEh5->view();
        const QModelIndex index = v->model()->index(row, SuitCol::FirstSlot);
        v->scrollTo(index);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(index).center());
    }
    // A click on a button or box (click() rather than a synthetic mouse event:
    // offscreen, a box without fonts has too small a hit area for the centre).
    void click(const QString &name) const { find<QAbstractButton>(name)->click(); }
    QString cell(int row, int column) const { return suits().textAt(row, column); }
};

}  // namespace SuitTest
