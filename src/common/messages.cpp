#include "messages.h"

#include <QtGlobal>

namespace {

// Without an installed implementation (a program or test that never installed
// the window's boxes) a box cannot be shown: say what it would have said and
// take the refusing answer, so nothing proceeds on an unseen question.
class UnattendedMessages : public Messages {
public:
    void information(const QString &text) override { qWarning("%s", qUtf8Printable(text)); }
    Button question(const QString &title, const QString &text, int buttons, Icon) override
    {
        qWarning("%s: %s", qUtf8Printable(title), qUtf8Printable(text));
        if (buttons & Cancel)
            return Cancel;
        if (buttons & No)
            return No;
        return Ok;
    }
    void openError(const QString &text) override { qWarning("打开错误: %s", qUtf8Printable(text)); }
};

Messages *&installed()
{
    static Messages *m = nullptr;
    return m;
}

}  // namespace

Messages &Messages::instance()
{
    if (Messages *m = installed())
        return *m;
    static UnattendedMessages unattended;
    return unattended;
}

Messages *Messages::install(Messages *m)
{
    Messages *previous = installed();
    installed() = m;
    return previous;
}

QStringList ScriptedMessages::texts() const
{
    QStringList result;
    for (const Shown &s : shown)
        result.append(s.text);
    return result;
}

void ScriptedMessages::information(const QString &text)
{
    shown.append({QStringLiteral("information"), QString(), text});
}

Messages::Button ScriptedMessages::question(const QString &title, const QString &text, int buttons,
                                            Icon)
{
    shown.append({QStringLiteral("question"), title, text});
    if (!answers.isEmpty())
        return answers.takeFirst();
    if (buttons & Yes)
        return Yes;
    if (buttons & Ok)
        return Ok;
    for (Button b : {Cancel, No}) {
        if (buttons & b)
            return b;
    }
    return Ok;
}

void ScriptedMessages::openError(const QString &text)
{
    shown.append({QStringLiteral("openError"), QStringLiteral("打开错误"), text});
}
