#pragma once
// The rest of a table, read on a thread of its own through a read-only
// connection of its own while the window goes on answering.
//
// The rows come in rowid order, in batches, each read in a short statement of
// its own: between two batches no lock is held, so a row the operator posts
// (or the game server writes) waits at most for one batch, never for the
// whole table. Only rows up to the rowid that was the table's last when the
// view was opened are read: rows added since are the view's own business.
// The batches wait in a short queue for the user-interface thread to take
// them; a full queue holds the reader back.
#include "fieldtype.h"

#include <QString>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ColumnStore;
class GameDatabase;

class BackgroundRead {
public:
    struct Plan {
        QString file;  // the database file, opened read-only
        QString table;
        QStringList columns;  // the names the view was opened with, in order
        QVector<FieldType> types;  // the field type of each
        qint64 after = 0;  // the last rowid the view holds
        qint64 upTo = 0;  // the table's last rowid when the view was opened
        int busyTimeoutMs = 5000;
        int batchRows = 2048;
    };
    struct Batch {
        std::vector<std::unique_ptr<ColumnStore>> store;
        std::vector<qint64> rowIds;
        Batch();
        Batch(Batch &&) noexcept;
        Batch &operator=(Batch &&) noexcept;
        ~Batch();
    };

    // Starts reading. `wake` is called on the reader's thread whenever a batch
    // waits where none did, and at the end: it must only post a call to the
    // owner's thread.
    BackgroundRead(Plan plan, std::function<void()> wake);
    // Stops the reader and waits for its thread to end.
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead &) = delete;
    BackgroundRead &operator=(const BackgroundRead &) = delete;

    // The batches read so far, in order; none when none waits.
    std::deque<Batch> take();
    // Waits until a batch waits or the reader has ended.
    void waitForBatch();
    // The reader ended, every batch taken: the read is complete unless error() says why not.
    bool done();
    QString error();
    // How many rows the reader will deliver in all (-1 until it has counted them).
    qint64 expected() const { return m_expected.load(); }

private:
    void run();
    void readAll(GameDatabase &db);
    bool push(Batch batch);  // false when told to stop

    const Plan m_plan;
    const std::function<void()> m_wake;
    std::atomic_bool m_stop {false};
    std::atomic<qint64> m_expected {-1};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    bool m_ended = false;
    QString m_error;
    GameDatabase *m_db = nullptr;  // while the reader has it open; under m_mutex
    std::thread m_thread;
};
