/*
 * Starts outside programs for Shell, each detached so nothing waits on it; a launch that cannot
 * start ends in AppError. Windows uses notepad, explorer and calc. Other systems use the user's
 * editor, the desktop's handler and the first calculator found on the search path.
 */
#include "guiseams.h"

#include "errors.h"
#include "shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

void openUrlOrThrow(const QString &path)
{
    // QUrl::fromLocalFile makes a file URL of any local path, folders included, so the desktop's
    // handler can open it.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw AppError(QStringLiteral("无法打开：%1").arg(QDir::toNativeSeparators(path)));
}

class RealShell : public Shell {
public:
    void openInEditor(const QString &file) override
    {
        const QString native = QDir::toNativeSeparators(file);
#ifdef Q_OS_WIN
        if (!QProcess::startDetached(QStringLiteral("notepad.exe"), {native}))
            throw AppError(QStringLiteral("无法启动记事本：%1").arg(native));
#else
        // The user's own editor first; the desktop's handler for the file otherwise.
        for (const char *variable : {"VISUAL", "EDITOR"}) {
            // splitCommand honours quoting, so "code --wait" starts code with --wait and then the
            // file. An unset or empty variable yields no words and is skipped.
            QStringList command = QProcess::splitCommand(qEnvironmentVariable(variable));
            if (command.isEmpty())
                continue;
            const QString program = command.takeFirst();
            command.append(native);
            if (QProcess::startDetached(program, command))
                return;
        }
        // Reached when neither variable names a program that starts.
        openUrlOrThrow(file);
#endif
    }

    void explore(const QString &folder) override
    {
#ifdef Q_OS_WIN
        if (QProcess::startDetached(QStringLiteral("explorer.exe"),
                                    {QDir::toNativeSeparators(folder)}))
            return;
#endif
        openUrlOrThrow(folder);
    }

    void openExternally(const QString &path) override
    {
        openUrlOrThrow(path);
    }

    void startCalculator() override
    {
#ifdef Q_OS_WIN
        if (QProcess::startDetached(QStringLiteral("calc.exe"), {}))
            return;
        throw AppError(QStringLiteral("找不到计算器程序"));
#else
        // The calculators of the common desktops, the first one installed wins.
        const QStringList candidates = {
            QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
            QStringLiteral("mate-calc"),        QStringLiteral("galculator"),
            QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};
        for (const QString &name : candidates) {
            // findExecutable searches the executable path and returns an empty string for a name
            // that is not installed, so only installed calculators are tried.
            const QString program = QStandardPaths::findExecutable(name);
            if (!program.isEmpty() && QProcess::startDetached(program, {}))
                return;
        }
        throw AppError(QStringLiteral("找不到计算器程序：请安装 %1 之一")
                           .arg(candidates.join(QStringLiteral("、"))));
#endif
    }
};

}  // namespace

namespace GuiSeams {

Shell *newRealShell()
{
    return new RealShell;
}

}  // namespace GuiSeams
