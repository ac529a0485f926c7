// Dataset: the rest of a table read in the background after its first rows.
#include "backgroundread.h"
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
    const int have = int(m_rowIds.size());
    if (!m_reader)
        return have;
    const qint64 counted = m_reader->expected();
    if (counted < 0)
        return have;
    return have + int(std::max<qint64>(0, counted - m_rowsFromReader));
}

void Dataset::startReading(qint64 upTo)
{
    BackgroundRead::Plan plan;
    plan.file = m_db->fileName();
    plan.table = m_table;
    for (const DatasetColumn &col : std::as_const(m_columns)) {
        plan.columns << col.name;
        plan.types << col.type;
    }
    plan.after = m_rowIds.back();
    plan.upTo = upTo;
    plan.busyTimeoutMs = m_db->busyTimeout();
    m_rowsFromReader = 0;
    m_reservedForReader = false;
    // Called on the reader's thread: only a call posted to this one. The
    // reader ends before this view goes (stopReading, the destructor).
    m_reader = std::make_unique<BackgroundRead>(std::move(plan), [this] {
        QMetaObject::invokeMethod(
            this, [this] { takeBackgroundRows(); }, Qt::QueuedConnection);
    });
    emit loadingChanged(true);
}

void Dataset::stopReading()
{
    if (!m_reader)
        return;
    m_reader.reset();
    emit loadingChanged(false);
}

void Dataset::takeBackgroundRows()
{
    if (!m_reader)
        return;  // a call posted by a reader that has stopped since
    std::deque<BackgroundRead::Batch> batches = m_reader->take();

    const bool byExpression = m_filtered && m_filterExpr && !m_filterExpr->isEmpty();
    const std::unique_ptr<Search> search = Search::of(m_search, m_columns);
    RowView view(*this);
    const int firstShown = int(m_shown.size());
    for (BackgroundRead::Batch &batch : batches) {
        const int first = int(m_rowIds.size());
        for (size_t c = 0; c < m_store.size(); ++c)
            m_store[c]->appendStore(*batch.store[c]);
        m_rowIds.insert(m_rowIds.end(), batch.rowIds.begin(), batch.rowIds.end());
        for (size_t i = 0; i < batch.rowIds.size(); ++i)
            m_bookmarks.push_back(m_nextBookmark++);
        m_rowsFromReader += qint64(batch.rowIds.size());
        const int last = int(m_rowIds.size());
        for (int p = first; p < last; ++p)
            if ((!byExpression && !search) || rowMatches(p, view, search.get()))
                m_shown.push_back(p);
        if (!m_reservedForReader && m_reader->expected() >= 0) {
            // Now that the rows so far show how long the texts run, every
            // column takes its memory once for the whole table.
            m_reservedForReader = true;
            const int total = rowsExpected();
            for (auto &s : m_store)
                s->reserveLike(total);
            m_rowIds.reserve(size_t(total));
            m_bookmarks.reserve(size_t(total));
            if (!byExpression && !search)
                m_shown.reserve(size_t(total));
        }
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
    if (!m_reader->done())
        return;
    const QString error = m_reader->error();
    stopReading();
    if (!error.isEmpty()) {
        // Never half a table: the view closes, as a failed read on demand leaves it.
        close();
        ErrorHook::report(QStringLiteral("“%1”读取失败：%2").arg(objectName(), error));
    }
}

bool Dataset::fetchAll(const std::function<bool(int done, int total)> &progress)
{
    openIfPending();
    while (m_reader) {
        if (progress && !progress(physicalCount(), rowsExpected()))
            return false;
        if (!m_reader)
            break;  // the progress let events run, and they took the last rows
        m_reader->waitForBatch();
        takeBackgroundRows();
    }
    return isActive();
}

void Dataset::notifyRowsAppended(int first, int last)
{
    if (!quiet())
        emit rowsAppended(first, last);
}
