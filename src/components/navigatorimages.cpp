// The built-in pictures of the record navigator: simple shapes drawn once,
// an enabled and a disabled picture per button.
#include "RzDBNavEx.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIconSize = 16;

// The shapes are drawn on a 16 by 16 grid, in the colour the painter's brush
// (filled shapes) or a pen of their own (strokes) carries.

// A triangle pointing to tipX from a base at baseX, the height of the picture.
void drawTriangle(QPainter &p, qreal tipX, qreal baseX)
{
    QPainterPath path;
    path.moveTo(tipX, 8);
    path.lineTo(baseX, 3);
    path.lineTo(baseX, 13);
    path.closeSubpath();
    p.drawPath(path);
}

// First, prior, next, last: a triangle, with a bar at the end for first and last.
void drawMove(QPainter &p, int ordinal)
{
    switch (ordinal) {
    case nbFirst:
        p.drawRect(QRectF(3, 3, 2, 10));
        drawTriangle(p, 5.5, 12);
        break;
    case nbPrior: drawTriangle(p, 4.5, 11); break;
    case nbNext: drawTriangle(p, 11.5, 5); break;
    case nbLast:
        drawTriangle(p, 10.5, 4);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    default: break;
    }
}

void drawPlus(QPainter &p)
{
    p.drawRect(QRectF(7, 3, 2.5, 10));
    p.drawRect(QRectF(3, 6.75, 10, 2.5));
}

void drawMinus(QPainter &p)
{
    p.drawRect(QRectF(3, 6.75, 10, 2.5));
}

// A pencil lying from lower left to upper right.
void drawPencil(QPainter &p)
{
    QPainterPath body;
    body.moveTo(3, 13);
    body.lineTo(3.8, 10.2);
    body.lineTo(10.8, 3.2);
    body.lineTo(12.8, 5.2);
    body.lineTo(5.8, 12.2);
    body.closeSubpath();
    p.drawPath(body);
}

void drawCheck(QPainter &p, const QColor &color)
{
    QPen pen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(3.5, 8.5);
    check.lineTo(6.5, 11.5);
    check.lineTo(12.5, 4.5);
    p.drawPath(check);
}

void drawCross(QPainter &p, const QColor &color)
{
    QPen pen(color, 2.4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
}

// An open circle with an arrow head at its open end.
void drawRefresh(QPainter &p, const QColor &color)
{
    QPen pen(color, 2.0, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3.5, 3.5, 9, 9), 60 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath head;
    head.moveTo(9.2, 1.8);
    head.lineTo(13.6, 3.4);
    head.lineTo(10.2, 6.8);
    head.closeSubpath();
    p.drawPath(head);
}

// One picture of the bar. The disabled variant is the same shape in grey with
// a white offset shadow, the usual etched look of a disabled tool button.
void drawShape(QPainter &p, int ordinal, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (ordinal) {
    case nbFirst:
    case nbPrior:
    case nbNext:
    case nbLast: drawMove(p, ordinal); break;
    case nbInsert: drawPlus(p); break;
    case nbDelete: drawMinus(p); break;
    case nbEdit: drawPencil(p); break;
    case nbPost: drawCheck(p, color); break;
    case nbCancel: drawCross(p, color); break;
    case nbRefresh: drawRefresh(p, color); break;
    default: break;
    }
}

QColor enabledColor(int ordinal)
{
    switch (ordinal) {
    case nbInsert:
    case nbPost: return QColor(0x1f, 0x8a, 0x2e);
    case nbDelete:
    case nbCancel: return QColor(0xc0, 0x27, 0x1e);
    case nbEdit: return QColor(0xb0, 0x6a, 0x00);
    default: return QColor(0x1c, 0x4f, 0x9c);
    }
}

QPixmap makeImage(int slot)
{
    const int ordinal = slot / 2;
    const bool disabled = slot % 2 == 1;
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (disabled) {
        p.save();
        p.translate(1, 1);
        drawShape(p, ordinal, QColor(255, 255, 255, 220));
        p.restore();
        drawShape(p, ordinal, QColor(0x9a, 0x9a, 0x9a));
    } else {
        drawShape(p, ordinal, enabledColor(ordinal));
    }
    return pm;
}

}  // namespace

QPixmap TRzDBNavigatorEx::builtInImage(int slot)
{
    static QPixmap cache[TRzDBNavigatorExImageIndexes::Count];
    if (slot < 0 || slot >= TRzDBNavigatorExImageIndexes::Count)
        return {};
    if (cache[slot].isNull())
        cache[slot] = makeImage(slot);
    return cache[slot];
}
