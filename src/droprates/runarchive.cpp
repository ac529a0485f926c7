#include "runarchive.h"

#include "errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <system_error>

namespace {

const QByteArray kOld = QByteArrayLiteral("old/");
const QByteArray kAbsent = QByteArrayLiteral("absent/");

QByteArray entryName(const QString &rel, bool exists)
{
    return (exists ? kOld : kAbsent) + QUrl::toPercentEncoding(rel, "/");
}

QString systemText(int err)
{
    return QString::fromStdString(std::generic_category().message(err));
}

}  // namespace

struct RunArchive::Impl {
    QFile file;
    struct archive *zip = nullptr;
    QString writeError;  // the system's reason for the last failed write
    int writeErrno = 0;
    bool broken = false;  // an entry failed: what follows would not read back

    ~Impl()
    {
        if (zip)
            archive_write_free(zip);
    }

    // An entry's pieces (header, deflated bytes, checksum) are gathered while
    // it is kept and handed to the system in one write.
    QByteArray entry;
    bool gathering = false;

    // The file is unbuffered: what is written here is the system's, and a
    // full disk answers now, not at some later flush.
    bool put(const char *bytes, qint64 length)
    {
        errno = 0;
        if (file.write(bytes, length) == length)
            return true;
        writeErrno = errno != 0 ? errno : EIO;
        writeError = errno != 0 ? systemText(errno) : file.errorString();
        return false;
    }

    static la_ssize_t write(struct archive *a, void *client, const void *buffer, size_t length)
    {
        auto *self = static_cast<Impl *>(client);
        if (self->gathering) {
            self->entry.append(static_cast<const char *>(buffer), qsizetype(length));
            return la_ssize_t(length);
        }
        if (self->put(static_cast<const char *>(buffer), qint64(length)))
            return la_ssize_t(length);
        archive_set_error(a, self->writeErrno, "%s", self->writeError.toUtf8().constData());
        return -1;
    }

    QString failure() const
    {
        if (!writeError.isEmpty())
            return writeError;
        const char *text = zip ? archive_error_string(zip) : nullptr;
        return text ? QString::fromUtf8(text) : QStringLiteral("未知错误");
    }
};

RunArchive::RunArchive(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{
}

RunArchive::~RunArchive() = default;

std::unique_ptr<RunArchive> RunArchive::create(const QString &path)
{
    auto impl = std::make_unique<Impl>();
    impl->file.setFileName(path);
    if (!impl->file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throw AppError(QStringLiteral("无法保存文件原内容：%1（%2）")
                           .arg(QDir::toNativeSeparators(path), impl->file.errorString()));
    impl->zip = archive_write_new();
    // Blocks of 0 bytes: no buffering in between, each entry leaves whole.
    // Level 1: the old bytes are kept at the speed of the disk, not of the
    // compressor (drop files shrink about fourfold even so).
    if (!impl->zip || archive_write_set_format_zip(impl->zip) != ARCHIVE_OK ||
        archive_write_set_options(impl->zip, "zip:compression-level=1") != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(impl->zip, 0) != ARCHIVE_OK ||
        archive_write_open(impl->zip, impl.get(), nullptr, &Impl::write, nullptr) != ARCHIVE_OK) {
        const QString why = impl->failure();
        impl->file.remove();
        throw AppError(QStringLiteral("无法保存文件原内容：%1（%2）")
                           .arg(QDir::toNativeSeparators(path), why));
    }
    return std::unique_ptr<RunArchive>(new RunArchive(std::move(impl)));
}

QString RunArchive::path() const
{
    return m_impl->file.fileName();
}

void RunArchive::keep(const QString &rel, const std::optional<QByteArray> &bytes)
{
    if (m_kept.contains(rel))
        return;
    auto fail = [&] {
        m_impl->broken = true;
        throw AppError(QStringLiteral("无法保存文件原内容：%1（%2）")
                           .arg(QDir::toNativeSeparators(rel), m_impl->failure()));
    };
    if (m_impl->broken)
        fail();
    const QByteArray name = entryName(rel, bytes.has_value());
    m_impl->entry.resize(0);
    m_impl->gathering = true;
    struct archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, bytes ? bytes->size() : 0);
    archive_entry_set_mtime(entry, QDateTime::currentSecsSinceEpoch(), 0);
    bool ok = archive_write_header(m_impl->zip, entry) == ARCHIVE_OK;
    archive_entry_free(entry);
    if (ok && bytes && !bytes->isEmpty())
        ok = archive_write_data(m_impl->zip, bytes->constData(), size_t(bytes->size())) ==
             la_ssize_t(bytes->size());
    // The entry's last deflated bytes and its checksum come here; then the
    // whole entry leaves.
    ok = ok && archive_write_finish_entry(m_impl->zip) == ARCHIVE_OK;
    m_impl->gathering = false;
    ok = ok && m_impl->put(m_impl->entry.constData(), m_impl->entry.size());
    if (!ok)
        fail();
    m_kept.insert(rel, true);
}

void RunArchive::close()
{
    if (!m_impl->zip)
        return;
    const int rc = archive_write_close(m_impl->zip);
    const QString why = m_impl->failure();
    archive_write_free(m_impl->zip);
    m_impl->zip = nullptr;
    m_impl->file.close();
    if (rc != ARCHIVE_OK && !m_impl->broken)
        throw AppError(QStringLiteral("无法保存文件原内容：%1（%2）")
                           .arg(QDir::toNativeSeparators(path()), why));
}

KeptFiles ReadRunArchive(const QString &path)
{
    KeptFiles kept;
    QFile file(path);
    if (!file.exists()) {
        kept.missing = true;
        return kept;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        kept.fault = file.errorString();
        return kept;
    }
    // The reader looks a few bytes past an entry's end for what follows it.
    // After the last entry of an archive that a kill cut short (no directory
    // follows), zeros stand in for them: they start no record, so the reading
    // ends there, after that entry was checked against its checksum.
    const QByteArray all = file.readAll() + QByteArray(64, '\0');
    struct archive *zip = archive_read_new();
    // Streamable: entries are read in the order they were written, without
    // the directory at the end, which a run cut short never wrote.
    archive_read_support_format_zip_streamable(zip);
    if (archive_read_open_memory(zip, all.constData(), size_t(all.size())) != ARCHIVE_OK) {
        kept.fault = QString::fromUtf8(archive_error_string(zip));
        archive_read_free(zip);
        return kept;
    }
    struct archive_entry *entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(zip, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK) {
            const char *why = archive_error_string(zip);
            kept.fault = why ? QString::fromUtf8(why) : QStringLiteral("无法读取条目");
            break;
        }
        const QByteArray name = archive_entry_pathname(entry);
        const bool exists = name.startsWith(kOld);
        if (!exists && !name.startsWith(kAbsent)) {
            kept.fault = QStringLiteral("未知条目：") + QString::fromLatin1(name);
            break;
        }
        const QString rel = QString::fromUtf8(
            QByteArray::fromPercentEncoding(name.mid((exists ? kOld : kAbsent).size())));
        QByteArray bytes;
        char buffer[16384];
        la_ssize_t n = 0;
        while ((n = archive_read_data(zip, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(n));
        if (n < 0) {
            const char *why = archive_error_string(zip);
            kept.fault = why ? QString::fromUtf8(why) : QStringLiteral("条目内容无法读取");
            break;
        }
        if (kept.files.contains(rel))
            continue;  // the first content a run saw is the one before it
        if (exists)
            kept.files.insert(rel, bytes);
        else
            kept.files.insert(rel, std::nullopt);
    }
    archive_read_free(zip);
    return kept;
}
