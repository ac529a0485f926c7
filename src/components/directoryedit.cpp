/*
 * A line edit for a folder path. The trailing folder icon and a plain F4 both open a folder
 * dialog, and a file-system model behind a completer pops up matching folder names while the user
 * types.
 */
#include "directoryedit.h"

#include "dialogs.h"

#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QStyle>

DirectoryEdit::DirectoryEdit(QWidget *parent) : QLineEdit(parent)
{
    QAction *browseAction =
        addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browseAction->setToolTip(QStringLiteral("浏览文件夹 (F4)"));
    connect(browseAction, &QAction::triggered, this, &DirectoryEdit::browse);

    auto *fsModel = new QFileSystemModel(this);
    // The model lists folders and drives only, without the "." and ".." entries. An empty root
    // path lets it offer completions from the top of the file system.
    fsModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    fsModel->setRootPath(QString());
    auto *completer = new QCompleter(fsModel, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
}

void DirectoryEdit::browse()
{
    // The signal fires before the dialog opens. A cancelled dialog returns an empty string, and
    // the text is then left unchanged.
    emit beforeDialog();
    const QString chosen =
        FileDialogs::getExistingDirectory(this, QStringLiteral("选择服务端目录"), text());
    if (!chosen.isEmpty())
        setText(QDir::toNativeSeparators(chosen));
}

void DirectoryEdit::keyPressEvent(QKeyEvent *ev)
{
    // Only F4 with no modifier opens the dialog; any other combination goes to the line edit.
    if (ev->key() == Qt::Key_F4 && ev->modifiers() == Qt::NoModifier) {
        browse();
        return;
    }
    QLineEdit::keyPressEvent(ev);
}
