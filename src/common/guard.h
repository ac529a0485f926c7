#pragma once
// Every event handler runs through runGuarded(): an error it throws ends the
// handler and goes to the application's error hook (the main window shows it in
// its status bar), so no error is silent and none crashes the program.
#include <QString>
#include <functional>

namespace ErrorHook {
using Handler = std::function<void(const QString &text)>;
// Installs the hook; returns the previous one. Without a hook, errors go to qWarning.
Handler install(Handler handler);
void report(const QString &text);
// The text of the last reported error (tests read it); cleared by clearLast().
QString last();
void clearLast();

// Told when a handler the operator started (a guarded() connect) ends without
// any error reported while it ran, so an earlier error can leave the screen.
// Installs the handler; returns the previous one.
using SuccessHandler = std::function<void()>;
SuccessHandler installSuccess(SuccessHandler handler);
}  // namespace ErrorHook

// Runs fn; an AppError, std::exception or anything else thrown is reported.
// Returns true when fn finished without an error.
bool runGuarded(const std::function<void()> &fn);

// A handler the operator started: runGuarded, and when the outermost such
// handler ends with no error reported meanwhile, the success hook is told.
bool runOperation(const std::function<void()> &fn);

// Convenience for connects: connect(btn, &QPushButton::clicked, this, guarded([this]{ ... }));
template <typename F> auto guarded(F fn)
{
    return [fn](auto &&...) { runOperation(fn); };
}
