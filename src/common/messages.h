#pragma once
// Every box the program shows goes through Messages. The real implementation
// (QMessageBox, in the gui library) is installed by main(); tests install ScriptedMessages, which
// records each box and answers with the next scripted answer instead of showing anything.
#include <QList>
#include <QString>
#include <QStringList>

class Messages {
public:
    enum Button { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
    enum Icon { NoIcon, Information, Question, Warning };

    virtual ~Messages() = default;
    // A plain result box with an OK button ("排序完成！").
    virtual void information(const QString &text) = 0;
    // A question box with a title, an icon and the given buttons; returns the button pressed.
    virtual Button question(const QString &title, const QString &text, int buttons,
                            Icon icon = Question) = 0;
    // The file and folder error box: title "打开错误", information icon, OK.
    virtual void openError(const QString &text) = 0;

    static Messages &instance();
    // Installs m (not owned); nullptr restores the real boxes. Returns the previous one.
    static Messages *install(Messages *m);
};

// Records every box; answers questions from a queue (default: the first button offered
// in the order Yes, Ok).
class ScriptedMessages : public Messages {
public:
    struct Shown {
        QString kind;  // "information", "question", "openError"
        QString title;
        QString text;
    };
    QList<Shown> shown;
    QList<Button> answers;

    void setNextAnswer(Button b) { answers.append(b); }
    QStringList texts() const;
    void clear()
    {
        shown.clear();
        answers.clear();
    }

    void information(const QString &text) override;
    Button question(const QString &title, const QString &text, int buttons, Icon icon) override;
    void openError(const QString &text) override;
};

// Installs a ScriptedMessages for the lifetime of the object (tests).
class ScopedScriptedMessages : public ScriptedMessages {
public:
    ScopedScriptedMessages() { m_prev = Messages::install(this); }
    ~ScopedScriptedMessages() override { Messages::install(m_prev); }

private:
    Messages *m_prev = nullptr;
};
