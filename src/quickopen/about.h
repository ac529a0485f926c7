#pragma once
// AboutDialog, the about box "关于": the program's name and version, the versions
// of Qt and SQLite it runs with and the licences of what it ships. Everything
// is local; nothing is fetched. UpdateLogPage: the tab "更新日志", a plain
// page that says where the change history is kept.
#include <QDialog>
#include <QWidget>

class QLabel;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    // The program's name and version as the main window's caption has them.
    static QString programLine();
    // "Qt 6.4.2 · SQLite 3.40.1": the libraries the running program uses.
    static QString librariesLine();
};

class UpdateLogPage : public QWidget {
    Q_OBJECT
public:
    explicit UpdateLogPage(QWidget *parent = nullptr);
};

// The program's icon (also the window icon).
QIcon korvelIcon();
