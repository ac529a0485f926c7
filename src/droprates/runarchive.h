#pragma once
// What the files of a bulk run over drop-rate files held before the run
// replaced them, kept so that the run can be undone: a ZIP archive beside the
// run's journal, written here (entries stored as they are, checksummed with
// zlib's CRC-32) and read by libarchive, which also reads the deflated entries
// of archives kept by earlier versions.
//
// ZIP rather than a tar: each entry carries its own checksum, and an entry is
// handed to the system whole, in one write, when keep() returns. A file is therefore
// replaced only after its old bytes are on disk (a full disk shows at keep(), before the file is
// touched), and an archive that a kill cut short still reads up to its last whole entry. Entry
// names are "old/<path>" (the bytes) or "absent/<path>" (the file did not exist), the path relative
// to the drop-rate folder, percent-encoded so the names are plain ASCII under any locale.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

class RunArchive {
public:
    // Starts a new archive at path (an existing file is an error). Throws AppError.
    static std::unique_ptr<RunArchive> create(const QString &path);
    ~RunArchive();
    RunArchive(const RunArchive &) = delete;
    RunArchive &operator=(const RunArchive &) = delete;

    // Keeps what rel held before the run: its bytes, or nothing when it did not
    // exist. Throws AppError when the entry cannot be written whole: the file
    // must not be replaced then.
    void keep(const QString &rel, const std::optional<QByteArray> &bytes);
    // Whether rel is kept already (the first content the run saw counts).
    bool holds(const QString &rel) const { return m_kept.contains(rel); }
    // Ends the archive (its directory). Throws AppError.
    void close();
    QString path() const;

private:
    struct Impl;
    explicit RunArchive(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    QHash<QString, bool> m_kept;
};

// What an archive holds: for each path, the bytes it kept (nullopt: the file
// did not exist). An entry that is cut short or does not match its checksum is
// left out, and fault names the first such fault; missing is set when there is
// no archive file at all.
struct KeptFiles {
    QHash<QString, std::optional<QByteArray>> files;
    bool missing = false;
    QString fault;
};
KeptFiles ReadRunArchive(const QString &path);
