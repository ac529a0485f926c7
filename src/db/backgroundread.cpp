/*
 * A thread started in the constructor runs run(). It opens its own read-only GameDatabase, counts
 * the rows between the plan's rowids, then reads them in rowid order in batches of batchRows. Each
 * batch is a fresh pass of one prepared statement, filling column stores of the plan's types.
 * push() puts each batch into a queue of at most kQueued, and the owner's thread empties it with
 * take(). m_mutex guards the queue, m_ended, m_error and m_db, and m_changed wakes whichever side
 * waits. The destructor sets m_stop, interrupts any running statement and joins the thread.
 */
#include "backgroundread.h"

#include "columnstore.h"
#include "errors.h"
#include "gamedatabase.h"
#include "sqlquote.h"

namespace {
// Batches the user-interface thread has not taken yet: enough to keep the
// reader busy between two turns of its loop, few enough to hold little memory.
constexpr size_t kQueued = 4;
}  // namespace

BackgroundRead::Batch::Batch() = default;
BackgroundRead::Batch::Batch(Batch &&) noexcept = default;
BackgroundRead::Batch &BackgroundRead::Batch::operator=(Batch &&) noexcept = default;
BackgroundRead::Batch::~Batch() = default;

BackgroundRead::BackgroundRead(Plan plan, std::function<void()> wake)
    : m_plan(std::move(plan)), m_wake(std::move(wake))
{
    // Started in the body, after every member is initialised, because run() uses them at once.
    m_thread = std::thread([this] { run(); });
}

BackgroundRead::~BackgroundRead()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a push() waiting on m_changed sees it when woken;
        // interrupting m_db breaks off a statement in progress.
        m_stop = true;
        if (m_db)
            m_db->interrupt();
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundRead::run()
{
    QString error;
    try {
        GameDatabase db;
        db.setBusyTimeout(m_plan.busyTimeoutMs);
        db.openReadOnly(m_plan.file);
        // The read goes forward through the table once, a short descent per
        // batch: a few dozen pages serve it. The engine's default cache would
        // fill with pages never read again (2 MB on this thread's heap, held
        // while the rows it read take their place in the view).
        db.exec(QStringLiteral("PRAGMA cache_size=-256"));
        db.setBusyWaitStop(&m_stop);
        {
            std::lock_guard lock(m_mutex);
            // m_db points at a connection on this thread's stack only while it is open; it is
            // cleared under the mutex on both the normal and the throwing exit, so the destructor
            // never interrupts a closed connection.
            m_db = &db;
        }
        try {
            readAll(db);
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_db = nullptr;
            throw;
        }
        std::lock_guard lock(m_mutex);
        m_db = nullptr;
    } catch (const AppError &e) {
        error = e.text();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        // After a stop the error is dropped and wake is not called: the owner is tearing the
        // reader down.
        if (!m_stop)
            m_error = error;
    }
    m_changed.notify_all();
    if (!m_stop)
        m_wake();
}

void BackgroundRead::readAll(GameDatabase &db)
{
    const QString from = QStringLiteral(" from ") + quoteIdentifier(m_plan.table) +
                         QStringLiteral(" where rowid > ?1 and rowid <= ?2");
    {
        SqlStatement count(db.handle(), QStringLiteral("select count(*)") + from);
        count.bindInt64(1, m_plan.after);
        count.bindInt64(2, m_plan.upTo);
        // Stored before any batch is read, so expected() moves from -1 straight to the total; an
        // empty range gives 0.
        m_expected = count.step() ? count.int64(0) : 0;
    }
    SqlStatement st(db.handle(), QStringLiteral("select rowid, *") + from +
                                     QStringLiteral(" order by rowid limit ?3"));
    // Column 0 is the rowid. The remaining names must match the view's columns in order, or
    // appendFrom would put values into the wrong stores.
    const int n = st.columnCount() - 1;
    bool same = n == m_plan.columns.size();
    for (int c = 0; same && c < n; ++c)
        same = st.columnName(c + 1) == m_plan.columns[c];
    if (!same)
        throw AppError(
            QStringLiteral("表“%1”的字段在读取时变了，请重新打开数据库").arg(m_plan.table));

    qint64 after = m_plan.after;
    for (;;) {
        Batch batch;
        for (FieldType t : m_plan.types) {
            batch.store.push_back(std::make_unique<ColumnStore>(t));
            batch.store.back()->reserve(m_plan.batchRows);
        }
        batch.rowIds.reserve(size_t(m_plan.batchRows));
        // Each pass starts after the last rowid delivered: with after 4096 and batchRows 2048, it
        // reads at most 2048 rows with rowid above 4096 and up to upTo.
        st.bindInt64(1, after);
        st.bindInt64(2, m_plan.upTo);
        st.bindInt64(3, m_plan.batchRows);
        while (st.step()) {
            batch.rowIds.push_back(st.int64(0));
            for (int c = 0; c < n; ++c)
                batch.store[size_t(c)]->appendFrom(st, c + 1);
            // Checked on every row, so a stop takes effect within one row; the partly filled batch
            // is discarded.
            if (m_stop)
                return;
        }
        // The statement ends here, and with it the read lock, until the next batch.
        st.reset();
        // Fewer rows than asked means the range is exhausted; a full final batch leads to one more
        // pass that finds no rows and ends the loop.
        const bool last = int(batch.rowIds.size()) < m_plan.batchRows;
        if (!batch.rowIds.empty()) {
            after = batch.rowIds.back();
            if (!push(std::move(batch)))
                return;
        }
        if (last)
            return;
    }
}

bool BackgroundRead::push(Batch batch)
{
    bool wasEmpty = false;
    {
        std::unique_lock lock(m_mutex);
        // Blocks while kQueued batches wait; take() and the destructor notify.
        m_changed.wait(lock, [this] { return m_stop || m_queue.size() < kQueued; });
        if (m_stop)
            return false;
        wasEmpty = m_queue.empty();
        m_queue.push_back(std::move(batch));
    }
    m_changed.notify_all();
    // Wakes only when the queue was empty. The owner takes every queued batch at once, so one call
    // per emptied queue is enough.
    if (wasEmpty)
        m_wake();
    return true;
}

std::deque<BackgroundRead::Batch> BackgroundRead::take()
{
    std::deque<Batch> out;
    {
        std::lock_guard lock(m_mutex);
        // The whole queue is handed over and left empty under the lock; the notify then lets a
        // blocked push() continue.
        out.swap(m_queue);
    }
    m_changed.notify_all();
    return out;
}

void BackgroundRead::waitForBatch()
{
    std::unique_lock lock(m_mutex);
    // Returns at once if the reader has ended or a batch is already queued.
    m_changed.wait(lock, [this] { return m_ended || !m_queue.empty(); });
}

bool BackgroundRead::done()
{
    std::lock_guard lock(m_mutex);
    // Both are needed: a reader that has ended with batches still queued has rows not yet taken.
    return m_ended && m_queue.empty();
}

QString BackgroundRead::error()
{
    std::lock_guard lock(m_mutex);
    return m_error;
}
