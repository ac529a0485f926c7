#include "about.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "guard.h"
#include "guiseams.h"
#include "mainwindow.h"
#include "qttranslation.h"
#include "setup.h"

#include <QApplication>

namespace {
// Last line of defence: an exception that escapes an event handler still goes
// to the error hook instead of ending the program.
class KorvelApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        bool result = false;
        runGuarded([&] { result = QApplication::notify(receiver, event); });
        return result;
    }
};
}  // namespace

int main(int argc, char *argv[])
{
    GameDatabase::configureEngine();
    KorvelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("korvel"));
    app.setOrganizationName(QStringLiteral("Korvel"));
    app.setWindowIcon(korvelIcon());
    // Wayland desktops find the installed korvel.desktop (name, icon) by this name.
    app.setDesktopFileName(QStringLiteral("korvel"));
    installQtTranslation(qtTranslationFolders());
    GuiSeams::install();
    ResetSetup();
    GameData dm;
    MainWindow form(&dm);
    ErrorHook::install([&form](const QString &text) { form.ApplicationEvents1Exception(text); });
    form.show();
    const int rc = app.exec();
    ErrorHook::install({});
    return rc;
}
