#pragma once
// File and folder dialogs go through here so a test can answer the next one
// without a dialog ever showing (setNextFileName / setNextFolder).
#include <QString>

class QWidget;

namespace FileDialogs {
// An empty result means the user cancelled.
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);

// The next call returns this text (an empty text: the next call is cancelled).
void setNextFileName(const QString &name);
void setNextFolder(const QString &folder);
}  // namespace FileDialogs
