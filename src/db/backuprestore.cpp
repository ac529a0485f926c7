/*
 * Lists, inspects and restores the backups of the game database. ListBackups walks the folders of
 * the backup area, reads each name through ParseBackupName and the reason helpers, and runs
 * InspectBackup on it. InspectBackup checks the file's header bytes with inspectHeader, then reads
 * its table names on a read-only connection that withCopy opens. CheckBackup adds the engine's
 * integrity check on top of InspectBackup. RestoreBackup keeps a fixed order: it refuses a closed,
 * read-only or identical database and an unusable backup, saves the current database with
 * BackupDB, and only then calls restoreFrom; a lock turns into the kLocked text.
 */
#include "backuprestore.h"

#include "backup.h"
#include "errors.h"
#include "gamedatabase.h"
#include "gametables.h"
#include "serverpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>

namespace {

const QString kBackupFileName = QStringLiteral("DataTable_HeroDB.db");
// BackupReasonCode scans 0..kLastReason, so this relies on BackupRestore (9) being the highest
// reason code.
constexpr int kLastReason = BackupRestore;
constexpr int kHeaderSize = 100;

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 字节").arg(bytes);
}

// The engine's own header: a file without it was written by something else,
// and one shorter than the pages it announces lost its end.
QString inspectHeader(const QString &file, qint64 size)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取文件：%1").arg(f.errorString());
    const QByteArray head = f.read(kHeaderSize);
    static const QByteArray magic("SQLite format 3\0", 16);
    // The empty check comes only after the open, so a file that cannot be opened reports the open
    // error instead.
    if (size == 0)
        return QStringLiteral("文件是空的");
    // A file shorter than 16 bytes passes this test when its bytes are a start of the magic; a
    // 10-byte file holding "SQLite for" then fails the next check as incomplete, not as foreign.
    if (!magic.startsWith(head.left(magic.size())))
        return QStringLiteral("不是 SQLite 数据库文件");
    if (head.size() < kHeaderSize)
        return QStringLiteral("文件不完整：只有 %1").arg(sizeText(size));
    const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
    // The page size is two big-endian bytes at offset 16; a quint16 cannot hold 65536, so the
    // header stores 1 for it.
    qint64 pageSize = qFromBigEndian<quint16>(bytes + 16);
    if (pageSize == 1)
        pageSize = 65536;
    // Only powers of two pass: 4096 & 4095 is 0, while 3000 & 2999 is not.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("文件头已损坏（页大小 %1）").arg(pageSize);
    // The page count in the header counts only when the writer kept it in step
    // with the change counter (every writer since 2010 does).
    const quint32 changeCounter = qFromBigEndian<quint32>(bytes + 24);
    const quint32 pages = qFromBigEndian<quint32>(bytes + 28);
    const quint32 validFor = qFromBigEndian<quint32>(bytes + 92);
    // The product is taken in 64 bits so 65536 times a large page count cannot overflow. With
    // pages of 4096 and a count of 10, a 32768-byte file reports that 40960 bytes were due.
    if (pages > 0 && validFor == changeCounter && size < pageSize * qint64(pages))
        return QStringLiteral("文件不完整：应有 %1，只有 %2")
            .arg(sizeText(pageSize * qint64(pages)), sizeText(size));
    // Even without a trusted page count, a cut inside a page shows: 40000 bytes with 4096-byte
    // pages leaves 3136 over.
    if (size % pageSize != 0)
        return QStringLiteral("文件不完整：长度 %1 不是整页").arg(sizeText(size));
    return QString();
}

// A database of some other program carries none of the game's tables.
QString inspectTables(GameDatabase &db)
{
    QStringList tables;
    auto st = db.prepare(QStringLiteral("select name from sqlite_master where type = 'table'"));
    while (st->step())
        tables << st->text(0);
    QStringList missing;
    // Names are compared without case, as the engine treats table names; every missing table is
    // listed, joined with "、".
    for (GameTable t : kGameTables) {
        const QString name = gameTable(t).name;
        if (!tables.contains(name, Qt::CaseInsensitive))
            missing << name;
    }
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("不是游戏数据库：没有表 %1").arg(missing.join(QStringLiteral("、")));
}

// Opens the copy for reading only (looking never changes a backup) and runs
// what(db); an engine error becomes the reason.
template <typename What> QString withCopy(const QString &file, What what)
{
    // The connection lives inside the try, so a failed open and any error from what(db) both come
    // back as the reason text rather than an exception.
    try {
        GameDatabase db;
        db.openReadOnly(file);
        return what(db);
    } catch (const AppError &e) {
        return QStringLiteral("无法读取数据库：%1").arg(e.text());
    }
}

}  // namespace

BackupName ParseBackupName(const QString &folderName)
{
    // The lazy prefix stops at the first place the stamp fits, and an optional "_n" suffix is
    // matched and dropped, so "手动_" followed by the stamp and "_2" yields the prefix "手动_".
    static const QRegularExpression stamp(QStringLiteral(
        "^(.*?)(\\d{4})年(\\d{2})月(\\d{2})日(\\d{2})时(\\d{2})分(\\d{2})秒(?:_\\d+)?$"));
    const QRegularExpressionMatch m = stamp.match(folderName);
    if (!m.hasMatch())
        return {folderName, QDateTime()};
    auto n = [&](int i) { return m.captured(i).toInt(); };
    const QDate date(n(2), n(3), n(4));
    const QTime time(n(5), n(6), n(7));
    // Digits that form no real moment (month 13, hour 25) count as no stamp: the whole name
    // becomes the prefix, with an invalid time.
    if (!date.isValid() || !time.isValid())
        return {folderName, QDateTime()};
    return {m.captured(1), QDateTime(date, time)};
}

