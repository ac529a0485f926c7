#include "gamedata.h"

#include "guard.h"

#include <QCoreApplication>
#include <QEvent>

// ---- CaptionWorker -------------------------------------------------------------

CaptionWorker::CaptionWorker(const QString &name, QObject *parent) : QThread(parent)
{
    setObjectName(name);
    // This object lives on the UI thread: the update runs there while run()
    // waits in the blocking emit.
    connect(
        this, &CaptionWorker::runUpdate, this,
        [this] {
            if (!m_stop && m_update)
                runGuarded(m_update);
        },
        Qt::BlockingQueuedConnection);
    // finished() comes from the worker thread; queued to this object's thread,
    // so m_running is only ever touched on the UI thread.
    connect(
        this, &QThread::finished, this, [this] { m_running = false; }, Qt::QueuedConnection);
}

CaptionWorker::~CaptionWorker()
{
    // A run may be blocked handing its update to this (the UI) thread: deliver
    // that hand-over, which does nothing once stop is set, while waiting.
    requestStop();
    while (!wait(10))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CaptionWorker::Start()
{
    if (m_running)
        return;
    m_running = true;
    m_stop = false;
    if (isRunning())  // the previous run is past its finished() signal but not gone yet
        wait();
    start();
}

void CaptionWorker::run()
{
    if (!m_stop)
        emit runUpdate();
}

// ---- GameData --------------------------------------------------------------

GameData::GameData(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule1"));
    UniConnection1.setObjectName(QStringLiteral("UniConnection1"));
    for (GameTable t : kGameTables) {
        tableView(t).setTable(&UniConnection1, gameTable(t).name);
        // Their grids show the first rows at once; the operations wait for the rest.
        tableView(t).setReadsInBackground(true);
    }
    UniMonster1.setTable(&UniConnection1, gameTable(GameTable::Monster).name);
    UniQuery1.setTable(&UniConnection1, gameTable(GameTable::Monster).name);
    MemQuery.setQuery(&UniConnection1, QStringLiteral("select SkillID,SkillName from skill"));
    SuitesSkillQuery1.setQuery(&UniConnection1,
                               QStringLiteral("select SkillID,SkillName from skill"));
}

GameData::~GameData()
{
    // The workers stop in their own destructors; the views close before the connection.
}

Dataset &GameData::tableView(GameTable table)
{
    switch (table) {
    case GameTable::Item: return UniStdItems;
    case GameTable::Monster: return UniMonster;
    case GameTable::Skill: break;
    }
    return UniMagic;
}

CaptionWorker &GameData::captionWorker(GameTable table)
{
    switch (table) {
    case GameTable::Item: return BMDThread1;
    case GameTable::Monster: return BMDThread2;
    case GameTable::Skill: break;
    }
    return BMDThread3;
}

QList<Dataset *> GameData::mainViews()
{
    return {&UniStdItems, &UniMonster, &UniMonster1, &UniMagic};
}

void GameData::closeMainViews()
{
    for (Dataset *ds : mainViews())
        ds->close();
}

void GameData::openMainViews()
{
    for (Dataset *ds : mainViews())
        ds->open();
}

void GameData::openDatabase(const QString &file, bool readOnly)
{
    closeMainViews();
    // The auxiliary views read the same connection; none may outlive it.
    for (Dataset *ds : {&UniQuery1, &MemQuery, &SuitesSkillQuery1})
        ds->close();
    UniConnection1.close();
    if (readOnly)
        UniConnection1.openReadOnly(file);
    else
        UniConnection1.open(file);
}

void GameData::openGameDatabase(const QString &file, bool readOnly)
{
    openDatabase(file, readOnly);
    // Reading the monster and skill tables (the monster one twice) took most of
    // the start-up; the window shows only the items then.
    for (Dataset *ds : mainViews()) {
        if (ds == &UniStdItems)
            ds->openInBackground();
        else
            ds->openOnDemand();
    }
}
