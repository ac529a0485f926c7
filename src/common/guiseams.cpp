/*
 * Holds the dialog parent in a QPointer, so a destroyed window reads back as nullptr. install()
 * creates the real boxes and shell once and reinstalls those same objects on every call.
 */
#include "guiseams.h"

#include "messages.h"
#include "shell.h"

#include <QPointer>

namespace {

QPointer<QWidget> &parent()
{
    static QPointer<QWidget> p;
    return p;
}

}  // namespace

namespace GuiSeams {

void install()
{
    static Messages *const messages = newRealMessages();
    static Shell *const shell = newRealShell();
    Messages::install(messages);
    Shell::install(shell);
}

void setDialogParent(QWidget *w)
{
    parent() = w;
}

QWidget *dialogParent()
{
    return parent().data();
}

}  // namespace GuiSeams
