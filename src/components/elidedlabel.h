#pragma once
// A one-line label for texts that come from data (a suit's slot list, an error
// in the status bar): however long the text, it never asks for more width than
// a few characters, so it cannot widen the window or push its neighbours
// about. What does not fit ends in "…"; the whole text is its tool tip and is
// copied by its context menu. Line breaks show as blanks, so it stays one line high.
#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The text as it is painted at the current width (text() stays the whole text).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The tool tip is the whole text unless one was set, also when the text was
    // set through a plain QLabel pointer.
    bool event(QEvent *ev) override;
    void paintEvent(QPaintEvent *ev) override;
};
