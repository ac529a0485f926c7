#pragma once
// What a file on disk looked like when the program last read or wrote it, so a
// change made by another program in between is noticed before the program
// writes over it.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "platformfile.h"

struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    qint64 modifiedNs = 0;  // the same time to the nanosecond, where the system keeps it
    QByteArray hash;  // of the whole content; empty in a quick stamp
    // Which file it is (0: the system does not say): a file put in its place
    // is another one, even at the same size and time.
    quint64 device = 0;
    quint64 inode = 0;

    // Size, modification time and a hash of the content (the editor's files
    // are small; a keystroke may come within the file system's time resolution
    // of another program's save, so the time alone cannot be trusted).
    static FileStamp of(const QString &path);
    // Size and modification time only: for the short span between reading and
    // rewriting a file in a bulk run.
    static FileStamp quick(const QString &path);

    // A quick stamp from what the system said of a file (Platform::statFile).
    static FileStamp fromStat(const Platform::FileStat &st);

    // Whether the file still holds what this stamp saw. With hashes on both
    // sides, the content decides (a file saved again unchanged, or only
    // touched, is the same file); otherwise size, time and, where known,
    // the file itself must match.
    bool sameAs(const FileStamp &now) const;
};
