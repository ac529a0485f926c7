#pragma once
// A larger page cache for one bulk run on a connection. A run that visits the
// rows of a large table out of table order (renumbering, undoing it) spills
// dirty pages to disk again and again with the default cache of a few
// megabytes. The size is a setting of this connection only: nothing in the
// file changes, and the old size comes back when the run ends.
#include <QString>

class GameDatabase;

class CacheForRun {
public:
    // schema: "main", or "temp" for the connection's temporary tables.
    CacheForRun(GameDatabase &db, qint64 kib, const QString &schema = QStringLiteral("main"));
    ~CacheForRun();
    CacheForRun(const CacheForRun &) = delete;
    CacheForRun &operator=(const CacheForRun &) = delete;

private:
    GameDatabase &m_db;
    QString m_schema;
    qint64 m_old = 0;
    bool m_changed = false;
};
