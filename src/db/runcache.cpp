/*
 * Raises a schema's page cache to kib for one run when it is smaller, and writes the saved setting
 * back on destruction.
 */
#include "runcache.h"

#include "errors.h"
#include "gamedatabase.h"

CacheForRun::CacheForRun(GameDatabase &db, qint64 kib, const QString &schema)
    : m_db(db), m_schema(schema)
{
    try {
        m_old = db.scalar(QStringLiteral("PRAGMA %1.cache_size").arg(schema)).toLongLong();
        const qint64 pageSize =
            db.scalar(QStringLiteral("PRAGMA %1.page_size").arg(schema)).toLongLong();
        // A negative cache_size counts KiB and a positive one counts pages, so 2000 pages of 4096
        // bytes give 8000 KiB; the negative value set below means KiB.
        const qint64 current = m_old < 0 ? -m_old : m_old * pageSize / 1024;
        if (current < kib) {
            db.exec(QStringLiteral("PRAGMA %1.cache_size=%2").arg(schema).arg(-kib));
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
        m_db.exec(QStringLiteral("PRAGMA %1.cache_size=%2").arg(m_schema).arg(m_old));
    } catch (...) {
    }
}
