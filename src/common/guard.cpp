#include "guard.h"

#include "errors.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>
#include <atomic>
#include <exception>

namespace {
// The caption workers may report from their own thread, so the hook and the
// last text are guarded.
QMutex &hookMutex()
{
    static QMutex m;
    return m;
}
ErrorHook::Handler &currentHandler()
{
    static ErrorHook::Handler h;
    return h;
}
QString &lastText()
{
    static QString t;
    return t;
}
ErrorHook::SuccessHandler &successHandler()
{
    static ErrorHook::SuccessHandler h;
    return h;
}
// Counts the reports, so an operation can tell whether one came while it ran.
std::atomic<quint64> g_reports {0};
// Operator handlers in progress; they run on the user-interface thread only.
int g_operationDepth = 0;
}  // namespace

namespace ErrorHook {

Handler install(Handler handler)
{
    QMutexLocker lock(&hookMutex());
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

SuccessHandler installSuccess(SuccessHandler handler)
{
    SuccessHandler previous = std::move(successHandler());
    successHandler() = std::move(handler);
    return previous;
}

void report(const QString &text)
{
    ++g_reports;
    Handler handler;
    {
        QMutexLocker lock(&hookMutex());
        lastText() = text;
        handler = currentHandler();
    }
    if (!handler) {
        qWarning("%s", qUtf8Printable(text));
        return;
    }
    // A hook that fails itself must not turn a reported error into a crash.
    try {
        handler(text);
    } catch (...) {
        qWarning("%s", qUtf8Printable(text));
    }
}

QString last()
{
    QMutexLocker lock(&hookMutex());
    return lastText();
}

void clearLast()
{
    QMutexLocker lock(&hookMutex());
    lastText().clear();
}

}  // namespace ErrorHook

bool runGuarded(const std::function<void()> &fn)
{
    try {
        if (fn)
            fn();
        return true;
    } catch (const AppError &e) {
        ErrorHook::report(e.text());
    } catch (const std::exception &e) {
        const QString text = QString::fromLocal8Bit(e.what());
        ErrorHook::report(text.isEmpty() ? QStringLiteral("未知错误") : text);
    } catch (...) {
        ErrorHook::report(QStringLiteral("未知错误"));
    }
    return false;
}

bool runOperation(const std::function<void()> &fn)
{
    const quint64 before = g_reports;
    ++g_operationDepth;
    const bool ok = runGuarded(fn);
    --g_operationDepth;
    // A handler inside another (a modal dialog's button) does not count: the one
    // the operator started outside decides when it ends.
    if (ok && g_operationDepth == 0 && g_reports == before) {
        const ErrorHook::SuccessHandler handler = successHandler();
        if (handler)
            runGuarded(handler);
    }
    return ok;
}
