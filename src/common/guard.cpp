#include "guard.h"

#include "errors.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>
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
}  // namespace

namespace ErrorHook {

Handler install(Handler handler)
{
    QMutexLocker lock(&hookMutex());
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

void report(const QString &text)
{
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
