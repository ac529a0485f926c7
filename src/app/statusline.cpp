/*
 * Shows an error in red and arms a one-minute single-shot timer that returns the line to the note.
 * setNote only stores the note while an error shows, so a later note never hides an error.
 */
#include "statusline.h"

StatusLine::StatusLine(QWidget *parent) : ElidedLabel(parent)
{
    setObjectName(QStringLiteral("StatusText"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, &StatusLine::clearError);
}

void StatusLine::showError(const QString &text)
{
    m_error = true;
    setStyleSheet(QStringLiteral("color: #b00000;"));
    setText(text);
    setToolTip(text);
    // Restarting the timer makes each new error get the full interval.
    m_timer.start();
}

void StatusLine::clearError()
{
    if (!m_error)
        return;
    m_error = false;
    m_timer.stop();
    showNote();
}

void StatusLine::setNote(const QString &text)
{
    m_note = text;
    if (!m_error)
        showNote();
}

void StatusLine::showNote()
{
    // A note warns of something lasting: not red like an error, but not plain either.
    setStyleSheet(m_note.isEmpty() ? QString() : QStringLiteral("color: #9a5b00;"));
    setText(m_note);
    setToolTip(m_note);
}
