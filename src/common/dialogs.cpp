/*
 * Wraps Qt's static file and folder dialogs so that each can first return a scripted answer. Open
 * and save calls share one slot, and folder calls use another. A set answer serves only the next
 * call of its kind and is then cleared. Without a scripted answer, the real dialog opens over the
 * given parent, or over GuiSeams' dialog parent when the given one is null.
 */
#include "dialogs.h"

#include "guiseams.h"

#include <QFileDialog>
#include <optional>

namespace {

std::optional<QString> &nextFileName()
{
    static std::optional<QString> n;
    return n;
}

std::optional<QString> &nextFolder()
{
    static std::optional<QString> n;
    return n;
}

// A scripted answer is used once, then the real dialogs come back.
bool takeScripted(std::optional<QString> &slot, QString &answer)
{
    if (!slot)
        return false;
    answer = *slot;
    slot.reset();
    return true;
}

QWidget *dialogParent(QWidget *parent)
{
    return parent ? parent : GuiSeams::dialogParent();
}

}  // namespace

namespace FileDialogs {

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    QString answer;
    if (takeScripted(nextFileName(), answer))
        return answer;
    return QFileDialog::getOpenFileName(dialogParent(parent), caption, dir, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    QString answer;
    if (takeScripted(nextFileName(), answer))
        return answer;
    return QFileDialog::getSaveFileName(dialogParent(parent), caption, dir, filter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    QString answer;
    if (takeScripted(nextFolder(), answer))
        return answer;
    return QFileDialog::getExistingDirectory(dialogParent(parent), caption, dir);
}

// Setting a name again before any dialog asks replaces the earlier answer; answers do not queue.
void setNextFileName(const QString &name)
{
    nextFileName() = name;
}

void setNextFolder(const QString &folder)
{
    nextFolder() = folder;
}

}  // namespace FileDialogs
