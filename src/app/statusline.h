#pragma once
// The main window's status line. An error shows in red until the next
// operation the operator starts succeeds or a while has passed, so nobody
// blames the database now open for an old failure; under it stays the lasting
// note on the open database (for instance that it is read-only). One line
// whatever the text: a long error or a path ends in "…" with the whole text in
// its tool tip, and never makes the window wider or taller.
#include "elidedlabel.h"

#include <QTimer>

class StatusLine : public ElidedLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    void showError(const QString &text);
    // Back to the note; nothing happens when no error shows.
    void clearError();
    bool showsError() const { return m_error; }
    void setNote(const QString &text);
    QString note() const { return m_note; }
    // How long an error stays at most (one minute; tests shorten it).
    void setErrorTimeout(int ms) { m_timer.setInterval(ms); }

private:
    void showNote();

    QString m_note;
    bool m_error = false;
    QTimer m_timer;
};
