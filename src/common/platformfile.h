#pragma once
// What the file system says of a file, read the cheapest way the platform has:
// a bulk run asks it twice for every file it rewrites.
#include <QByteArray>
#include <QString>

class QFile;

namespace Platform {

struct FileStat {
    bool isFile = false;  // a regular file (links followed)
    qint64 size = -1;
    qint64 modifiedNs = 0;  // modification time, nanoseconds since the epoch (UTC)
    // Which file it is, whatever name it was reached by (a link, another
    // spelling); 0 where the system does not say.
    quint64 device = 0;
    quint64 inode = 0;
};

FileStat statFile(const QString &path);
// The same of a file already open: no look-up of its path, and it describes
// the very file that is read, whatever the path names by now.
FileStat statOpenFile(const QFile &file);

// A whole file read in one go: opened, asked what it is (of the open file, so
// the answer describes the very bytes read) and read up to the size it had.
struct WholeFile {
    // IsLink: asked not to follow a link, and path itself is one (or a
    // folder on its way leads round in circles).
    enum class Outcome { Read, NotOpened, NotAFile, ReadFailed, IsLink };
    Outcome outcome = Outcome::NotOpened;
    FileStat stat;  // Read: the open file's
    QByteArray bytes;  // Read: at most stat.size bytes
    QString error;  // NotOpened, ReadFailed: the system's reason
};
// The fewest calls into the system the platform allows: a bulk run reads every
// file of a folder this way.
// With noFollow, a path that is itself a link is not opened (IsLink), where
// the system can tell in the same call; elsewhere it is read as without.
WholeFile readWholeFile(const QString &path, bool noFollow = false);

// Whether path itself (not what it names) is a link the system follows: a
// symbolic link, or a junction on Windows. One look, whether or not its
// target exists.
bool isLink(const QString &path);

}  // namespace Platform
