#pragma once
// Column titles in two levels: a title "upper|lower" shows the upper text above
// the lower one; neighbouring visible sections with the same upper text share
// one merged upper cell. A title without "|" fills the whole height.
#include <QHeaderView>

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
};
