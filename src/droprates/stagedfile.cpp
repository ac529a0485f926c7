#include "stagedfile.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <system_error>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString systemText(int err)
{
    return QString::fromStdString(std::generic_category().message(err));
}

// Through QSaveFile, as every file was written before.
std::unique_ptr<QSaveFile> saveFile(const QString &path, const QByteArray &bytes)
{
    auto file = std::make_unique<QSaveFile>(path);
    // Unbuffered: the bytes are whole already, so they go to the temporary
    // file in one write, without a copy into the device's buffer first.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(QStringLiteral("无法写入文件：%1（%2）")
                           .arg(QDir::toNativeSeparators(path), file->errorString()));
    // A full disk shows as a short write with no error recorded on the file
    // ("Unknown error"); the system's own text is in errno ("No space left on
    // device").
    errno = 0;
    const qint64 written = file->write(bytes);
    const int writeErrno = errno;
    if (written != bytes.size() || !file->flush()) {
        const QString why = file->error() == QFileDevice::NoError && writeErrno != 0
                                ? systemText(writeErrno)
                                : file->errorString();
        file->cancelWriting();
        throw AppError(
            QStringLiteral("写入文件失败：%1（%2）").arg(QDir::toNativeSeparators(path), why));
    }
    return file;
}

#ifdef Q_OS_LINUX
void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Whether an unnamed file can be given a name without /proc (the system
// allows it to privileged processes only): tried once, then remembered.
std::atomic<bool> &linkByDescriptor()
{
    static std::atomic<bool> allowed {true};
    return allowed;
}
#endif

}  // namespace

std::unique_ptr<StagedFile> StagedFile::stage(const QString &path, const QByteArray &bytes)
{
    std::unique_ptr<StagedFile> staged(new StagedFile);
#ifdef Q_OS_LINUX
    const QByteArray encoded = QFile::encodeName(path);
    const qsizetype cut = encoded.lastIndexOf('/');
    if (cut > 0 && cut + 1 < encoded.size()) {
        staged->m_name = encoded.mid(cut + 1);
        const QByteArray folder = encoded.left(cut);
        staged->m_folder = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    struct stat st { };
    // Only a plain file that exists and that the system lets this process
    // write is replaced here; QSaveFile says why any other is not, or
    // follows the link, as it always did.
    if (staged->m_folder >= 0 &&
        ::fstatat(staged->m_folder, staged->m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) &&
        ::faccessat(staged->m_folder, staged->m_name.constData(), W_OK, 0) == 0)
        staged->m_fd = ::openat(staged->m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // The file's permissions, before a byte is in it.
    if (staged->m_fd >= 0 && ::fchmod(staged->m_fd, st.st_mode & 0777) != 0)
        closeQuietly(staged->m_fd);
    if (staged->m_fd >= 0) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(staged->m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int err = n < 0 ? errno : ENOSPC;
                throw AppError(QStringLiteral("写入文件失败：%1（%2）")
                                   .arg(QDir::toNativeSeparators(path), systemText(err)));
            }
            done += n;
        }
        return staged;
    }
    closeQuietly(staged->m_folder);
#endif
    staged->m_saveFile = saveFile(path, bytes);
    return staged;
}

StagedFile::~StagedFile()
{
#ifdef Q_OS_LINUX
    // An unnamed file that was never linked goes with its descriptor.
    closeQuietly(m_fd);
    closeQuietly(m_folder);
#endif
}

void StagedFile::moveToThread(QThread *owner)
{
    if (m_saveFile)
        m_saveFile->moveToThread(owner);
}

QString StagedFile::errorString() const
{
    return m_saveFile ? m_saveFile->errorString() : m_error;
}

bool StagedFile::commit()
{
    if (m_saveFile)
        return m_saveFile->commit();
#ifdef Q_OS_LINUX
    if (m_fd < 0) {
        m_error = systemText(EBADF);
        return false;
    }
    // As QSaveFile: flushed first (a failure of the flush itself is not the
    // file's), then a name of its own beside the file, then that name renamed
    // over the file in one step.
    ::fdatasync(m_fd);
    QByteArray temporary;
    int err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = m_name + '.' +
                    QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        int rc = -1;
        if (linkByDescriptor().load(std::memory_order_relaxed)) {
            rc = ::linkat(m_fd, "", m_folder, temporary.constData(), AT_EMPTY_PATH);
            if (rc != 0 && (errno == ENOENT || errno == EPERM || errno == EINVAL))
                linkByDescriptor().store(false, std::memory_order_relaxed);
        }
        if (rc != 0 && !linkByDescriptor().load(std::memory_order_relaxed)) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            rc = ::linkat(AT_FDCWD, self.constData(), m_folder, temporary.constData(),
                          AT_SYMLINK_FOLLOW);
        }
        err = rc == 0 ? 0 : errno;
        if (err != EEXIST)
            break;
    }
    if (err == 0 &&
        ::renameat(m_folder, temporary.constData(), m_folder, m_name.constData()) != 0) {
        err = errno;
        ::unlinkat(m_folder, temporary.constData(), 0);
    }
    closeQuietly(m_fd);
    closeQuietly(m_folder);
    if (err != 0) {
        m_error = systemText(err);
        return false;
    }
    return true;
#else
    return false;
#endif
}
