#include "shell.h"

#include "errors.h"

namespace {

// Without an installed shell (a program that never installed the desktop's)
// nothing can be started; say so instead of doing nothing.
class NoShell : public Shell {
public:
    void openInEditor(const QString &file) override { refuse(file); }
    void explore(const QString &folder) override { refuse(folder); }
    void openExternally(const QString &path) override { refuse(path); }
    void startCalculator() override { throw AppError(QStringLiteral("找不到计算器程序")); }

private:
    [[noreturn]] static void refuse(const QString &path)
    {
        throw AppError(QStringLiteral("无法打开：%1").arg(path));
    }
};

Shell *&installed()
{
    static Shell *s = nullptr;
    return s;
}

}  // namespace

Shell &Shell::instance()
{
    if (Shell *s = installed())
        return *s;
    static NoShell none;
    return none;
}

Shell *Shell::install(Shell *s)
{
    Shell *previous = installed();
    installed() = s;
    return previous;
}
