#pragma once
// GameData: the one connection and the named table views, alive for the run.
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

#include "dataset.h"
#include "gamedatabase.h"
#include "gametables.h"

// A caption worker: Start() runs its body on a thread of its own, which hands
// the caption update to the user-interface thread and waits until it has run.
// Start() while running does nothing.
class CaptionWorker : public QThread {
    Q_OBJECT
public:
    CaptionWorker(const QString &name, QObject *parent = nullptr);
    // Stops and waits for a run in progress (without running its update).
    ~CaptionWorker() override;
    // The update to run on the user-interface thread.
    void setUpdate(std::function<void()> update) { m_update = std::move(update); }
    void Start();
    bool running() const { return m_running; }
    void requestStop() { m_stop = true; }

signals:
    void runUpdate();  // queued to the UI thread; the worker waits on it

protected:
    void run() override;

private:
    std::function<void()> m_update;
    bool m_running = false;  // read and written on the UI thread only
    std::atomic_bool m_stop {false};
};

class GameData : public QObject {
    Q_OBJECT
public:
    explicit GameData(QObject *parent = nullptr);
    ~GameData() override;

    GameDatabase UniConnection1;
    Dataset UniStdItems {"UniStdItems"};  // select * from item
    Dataset UniMonster {"UniMonster"};  // select * from monster
    Dataset UniMagic {"UniMagic"};  // select * from skill
    Dataset UniMonster1 {"UniMonster1"};  // select * from monster (drop-rate tab list)
    Dataset UniQuery1 {"UniQuery1"};  // select * from monster (drop-file maintenance)
    Dataset MemQuery {"MemQuery"};  // select SkillID,SkillName from skill
    Dataset SuitesSkillQuery1 {"SuitesSkillQuery1"};

    CaptionWorker BMDThread1 {"BMDThread1"};
    CaptionWorker BMDThread2 {"BMDThread2"};
    CaptionWorker BMDThread3 {"BMDThread3"};

    // The main view of a game table (UniStdItems, UniMonster, UniMagic) and its caption worker.
    Dataset &tableView(GameTable table);
    CaptionWorker &captionWorker(GameTable table);

    // The four main views, in their open/close order.
    QList<Dataset *> mainViews();
    void closeMainViews();
    void openMainViews();  // throws AppError

    // Opens the connection on a file (closing the views first); readOnly: for
    // looking only (a backup), nothing can be written. Throws AppError.
    void openDatabase(const QString &file, bool readOnly = false);
    // The program's one way to open a game database: every view on the
    // connection closed, the connection opened on the file, then the main views
    // opened on it: the item view at once (the window shows it first: its first
    // rows now, the rest read in the background), the others on demand
    // (Dataset::openOnDemand: read by their first use, or when a grid showing
    // them comes on screen, the three game tables then in the background as
    // well). Throws AppError.
    void openGameDatabase(const QString &file, bool readOnly = false);
};
