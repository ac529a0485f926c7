#pragma once
// The entries of a bulk run over drop-rate files, read and converted ahead on
// worker threads while the run's own thread finishes them one after the other
// in the order of the list: whatever touches the journal, the archive, the
// report or a file's place on disk stays on that thread, in that order, so the
// run leaves the same bytes whatever the number of threads.
//
// The run's thread never waits for a worker to start: an entry no worker has
// taken yet is made there in its turn, and while a worker still makes the
// entry the run is at, the run's thread makes one further ahead. Workers stay a
// bounded number of entries ahead.
#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

// How many threads a drop-rate run converts files on: 0 (the default) one a
// core, 1 every file on the run's own thread. Tests compare the two.
void SetDropRunThreads(int threads);
// The number a run of total entries uses now (at least 1, at most total).
int DropRunThreads(int total);

class RunAhead {
public:
    // Prepares entry k (its position in the run's list) ahead of its turn, on
    // the thread whose number is given: 0 is the run's own, 1 and up the
    // workers. Called at most once for each k, perhaps for a few beyond a
    // stop. It throws nothing: an entry it cannot make is made in its turn.
    using Prepare = std::function<void(int k, int thread)>;

    // threads counts the run's own thread; with 1 there are no workers. cancel,
    // when set, keeps workers from taking more entries.
    RunAhead(int total, int threads, Prepare prepare, const std::atomic<bool> *cancel = nullptr);
    // Stops the workers and waits for them (an entry being prepared is finished).
    ~RunAhead();
    RunAhead(const RunAhead &) = delete;
    RunAhead &operator=(const RunAhead &) = delete;

    // Returns when entry k is prepared, or when nobody has taken it (the run
    // makes it in its turn). The entries are awaited in order, each once.
    void await(int k);
    // The run is done with entry k: workers may go one further.
    void done(int k);

private:
    void work(int thread);
    // With the lock held.
    bool stopped() const;

    Prepare m_prepare;
    const std::atomic<bool> *m_cancel;
    int m_total;
    int m_window;  // how far ahead of the run workers may go
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_next = 0;  // the first entry no thread has taken
    int m_done = 0;  // entries the run is done with
    bool m_stop = false;
    std::vector<char> m_ready;
    std::unique_ptr<QThreadPool> m_pool;
};
