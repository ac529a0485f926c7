#pragma once
// The one exception type of the program: operations throw it with a text the
// user can read; the guard around every event handler hands it to the error hook.
#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text) { }
    const QString &text() const noexcept { return m_text; }

private:
    QString m_text;
};
