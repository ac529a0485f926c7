/*
 * Reports what the file system says of a file and reads whole files, in one of two builds chosen
 * at compile time. On Linux and macOS it uses POSIX calls that give nanosecond times and device
 * and inode numbers; elsewhere it uses QFile and QFileInfo. Each build funnels the answer through
 * one helper, so anything but a regular file comes back as the default FileStat.
 */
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
    // Anything but a regular file (a folder, a device, a pipe) keeps the defaults: isFile false,
    // size -1. The time joins seconds and nanoseconds, so tv_sec 2 and tv_nsec 500 give
    // 2000000500.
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
    // The time is only as precise as milliseconds, scaled to nanoseconds (1500 ms gives
    // 1500000000), and device and inode stay 0.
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
    // A missing file, an unusable path or a refused look-up all give the default FileStat.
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
    // A QFile that is not open has handle -1 and is never passed to fstat.
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0)
        return {};
    return fromStat(st);
#else
    return fromInfo(QFileInfo(file.fileName()));
#endif
}

#ifdef KORVEL_POSIX_STAT

namespace {

    // A file descriptor open for reading, closed when it goes.
    class ReadFd {
    public:
        ReadFd(const QString &path, bool noFollow)
        {
            const int flags = O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
            // An open cut short by a signal is retried; any other failure leaves m_fd at -1 with
            // errno saying why.
            do {
                m_fd = ::open(QFile::encodeName(path).constData(), flags);
            } while (m_fd < 0 && errno == EINTR);
        }
        ~ReadFd()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        ReadFd(const ReadFd &) = delete;
        ReadFd &operator=(const ReadFd &) = delete;
        int fd() const { return m_fd; }

    private:
        int m_fd = -1;
    };

    // Reads until size bytes are in or the file ends; the bytes read, or -1
    // (errno says why).
    qint64 readUpTo(int fd, char *data, qint64 size)
    {
        qint64 got = 0;
        while (got < size) {
            // A short read is not the end: the loop asks again for the rest, and only a read of 0
            // bytes stops it early.
            const ssize_t r = ::read(fd, data + got, size_t(size - got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return -1;
            if (r == 0)
                break;
            got += r;
        }
        return got;
    }

}  // namespace

// QFile would ask for the file's state three times on the way.
WholeFile readWholeFile(const QString &path, bool noFollow)
{
    WholeFile w;
    const ReadFd in(path, noFollow);
    if (in.fd() < 0) {
        // errno still holds the open's reason, since nothing has run since the failed open. The
        // outcome stays NotOpened unless O_NOFOLLOW refused a link.
        if (noFollow && errno == ELOOP)
            w.outcome = WholeFile::Outcome::IsLink;
        w.error = qt_error_string(errno);
        return w;
    }
    struct stat st { };
    if (::fstat(in.fd(), &st) != 0) {
        w.error = qt_error_string(errno);
        return w;
    }
    w.stat = fromStat(st);
    if (!w.stat.isFile) {
        w.outcome = WholeFile::Outcome::NotAFile;
        return w;
    }
    // The buffer is sized from the open file's stat. A file that grew since is read only up to
    // that size, and one that shrank is cut below to what was read. An empty file reads nothing
    // and still counts as Read.
    w.bytes.resize(w.stat.size);
    const qint64 got = readUpTo(in.fd(), w.bytes.data(), w.stat.size);
    if (got < 0) {
        w.error = qt_error_string(errno);
        w.outcome = WholeFile::Outcome::ReadFailed;
        return w;
    }
    w.bytes.truncate(got);
    w.outcome = WholeFile::Outcome::Read;
    return w;
}

#else

// noFollow is ignored here: QFile opens through a link like any other path.
WholeFile readWholeFile(const QString &path, bool)
{
    WholeFile w;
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
    return w;
}

#endif

bool isLink(const QString &path)
{
    if (path.isEmpty())
        return false;
#ifdef KORVEL_POSIX_STAT
    struct stat st { };
    // lstat describes the link itself rather than its target, so a link whose target is gone still
    // counts.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
#else
    // A shortcut file (.lnk) is a plain file to the system: only what the
    // system itself follows counts.
    const QFileInfo info(path);
    return info.isSymbolicLink() || info.isJunction();
#endif
}

}  // namespace Platform
