#pragma once
// One start of the program: the data module, the real main window offscreen,
// the error hook to its status bar.
#include "gamedata.h"
#include "guard.h"
#include "mainwindow.h"
#include "setup.h"
#include "tabletab.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <memory>

struct Session {
    std::unique_ptr<GameData> dm;
    std::unique_ptr<MainWindow> form;

    Session()
    {
        ResetSetup();
        dm = std::make_unique<GameData>();
        form = std::make_unique<MainWindow>(dm.get());
        ErrorHook::install([this](const QString &t) { form->ApplicationEvents1Exception(t); });
        form->show();
    }
    ~Session()
    {
        ErrorHook::install({});
        form.reset();
        dm.reset();
    }
    template <typename T> T *find(const QString &name) const { return form->findChild<T *>(name); }
    QString status() const { return find<QLabel>(QStringLiteral("StatusText"))->text(); }
    void page(int index) const { form->pageControl()->setCurrentIndex(index); }
    TableTab *tab(int index) const { return form->tableTab(index); }
    QLineEdit *rootField() const { return find<QLineEdit>(QStringLiteral("JvDirectoryEdit1")); }
    // Waits until the caption worker of a table tab has run its update.
    void waitCaptions(int index) const
    {
        CaptionWorker *w = form->tableTab(index)->captionWorker();
        QTRY_VERIFY_WITH_TIMEOUT(!w->running(), 5000);
    }
};
