#include "twolevelheader.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QStyleOptionHeader>

TwoLevelHeader::TwoLevelHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(true);
    setDefaultAlignment(Qt::AlignCenter);
}

QString TwoLevelHeader::titleOf(int logical) const
{
    if (!model())
        return {};
    return model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
}

QString TwoLevelHeader::upperOf(const QString &title)
{
    const int bar = title.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : title.left(bar);
}

QString TwoLevelHeader::lowerOf(const QString &title)
{
    const int bar = title.indexOf(QLatin1Char('|'));
    return bar < 0 ? title : title.mid(bar + 1);
}

bool TwoLevelHeader::hasTwoLevels() const
{
    if (!model())
        return false;
    const int n = count();
    for (int i = 0; i < n; ++i)
        if (titleOf(i).contains(QLatin1Char('|')))
            return true;
    return false;
}

QSize TwoLevelHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    const int line = fontMetrics().height() + 8;
    s.setHeight(hasTwoLevels() ? 2 * line : line);
    return s;
}

void TwoLevelHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const
{
    if (!rect.isValid())
        return;
    const QString title = titleOf(logical);
    const QString upper = upperOf(title);
    const bool twoLevels = !upper.isEmpty() || title.contains(QLatin1Char('|'));

    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logical;
    opt.textAlignment = Qt::AlignCenter;
    if (selectionModel() && highlightSections()) {
        // keep the section look of the base class for the current column
        if (selectionModel()->currentIndex().column() == logical)
            opt.state |= QStyle::State_On;
    }

    painter->save();
    painter->setClipRect(rect);
    if (!twoLevels) {
        opt.rect = rect;
        opt.text = title;
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
        return;
    }

    const int upperHeight = rect.height() / 2;
    // Extent of the run of neighbouring visible sections sharing this upper text.
    const int visual = visualIndex(logical);
    int firstVisual = visual;
    int lastVisual = visual;
    for (int v = visual - 1; v >= 0; --v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (upperOf(titleOf(l)) != upper)
            break;
        firstVisual = v;
    }
    for (int v = visual + 1; v < count(); ++v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (upperOf(titleOf(l)) != upper)
            break;
        lastVisual = v;
    }
    const int left = sectionViewportPosition(logicalIndex(firstVisual));
    const int lastLogical = logicalIndex(lastVisual);
    const int right = sectionViewportPosition(lastLogical) + sectionSize(lastLogical);
    const QRect upperRect(left, rect.top(), right - left, upperHeight);
    const QRect lowerRect(rect.left(), rect.top() + upperHeight, rect.width(),
                          rect.height() - upperHeight);

    opt.rect = upperRect;
    opt.text = upper;
    opt.position = QStyleOptionHeader::Middle;
    // Draw the merged cell clipped to this section; the neighbours draw the rest.
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);

    opt.rect = lowerRect;
    opt.text = lowerOf(title);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}
