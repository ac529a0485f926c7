/*
 * Builds stamps of a file from the platform's stat call and compares two of them. quick() and
 * fromStat() record only size, times and which file it is, while of() also adds a SHA-256 of the
 * content. sameAs() lets the hashes decide when both sides have one, and otherwise falls back to
 * file identity and time.
 */
#include "filestamp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

FileStamp FileStamp::fromStat(const Platform::FileStat &st)
{
    FileStamp s;
    if (!st.isFile)
        return s;
    s.exists = true;
    s.size = st.size;
    s.modifiedNs = st.modifiedNs;
    // The nanosecond time divided by 1,000,000 gives milliseconds, so 1,500,000,123 ns becomes
    // 1500 ms, and the finer part survives only in modifiedNs.
    s.modified = QDateTime::fromMSecsSinceEpoch(st.modifiedNs / 1000000, Qt::UTC);
    s.device = st.device;
    s.inode = st.inode;
    return s;
}

FileStamp FileStamp::quick(const QString &path)
{
    return fromStat(Platform::statFile(path));
}

FileStamp FileStamp::of(const QString &path)
{
    FileStamp s = quick(path);
    if (!s.exists)
        return s;
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f)) {
        // Unreadable now: nothing to compare the content with, so the stamp
        // cannot match any earlier one.
        s.modified = QDateTime();
        s.size = -1;
        return s;
    }
    s.hash = hash.result();
    return s;
}

bool FileStamp::sameAs(const FileStamp &now) const
{
    if (exists != now.exists)
        return false;
    // Two stamps of a missing file count as the same.
    if (!exists)
        return true;
    if (size != now.size)
        return false;
    if (!hash.isEmpty() && !now.hash.isEmpty())
        return hash == now.hash;
    if (inode != 0 && now.inode != 0 && (inode != now.inode || device != now.device))
        return false;
    if (modifiedNs != 0 && now.modifiedNs != 0)
        return modifiedNs == now.modifiedNs;
    return modified.isValid() && modified == now.modified;
}
