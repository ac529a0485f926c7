#pragma once
// A file's new content written beside it and put in its place whole, as
// QSaveFile does it (an unnamed file in the same folder, flushed, given a name
// and renamed over the file), for a bulk run that replaces thousands of files.
//
// QSaveFile asks the system about the file six times before it writes (exists,
// writable, a folder, a link, its permissions one by one) and walks the whole
// path for every call. Here the folder is opened once per file and the file is
// looked at once, relative to it; the replacement is the same: atomic, the
// permissions of the file kept, nothing visible until commit(), and nothing
// left behind when the process is killed before it. A file that is not a plain
// existing file (a link, a new file), one the system calls unwritable, and
// every system but Linux go through QSaveFile itself, with its own messages.
#include <QByteArray>
#include <QString>
#include <memory>

class QSaveFile;
class QThread;

class StagedFile {
public:
    // The bytes written beside path. Throws AppError ("无法写入文件：…" when
    // nothing can be written there, "写入文件失败：…" for a short write).
    static std::unique_ptr<StagedFile> stage(const QString &path, const QByteArray &bytes);
    // Uncommitted, the new content goes and the file stays as it was.
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Puts the new content in the file's place; false (with errorString())
    // when the file is left as it was.
    bool commit();
    QString errorString() const;
    // The thread that commits it (staged on another).
    void moveToThread(QThread *owner);

private:
    StagedFile() = default;
    std::unique_ptr<QSaveFile> m_saveFile;  // where the system's own calls are not used
    int m_folder = -1;
    int m_fd = -1;
    QByteArray m_name;  // in the folder, as the system spells it
    QString m_error;
};
