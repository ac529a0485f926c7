#pragma once
// Qt's own texts (the standard buttons of every box, the file and folder
// dialogs, the context menus of edits) in Chinese, as the rest of the window.
#include <QStringList>

class QTranslator;

// Where Qt's translation files are looked for, in order: Qt's own folder, then
// a "translations" folder beside the program (a deployed Windows build).
QStringList qtTranslationFolders();

// Loads qtbase_zh_CN from the first of folders that holds it and installs it
// into the application, which owns it. Returns it, or nullptr when no folder
// holds a file that loads: the texts then stay English, without a word.
QTranslator *installQtTranslation(const QStringList &folders);
