#pragma once
// What the file system says of a file, read the cheapest way the platform has:
// a bulk run asks it twice for every file it rewrites.
#include <QString>

class QFile;

namespace Platform {

struct FileStat {
    bool isFile = false;  // a regular file (links followed)
    qint64 size = -1;
    qint64 modifiedNs = 0;  // modification time, nanoseconds since the epoch (UTC)
};

FileStat statFile(const QString &path);
// The same of a file already open: no look-up of its path, and it describes
// the very file that is read, whatever the path names by now.
FileStat statOpenFile(const QFile &file);

}  // namespace Platform