int BackupReasonCode(const QString &prefix)
{
    if (prefix.isEmpty())
        return -1;
    for (int code = 0; code <= kLastReason; ++code)
        if (BackupPrefix(code) == prefix)
            return code;
    return -1;
}

QString BackupReasonText(const QString &prefix)
{
    if (prefix.isEmpty())
        return QStringLiteral("未注明");
    if (BackupReasonCode(prefix) >= 0)
        return prefix.chopped(1);  // the word without its "_"
    return QStringLiteral("其他：") + prefix;
}

QString InspectBackup(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("文件夹中没有 %1").arg(kBackupFileName);
    if (!info.isFile())
        return QStringLiteral("%1 不是文件").arg(kBackupFileName);
    const QString header = inspectHeader(file, info.size());
    if (!header.isEmpty())
        return header;
    return withCopy(file, inspectTables);
}

QList<BackupEntry> ListBackups(const QString &serverRoot)
{
    QList<BackupEntry> out;
    if (serverRoot.isEmpty())
        return out;
    const QDir area(ServerPaths::backupArea(serverRoot));
    // Only folders are taken; loose files in the backup area never appear, and the listing's order
    // does not matter because of the sort below.
    const QFileInfoList folders = area.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        BackupEntry e;
        e.name = folder.fileName();
        e.folder = folder.absoluteFilePath();
        e.file = QDir(e.folder).filePath(kBackupFileName);
        const BackupName parsed = ParseBackupName(e.name);
        const bool stamped = parsed.time.isValid();
        // A name without a valid stamp is "未注明" with code -1 even when it begins with a known
        // prefix, and its time falls back to the file's modification time, or the folder's when
        // the file is missing.
        e.reasonCode = stamped ? BackupReasonCode(parsed.prefix) : -1;
        e.reason = stamped ? BackupReasonText(parsed.prefix) : QStringLiteral("未注明");
        const QFileInfo file(e.file);
        e.timeFromName = stamped;
        e.time = stamped ? parsed.time : (file.isFile() ? file : folder).lastModified();
        e.size = file.isFile() ? file.size() : -1;
        // Each folder costs one read-only open and a table list here, but no page scan.
        e.unusable = InspectBackup(e.file);
        out.append(e);
    }
    // Times from names have whole-second resolution, so same-second backups tie; descending name
    // order then puts "X_2" before "X", the newer first.
    std::stable_sort(out.begin(), out.end(), [](const BackupEntry &a, const BackupEntry &b) {
        if (a.time != b.time)
            return a.time > b.time;
        return a.name > b.name;  // "_2" after the first of the same second
    });
    return out;
}

QString CheckBackup(const QString &file)
{
    const QString inspected = InspectBackup(file);
    if (!inspected.isEmpty())
        return inspected;
    return withCopy(file, [](GameDatabase &db) {
        QStringList problems;
        // The argument caps the report at five problem rows; a sound file gives exactly the single
        // row "ok".
        auto st = db.prepare(QStringLiteral("PRAGMA integrity_check(5)"));
        while (st->step())
            problems << st->text(0);
        if (problems == QStringList {QStringLiteral("ok")})
            return QString();
        return QStringLiteral("完整性检查未通过：") + problems.join(QStringLiteral("；"));
    });
}

namespace {

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    // canonicalFilePath is empty for a missing file, so two missing paths never count as the same;
    // it resolves relative parts and links, so two spellings of one file match.
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

const QString kLocked = QStringLiteral("数据库被其他程序锁定（如正在运行的游戏服务器），没有恢复。"
                                       "请关闭占用数据库的程序后再试。");

// The engine's text for a lock it waited for in vain, at the end of ours.
bool isLockError(const QString &text)
{
    return text.endsWith(QLatin1String("database is locked")) ||
           text.endsWith(QLatin1String("database table is locked"));
}

void removeBackup(const QString &file)
{
    QFile::remove(file);
    // rmdir removes the folder only when the copy's removal left it empty.
    QDir().rmdir(QFileInfo(file).absolutePath());  // only when empty
}

}  // namespace

QString RestoreBackup(GameDatabase &db, const QString &serverRoot, const QString &backupFile)
{
    // The cheap refusals come first, before CheckBackup reads every page of the backup.
    if (!db.isOpen())
        throw AppError(QStringLiteral("没有打开数据库，无法恢复"));
    if (db.isReadOnly())
        throw AppError(QStringLiteral("当前数据库以只读方式打开，无法恢复：%1")
                           .arg(QDir::toNativeSeparators(db.fileName())));
    if (sameFile(backupFile, db.fileName()))
        throw AppError(QStringLiteral("所选备份就是当前打开的数据库，无需恢复"));
    const QString unusable = CheckBackup(backupFile);
    if (!unusable.isEmpty())
        throw AppError(QStringLiteral("备份不可用，没有恢复：") + unusable);

    QString saved;
    try {
        // The connection is open here, so BackupDB copies from it, and an empty server root makes
        // it throw; on success saved is never empty.
        saved = BackupDB(&db, serverRoot, BackupRestore);
    } catch (const AppError &e) {
        // A lock that keeps even readers out stops the copy already.
        if (isLockError(e.text()))
            throw AppError(kLocked);
        throw;
    }
    bool restored = false;
    try {
        // A false result is taken as another program's lock: nothing was replaced, so the fresh
        // "恢复_" backup is removed and kLocked thrown.
        restored = db.restoreFrom(backupFile);
    } catch (const AppError &e) {
        // The engine rolled back: the database is as it was, and so is its backup.
        throw AppError(QStringLiteral("恢复失败，数据库未改变：") + e.text());
    }
    if (!restored) {
        // Nothing was replaced, so the copy of it is only clutter in the list.
        removeBackup(saved);
        throw AppError(kLocked);
    }
    return saved;
}
