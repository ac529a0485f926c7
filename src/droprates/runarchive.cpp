#include "runarchive.h"

#include "errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtEndian>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <system_error>
#include <vector>
#include <zlib.h>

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

void put16(QByteArray &out, quint32 v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

void put64(QByteArray &out, quint64 v)
{
    char b[8];
    qToLittleEndian<quint64>(v, b);
    out.append(b, 8);
}

constexpr quint32 kMax32 = 0xFFFFFFFFu;

}  // namespace

// The archive is written here as the ZIP format lays it out (an entry: its
// header, then its data, sizes and checksum known up front; the directory at
// the end); libarchive reads it.
struct RunArchive::Impl {
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint32 packed = 0;
        quint32 size = 0;
        quint16 method = 0;
        quint64 offset = 0;
    };
    QFile file;
    QString writeError;  // the system's reason for the last failed write
    bool broken = false;  // an entry failed: what follows would not read back
    bool closed = false;
    quint64 offset = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    std::vector<Entry> entries;

    // The file is unbuffered: what is written here is the system's, and a
    // full disk answers now, not at some later flush.
    bool put(const QByteArray &bytes)
    {
        errno = 0;
        if (file.write(bytes) == bytes.size()) {
            offset += quint64(bytes.size());
            return true;
        }
        writeError = errno != 0 ? systemText(errno) : file.errorString();
        return false;
    }

    QString failure() const
    {
        return !writeError.isEmpty() ? writeError : QStringLiteral("未知错误");
    }

    // The directory and its end record (ZIP64 where the counts or offsets
    // need it).
    QByteArray directory() const
    {
        QByteArray out;
        for (const Entry &e : entries) {
            const bool far = e.offset >= kMax32;
            put32(out, 0x02014b50);
            put16(out, far ? 45 : 20);  // made by: the format's version
            put16(out, far ? 45 : 20);
            put16(out, 0);
            put16(out, e.method);
            put16(out, dosTime);
            put16(out, dosDate);
            put32(out, e.crc);
            put32(out, e.packed);
            put32(out, e.size);
            put16(out, quint32(e.name.size()));
            put16(out, far ? 12 : 0);
            put16(out, 0);  // comment
            put16(out, 0);  // disk
            put16(out, 0);  // internal attributes
            put32(out, 0);  // external attributes
            put32(out, far ? kMax32 : quint32(e.offset));
            out += e.name;
            if (far) {
                put16(out, 0x0001);
                put16(out, 8);
                put64(out, e.offset);
            }
        }
        const quint64 start = offset;
        const quint64 length = quint64(out.size());
        const quint64 count = entries.size();
        if (count >= 0xFFFF || start >= kMax32 || length >= kMax32) {
            const quint64 record = start + length;
            put32(out, 0x06064b50);
            put64(out, 44);
            put16(out, 45);
            put16(out, 45);
            put32(out, 0);
            put32(out, 0);
            put64(out, count);
            put64(out, count);
            put64(out, length);
            put64(out, start);
            put32(out, 0x07064b50);
            put32(out, 0);
            put64(out, record);
            put32(out, 1);
        }
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, quint32(qMin<quint64>(count, 0xFFFF)));
        put16(out, quint32(qMin<quint64>(count, 0xFFFF)));
        put32(out, quint32(qMin<quint64>(length, kMax32)));
        put32(out, quint32(qMin<quint64>(start, kMax32)));
        put16(out, 0);
        return out;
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
    // One time for every entry: when the run kept them.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    impl->dosDate = quint16(((qMax(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    impl->dosTime = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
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
    if (m_impl->broken || m_impl->closed)
        fail();
    Impl::Entry e;
    e.name = entryName(rel, bytes.has_value());
    e.offset = m_impl->offset;
    const QByteArray none;
    const QByteArray &data = bytes ? *bytes : none;
    if (quint64(data.size()) >= kMax32) {
        m_impl->writeError = QStringLiteral("文件过大");
        fail();
    }
    e.size = quint32(data.size());
    e.crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.constData()),
                          uInt(data.size())));
    // Stored, not deflated: the run keeps the old bytes of every file it
    // replaces, and deflating them cost about a fifth of the run's processor
    // time for a kept run two fifths smaller. Header, name and data in one
    // write: the entry leaves whole.
    e.method = 0;
    e.packed = e.size;
    QByteArray out;
    out.reserve(30 + e.name.size() + data.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put16(out, m_impl->dosTime);
    put16(out, m_impl->dosDate);
    put32(out, e.crc);
    put32(out, e.packed);
    put32(out, e.size);
    put16(out, quint32(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += data;
    if (!m_impl->put(out))
        fail();
    m_impl->entries.push_back(std::move(e));
    m_kept.insert(rel, true);
}

void RunArchive::close()
{
    if (m_impl->closed)
        return;
    m_impl->closed = true;
    const bool ok = m_impl->broken || m_impl->put(m_impl->directory());
    m_impl->file.close();
    if (!ok)
        throw AppError(QStringLiteral("无法保存文件原内容：%1（%2）")
                           .arg(QDir::toNativeSeparators(path()), m_impl->failure()));
}

namespace {

QString archiveFault(struct archive *zip, const QString &otherwise)
{
    const char *why = archive_error_string(zip);
    return why ? QString::fromUtf8(why) : otherwise;
}

// The entries of an opened archive into kept, in the order they were written,
// up to the end or the first fault.
void readEntries(struct archive *zip, KeptFiles &kept)
{
    struct archive_entry *entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(zip, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK) {
            kept.fault = archiveFault(zip, QStringLiteral("无法读取条目"));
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
            kept.fault = archiveFault(zip, QStringLiteral("条目内容无法读取"));
            break;
        }
        if (kept.files.contains(rel))
            continue;  // the first content a run saw is the one before it
        if (exists)
            kept.files.insert(rel, bytes);
        else
            kept.files.insert(rel, std::nullopt);
    }
}

}  // namespace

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
    readEntries(zip, kept);
    archive_read_free(zip);
    return kept;
}
