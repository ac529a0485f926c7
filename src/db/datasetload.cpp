// Dataset: the rest of a table read in the background after its first rows.
#include "dataset_p.h"

#include "errors.h"
#include "guard.h"

#include <QMetaObject>
#include <algorithm>

void Dataset::openInBackground()
{
    if (isMemory()) {
        open();
        return;
    }
    openWith(true);
}

void Dataset::openIfPendingOnScreen()
{
    if (!m_openPending)
        return;
    try {
        openWith(true);
    } catch (const AppError &e) {
        // As a read on demand fails: reported, the view stays closed.
        ErrorHook::report(QStringLiteral("“%1”打开失败：%2").arg(objectName(), e.text()));
    }
}

int Dataset::rowsExpected() const
{
    return m_table->rowsExpected();
}

void Dataset::startReading(qint64 upTo)
{
    m_table->startReading(upTo);
    emit loadingChanged(true);
}

void Dataset::stopReading()
{
    if (!m_table->loading())
        return;
    m_table->stopReading();
    emit loadingChanged(false);
}

void Dataset::rowsJoined(int first, int last)
{
    const bool byExpression = m_filtered && m_filterExpr && !m_filterExpr->isEmpty();
    const std::unique_ptr<Search> search = Search::of(m_search, *m_table);
    const int firstShown = int(m_shown.size());
    if (!byExpression && !search) {
        // Every row is shown: room for the whole table once the reader has counted it.
        if (const int total = m_table->rowsExpected(); total > last + 1)
            m_shown.reserve(size_t(total));
        for (int p = first; p <= last; ++p)
            m_shown.push_back(p);
    } else {
        RowView view(*this);
        for (int p = first; p <= last; ++p)
            if (rowMatches(p, view, search.get()))
                m_shown.push_back(p);
    }
    if (int(m_shown.size()) > firstShown) {
        notifyRowsAppended(firstShown, int(m_shown.size()) - 1);
        if (m_cur < 0) {  // as a search over every row would leave it: on the first row
            m_cur = 0;
            m_bof = true;
            m_eof = false;
            notifyCurrent();
        }
    }
}

void Dataset::readingEnded(const QString &error)
{
    emit loadingChanged(false);
    if (!error.isEmpty()) {
        // Never half a table: the view closes, as a failed read on demand leaves it.
        close();
        ErrorHook::report(QStringLiteral("“%1”读取失败：%2").arg(objectName(), error));
    }
}

bool Dataset::fetchAll(const std::function<bool(int done, int total)> &progress)
{
    openIfPending();
    while (loading()) {
        if (progress && !progress(m_table->rowCount(), rowsExpected()))
            return false;
        if (!loading())
            break;  // the progress let events run, and they took the last rows
        m_table->waitForBatch();
        m_table->takeBackgroundRows();
    }
    return isActive();
}

void Dataset::notifyRowsAppended(int first, int last)
{
    if (!quiet())
        emit rowsAppended(first, last);
}
