/*
 * Paints the label's text on one line, cut at the right with an ellipsis to fit the width it is
 * given, while reporting a size no wider than an ellipsis plus margins, so long texts never make a
 * layout grow. The whole text stays in text() and reaches the user through the tool tip handler
 * and the copy action. shownText() computes the same string that paintEvent draws.
 */
#include "elidedlabel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace {
QString oneLine(const QString &text)
{
    QString s = text;
    // "\r\n" goes first so a Windows line end becomes one blank rather than two, e.g. "a\r\nb"
    // gives "a b".
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}
}  // namespace

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    // With an Ignored horizontal policy, layouts disregard the size hint and the label takes
    // whatever width it is handed.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(QStringLiteral("复制"), this);
    connect(copy, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(text()); });
    addAction(copy);
}

bool ElidedLabel::event(QEvent *ev)
{
    if (ev->type() == QEvent::ToolTip) {
        // An explicitly set tool tip wins over the text; with both empty any shown tip is hidden,
        // and returning true stops QLabel from handling the event itself.
        const QString tip = toolTip().isEmpty() ? text() : toolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(ev)->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(ev);
}

QString ElidedLabel::shownText() const
{
    // contentsRect() already excludes the frame and contents margins; QLabel's own margin() is
    // taken off each side as well, the same rect paintEvent uses.
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    return fontMetrics().elidedText(oneLine(text()), Qt::ElideRight, r.width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    // One ellipsis wide: the narrowest width at which the elided text still shows something.
    return {fm.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(),
            fm.height() + m.top() + m.bottom() + 2 * margin()};
}

QSize ElidedLabel::sizeHint() const
{
    // Never the text's own width: a longer text must not ask the layout for room.
    return minimumSizeHint();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFrame(&p);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The palette carries a colour set by a style sheet.
    style()->drawItemText(&p, r, int(alignment() | Qt::TextSingleLine), palette(), isEnabled(),
                          shownText(), foregroundRole());
}
