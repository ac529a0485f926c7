#pragma once
// Starting other programs: the text editor, the file manager, the associated
// program, the calculator. Tests install RecordingShell and read the calls.
// The real shell throws AppError when the program or file cannot be started
// ("找不到计算器程序" when no calculator is installed).
#include <QList>
#include <QString>

class Shell {
public:
    virtual ~Shell() = default;
    virtual void openInEditor(const QString &file) = 0;  // "notepad.exe" on Windows
    virtual void explore(const QString &folder) = 0;  // shell verb "explore"
    virtual void openExternally(const QString &path) = 0;  // shell verb "open"
    virtual void startCalculator() = 0;

    static Shell &instance();
    static Shell *install(Shell *s);  // nullptr restores the real one
};

class RecordingShell : public Shell {
public:
    struct Call {
        QString verb;  // "editor", "explore", "open", "calc"
        QString path;
    };
    QList<Call> calls;
    void openInEditor(const QString &file) override { calls.append({"editor", file}); }
    void explore(const QString &folder) override { calls.append({"explore", folder}); }
    void openExternally(const QString &path) override { calls.append({"open", path}); }
    void startCalculator() override { calls.append(Call {"calc", {}}); }
};

class ScopedRecordingShell : public RecordingShell {
public:
    ScopedRecordingShell() { m_prev = Shell::install(this); }
    ~ScopedRecordingShell() override { Shell::install(m_prev); }

private:
    Shell *m_prev = nullptr;
};
