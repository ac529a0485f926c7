#pragma once
// The desktop side of the Messages and Shell seams: QMessageBox boxes and the
// desktop's programs. main() installs them; tests install their recording
// doubles instead, and logic never sees either.
#include <QWidget>

class Messages;
class Shell;

namespace GuiSeams {
// Installs the real boxes and the real shell for the rest of the run.
void install();
// Parent of the boxes and file dialogs (the main window); nullptr: none.
void setDialogParent(QWidget *w);
QWidget *dialogParent();

Messages *newRealMessages();
Shell *newRealShell();
}  // namespace GuiSeams
