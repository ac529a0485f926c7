#include "runahead.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace {

std::atomic<int> &threadSetting()
{
    static std::atomic<int> threads {0};
    return threads;
}

}  // namespace

void SetDropRunThreads(int threads)
{
    threadSetting().store(std::max(threads, 0));
}

int DropRunThreads(int total)
{
    int threads = threadSetting().load();
    if (threads == 0)
        threads = QThread::idealThreadCount();
    return std::clamp(threads, 1, std::max(total, 1));
}

RunAhead::RunAhead(int total, int threads, Prepare prepare, const std::atomic<bool> *cancel)
    : m_prepare(std::move(prepare)), m_cancel(cancel), m_total(total),
      // Enough to keep every worker busy while the run's thread writes, few
      // enough that the files held in memory stay a handful.
      m_window(4 * threads), m_ready(size_t(std::max(total, 0)), 0)
{
    if (threads <= 1 || total <= 1)
        return;
    m_pool = std::make_unique<QThreadPool>();
    m_pool->setMaxThreadCount(threads - 1);
    for (int t = 1; t < threads; ++t)
        m_pool->start([this, t] { work(t); });
}

RunAhead::~RunAhead()
{
    if (!m_pool)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_changed.wakeAll();
    }
    m_pool->waitForDone();
}

bool RunAhead::stopped() const
{
    return m_stop || (m_cancel && m_cancel->load(std::memory_order_relaxed));
}

void RunAhead::work(int thread)
{
    for (;;) {
        int k = 0;
        {
            QMutexLocker lock(&m_mutex);
            while (!stopped() && m_next < m_total && m_next >= m_done + m_window)
                m_changed.wait(&m_mutex);
            if (stopped() || m_next >= m_total)
                return;
            k = m_next++;
        }
        m_prepare(k, thread);
        QMutexLocker lock(&m_mutex);
        m_ready[size_t(k)] = 1;
        m_changed.wakeAll();
    }
}

void RunAhead::await(int k)
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        if (m_next <= k) {
            m_next = k + 1;  // nobody took it: the run makes it in its turn
            return;
        }
        if (m_ready[size_t(k)])
            return;
        // Rather than wait for a worker, make an entry nobody has taken yet.
        if (m_pool && m_next < m_total && m_next < m_done + m_window && !stopped()) {
            const int ahead = m_next++;
            lock.unlock();
            m_prepare(ahead, 0);
            lock.relock();
            m_ready[size_t(ahead)] = 1;
            continue;
        }
        m_changed.wait(&m_mutex);
    }
}

void RunAhead::done(int k)
{
    if (!m_pool)
        return;
    QMutexLocker lock(&m_mutex);
    m_done = k + 1;
    // Workers that went as far ahead as they may are woken once half the
    // way is free again, not for every entry: each waking costs a switch
    // between threads.
    if (m_next - m_done <= m_window / 2)
        m_changed.wakeAll();
}
