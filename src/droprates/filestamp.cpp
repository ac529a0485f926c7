#include "filestamp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

FileStamp FileStamp::quick(const QString &path)
{
    FileStamp s;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return s;
    s.exists = true;
    s.size = info.size();
    s.modified = info.lastModified();
    return s;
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
    if (!exists)
        return true;
    if (size != now.size)
        return false;
    if (!hash.isEmpty() && !now.hash.isEmpty())
        return hash == now.hash;
    return modified.isValid() && modified == now.modified;
}
