#pragma once
// Column titles in two levels: a title "upper|lower" shows the upper text above
// the lower one; neighbouring visible sections with the same upper text share
// one merged upper cell. A title without "|" fills the whole height.
#include <QHeaderView>
#include <QStyleOptionHeader>

class TwoLevelHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TwoLevelHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Two levels are drawn only while some title has one.
    bool hasTwoLevels() const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override;

private:
    QString titleOf(int logical) const;
    static QString upperOf(const QString &title);
    static QString lowerOf(const QString &title);
    // The base class's look of one section, the current column's highlighted.
    QStyleOptionHeader sectionOption(int logical) const;
    // The last visual index, going by step (+1 or -1) from visual over visible
    // sections, whose upper text is still `upper`.
    int runEnd(int visual, const QString &upper, int step) const;
    // The upper cell shared by the run of neighbouring visible sections with
    // this upper text, in the upper half of rect.
    QRect mergedUpperRect(int logical, const QString &upper, const QRect &rect) const;
};
