/*
 * Draws a horizontal header whose titles, taken from the model's DisplayRole, are split at the
 * first "|" into an upper and a lower text. paintSection draws each section as two stacked header
 * cells. The upper cell is widened over the run of adjacent visible sections that share the same
 * upper text, found by runEnd in visual order. It is then clipped to the section being painted, so
 * the neighbours' own paints complete the merged cell. sizeHint doubles the height only when some
 * title holds "|".
 */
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
    // Only the first bar splits: "A|B|C" gives upper "A" and lower "B|C".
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
    // Every section is checked, hidden ones included.
    const int n = count();
    for (int i = 0; i < n; ++i)
        if (titleOf(i).contains(QLatin1Char('|')))
            return true;
    return false;
}

QSize TwoLevelHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // Eight pixels of padding per line: a font height of 14 gives 22, or 44 with two levels.
    const int line = fontMetrics().height() + 8;
    s.setHeight(hasTwoLevels() ? 2 * line : line);
    return s;
}

QStyleOptionHeader TwoLevelHeader::sectionOption(int logical) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logical;
    opt.textAlignment = Qt::AlignCenter;
    if (selectionModel() && highlightSections()) {
        // keep the section look of the base class for the current column
        if (selectionModel()->currentIndex().column() == logical)
            opt.state |= QStyle::State_On;
    }
    return opt;
}

int TwoLevelHeader::runEnd(int visual, const QString &upper, int step) const
{
    int end = visual;
    // Hidden sections are skipped without ending the run, so a hidden column between two with the
    // same upper text does not split the merged cell.
    for (int v = visual + step; v >= 0 && v < count(); v += step) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (upperOf(titleOf(l)) != upper)
            break;
        end = v;
    }
    return end;
}

QRect TwoLevelHeader::mergedUpperRect(int logical, const QString &upper, const QRect &rect) const
{
    const int visual = visualIndex(logical);
    const int firstVisual = runEnd(visual, upper, -1);
    const int lastVisual = runEnd(visual, upper, +1);
    const int left = sectionViewportPosition(logicalIndex(firstVisual));
    const int lastLogical = logicalIndex(lastVisual);
    // Both edges are in viewport coordinates, like the rect handed to paintSection, so scrolling
    // moves them alike.
    const int right = sectionViewportPosition(lastLogical) + sectionSize(lastLogical);
    // Example: sections at x 0–99 and 100–179 sharing upper "A" both get an upper rect from 0 to
    // 179, and each draws only its own slice.
    return QRect(left, rect.top(), right - left, rect.height() / 2);
}

void TwoLevelHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const
{
    if (!rect.isValid())
        return;
    const QString title = titleOf(logical);
    const QString upper = upperOf(title);
    // A title such as "|x" has an empty upper text but still counts as two levels, with a blank
    // upper cell.
    const bool twoLevels = !upper.isEmpty() || title.contains(QLatin1Char('|'));

    QStyleOptionHeader opt = sectionOption(logical);
    painter->save();
    // The clip keeps the widened upper cell from painting over the neighbouring sections.
    painter->setClipRect(rect);
    if (!twoLevels) {
        opt.rect = rect;
        opt.text = title;
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
        return;
    }

    opt.rect = mergedUpperRect(logical, upper, rect);
    opt.text = upper;
    // Every slice uses the same position, so the pieces of a merged cell drawn by different
    // sections match.
    opt.position = QStyleOptionHeader::Middle;
    // Draw the merged cell clipped to this section; the neighbours draw the rest.
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);

    // The lower half takes the remainder: a height of 45 gives 22 above and 23 below.
    const int upperHeight = rect.height() / 2;
    opt.rect =
        QRect(rect.left(), rect.top() + upperHeight, rect.width(), rect.height() - upperHeight);
    opt.text = lowerOf(title);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}
