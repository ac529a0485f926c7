#include "platformfile.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_LINUX) || defined(Q_OS_DARWIN)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
        s.device = quint64(st.st_dev);
        s.inode = quint64(st.st_ino);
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

WholeFile readWholeFile(const QString &path)
{
    WholeFile w;
#ifdef KORVEL_POSIX_STAT
    // QFile would ask for the file's state three times on the way.
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        w.error = qt_error_string(errno);
        return w;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        w.error = qt_error_string(errno);
        ::close(fd);
        return w;
    }
    w.stat = fromStat(st);
    if (!w.stat.isFile) {
        w.outcome = WholeFile::Outcome::NotAFile;
        ::close(fd);
        return w;
    }
    w.bytes.resize(w.stat.size);
    qint64 got = 0;
    while (got < w.stat.size) {
        const ssize_t r = ::read(fd, w.bytes.data() + got, size_t(w.stat.size - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            w.error = qt_error_string(errno);
            w.outcome = WholeFile::Outcome::ReadFailed;
            ::close(fd);
            return w;
        }
        if (r == 0)
            break;
        got += r;
    }
    ::close(fd);
    w.bytes.truncate(got);
    w.outcome = WholeFile::Outcome::Read;
#else
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        w.error = in.errorString();
        return w;
    }
    w.stat = statOpenFile(in);
    if (!w.stat.isFile) {
        w.outcome = WholeFile::Outcome::NotAFile;
        return w;
    }
    w.bytes.resize(w.stat.size);
    const qint64 got = in.read(w.bytes.data(), w.stat.size);
    if (got < 0) {
        w.error = in.errorString();
        w.outcome = WholeFile::Outcome::ReadFailed;
        return w;
    }
    w.bytes.truncate(got);
    w.outcome = WholeFile::Outcome::Read;
#endif
    return w;
}

bool isLink(const QString &path)
{
    if (path.isEmpty())
        return false;
#ifdef KORVEL_POSIX_STAT
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
#else
    // A shortcut file (.lnk) is a plain file to the system: only what the
    // system itself follows counts.
    const QFileInfo info(path);
    return info.isSymbolicLink() || info.isJunction();
#endif
}

}  // namespace Platform
