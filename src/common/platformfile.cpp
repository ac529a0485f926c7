#include "platformfile.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_LINUX) || defined(Q_OS_DARWIN)
#include <sys/stat.h>
#define KORVEL_POSIX_STAT 1
#endif

namespace Platform {

namespace {

#ifdef KORVEL_POSIX_STAT
    FileStat fromStat(const struct stat &st)
    {
        FileStat s;
        if (!S_ISREG(st.st_mode))
            return s;
#ifdef Q_OS_DARWIN
        const timespec &t = st.st_mtimespec;
#else
        const timespec &t = st.st_mtim;
#endif
        s.isFile = true;
        s.size = qint64(st.st_size);
        s.modifiedNs = qint64(t.tv_sec) * 1000000000LL + qint64(t.tv_nsec);
        return s;
    }
#endif

#ifndef KORVEL_POSIX_STAT
    FileStat fromInfo(const QFileInfo &info)
    {
        FileStat s;
        if (!info.isFile())
            return s;
        s.isFile = true;
        s.size = info.size();
        s.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000LL;
        return s;
    }
#endif

}  // namespace

FileStat statFile(const QString &path)
{
    if (path.isEmpty())
        return {};
#ifdef KORVEL_POSIX_STAT
    // QFileInfo would hand the time over as local time, converting it (and
    // consulting the time zone) on every call.
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return fromStat(st);
#else
    return fromInfo(QFileInfo(path));
#endif
}

FileStat statOpenFile(const QFile &file)
{
#ifdef KORVEL_POSIX_STAT
    struct stat st { };
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return {};
    return fromStat(st);
#else
    return fromInfo(QFileInfo(file.fileName()));
#endif
}

}  // namespace Platform
