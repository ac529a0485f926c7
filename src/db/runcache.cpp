#include "runcache.h"

#include "errors.h"
#include "gamedatabase.h"

CacheForRun::CacheForRun(GameDatabase &db, qint64 kib) : m_db(db)
{
    try {
        m_old = db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
        const qint64 pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const qint64 current = m_old < 0 ? -m_old : m_old * pageSize / 1024;
        if (current < kib) {
            db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(-kib));
            m_changed = true;
        }
    } catch (const AppError &) {
        // A smaller cache is slower, never wrong.
    }
}

CacheForRun::~CacheForRun()
{
    if (!m_changed)
        return;
    try {
        m_db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(m_old));
    } catch (...) {
    }
}
