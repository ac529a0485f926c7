/*
 * Shows the Messages boxes as modal QMessageBox dialogs, each built on the stack over
 * GuiSeams::dialogParent() and run with exec(). newRealMessages hands out a new RealMessages on
 * the heap.
 */
#include "guiseams.h"

#include "messages.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {

// Maps the Messages bits onto QMessageBox buttons one by one. A mask with none of them (0) still
// gets an OK button, so the box always has one.
QMessageBox::StandardButtons toStandard(int buttons)
{
    QMessageBox::StandardButtons result;
    if (buttons & Messages::Ok)
        result |= QMessageBox::Ok;
    if (buttons & Messages::Cancel)
        result |= QMessageBox::Cancel;
    if (buttons & Messages::Yes)
        result |= QMessageBox::Yes;
    if (buttons & Messages::No)
        result |= QMessageBox::No;
    if (!result)
        result = QMessageBox::Ok;
    return result;
}

QMessageBox::Icon toIcon(Messages::Icon icon)
{
    switch (icon) {
    case Messages::Information: return QMessageBox::Information;
    case Messages::Question: return QMessageBox::Question;
    case Messages::Warning: return QMessageBox::Warning;
    case Messages::NoIcon: break;
    }
    return QMessageBox::NoIcon;
}

// The answer when the box was closed without a button (Escape, the title bar's
// close): the refusing button the box offered.
Messages::Button closedAnswer(int buttons)
{
    if (buttons & Messages::Cancel)
        return Messages::Cancel;
    if (buttons & Messages::No)
        return Messages::No;
    return Messages::Ok;
}

class RealMessages : public Messages {
public:
    void information(const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok,
                        GuiSeams::dialogParent());
        box.exec();
    }

    Button question(const QString &title, const QString &text, int buttons, Icon icon) override
    {
        QMessageBox box(toIcon(icon), title, text, toStandard(buttons), GuiSeams::dialogParent());
        // exec() returns the standard button pressed. Any other value, as when the box is closed
        // without a button, falls back to closedAnswer: Cancel before No, otherwise Ok.
        switch (box.exec()) {
        case QMessageBox::Ok: return Ok;
        case QMessageBox::Cancel: return Cancel;
        case QMessageBox::Yes: return Yes;
        case QMessageBox::No: return No;
        default: return closedAnswer(buttons);
        }
    }

    void openError(const QString &text) override
    {
        // Unlike information, this box carries a title and the information icon.
        QMessageBox box(QMessageBox::Information, QStringLiteral("打开错误"), text, QMessageBox::Ok,
                        GuiSeams::dialogParent());
        box.exec();
    }
};

}  // namespace

namespace GuiSeams {

Messages *newRealMessages()
{
    return new RealMessages;
}

}  // namespace GuiSeams
