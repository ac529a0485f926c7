#include "backup.h"

#include "clock.h"
#include "errors.h"
#include "gamedatabase.h"
#include "serverpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <system_error>

namespace {

const QString kBackupFileName = QStringLiteral("DataTable_HeroDB.db");

[[noreturn]] void fail(const QString &reason)
{
    throw AppError(QStringLiteral("备份数据库失败：") + reason);
}

}  // namespace

QString BackupPrefix(int reason)
{
    switch (reason) {
    case BackupManual: return QStringLiteral("手动_");
    case BackupAuto: return QStringLiteral("自动_");
    case BackupImport: return QStringLiteral("导入_");
    case BackupReplace: return QStringLiteral("替换_");
    case BackupSort: return QStringLiteral("排序_");
    case BackupGenerate: return QStringLiteral("生成_");
    case BackupConvert: return QStringLiteral("转换_");
    case BackupKeyword: return QStringLiteral("关键字_");
    case BackupSql: return QStringLiteral("SQL执行_");
    case BackupRestore: return QStringLiteral("恢复_");
    default: return QString();
    }
}

QString BackupFolderName(int reason)
{
    return BackupPrefix(reason) +
           Clock::now().toString(QStringLiteral("yyyy年MM月dd日HH时mm分ss秒"));
}

namespace {

struct BackupTarget {
    QString folder;
    QString file;
};

// A new, empty folder for one backup; a second one in the same second gets
// "_2", "_3" … mkdir (not mkpath) fails on an existing folder, so no earlier copy
// is reused.
BackupTarget newBackupTarget(const QString &serverRoot, int reason)
{
    // Without a server root there is no backup area; copying to the root of the
    // drive instead (what an empty root would name) helps nobody.
    if (serverRoot.isEmpty())
        fail(QStringLiteral("没有设置服务器目录，无处存放备份"));

    const QString area = ServerPaths::backupArea(serverRoot);
    if (!QDir().mkpath(area))
        fail(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(area)));

    const QString name = BackupFolderName(reason);
    QDir areaDir(area);
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? name : name + QStringLiteral("_%1").arg(n);
        if (areaDir.exists(candidate))
            continue;
        if (!areaDir.mkdir(candidate))
            fail(QStringLiteral("无法创建文件夹 %1")
                     .arg(QDir::toNativeSeparators(areaDir.filePath(candidate))));
        const QString folder = areaDir.filePath(candidate);
        return {folder, QDir(folder).filePath(kBackupFileName)};
    }
    fail(QStringLiteral("同一秒内的备份过多"));
}

// Every caller backs up to change the database next: on a connection that
// cannot write, the copy would only add a backup of something left as it was.
void refuseReadOnly(const GameDatabase *db)
{
    if (db && db->isOpen() && db->isReadOnly())
        throw AppError(QStringLiteral("数据库以只读方式打开，不能修改：%1")
                           .arg(QDir::toNativeSeparators(db->fileName())));
}

// Runs one half of the backup; on failure the copy is gone and only the empty
// folder is left to remove.
template <typename Step> void backupStep(const BackupTarget &target, Step step)
{
    try {
        step();
    } catch (const AppError &e) {
        QFile::remove(target.file);
        QDir().rmdir(target.folder);  // only when empty: never removes anything else
        fail(e.text());
    }
}

}  // namespace

QString BackupDB(GameDatabase *db, const QString &serverRoot, int reason)
{
    // The copy comes from the database the connection holds (a file chosen
    // with "选择指定数据库" included), through the engine's online backup, so
    // a server writing at the same moment cannot leave a torn copy.
    refuseReadOnly(db);
    GameDatabase fromFile;
    GameDatabase *source = db && db->isOpen() ? db : nullptr;
    if (!source) {
        if (serverRoot.isEmpty())
            return QString();
        const QString file = ServerPaths::gameDatabase(serverRoot);
        if (!QFileInfo(file).isFile())
            return QString();
        try {
            fromFile.openReadOnly(file);
        } catch (const AppError &e) {
            fail(e.text());
        }
        source = &fromFile;
    }
    const BackupTarget target = newBackupTarget(serverRoot, reason);
    backupStep(target, [&] { source->backupTo(target.file); });
    return QDir::toNativeSeparators(target.file);
}

CheckedBackup::CheckedBackup(GameDatabase *db, const QString &serverRoot, int reason)
{
    refuseReadOnly(db);
    if (!db || !db->isOpen()) {
        // Only the root's file is left to copy; no change runs on it meanwhile.
        m_file = BackupDB(db, serverRoot, reason);
        return;
    }
    const BackupTarget target = newBackupTarget(serverRoot, reason);
    backupStep(target, [&] { db->copyTo(target.file); });
    m_file = target.file;
    m_folder = target.folder;
    try {
        m_thread = std::thread(&CheckedBackup::check, this);
    } catch (const std::system_error &) {
        check();  // no thread to be had: the check runs here instead
    }
}

CheckedBackup::~CheckedBackup()
{
    join();
    if (!m_failure.isEmpty())
        QDir().rmdir(m_folder);
}

void CheckedBackup::check() noexcept
{
    // Everything this thread touches: m_file (only read, on both sides, while
    // it runs), m_failure (read only after join()), and its own connection.
    try {
        GameDatabase::checkCopy(m_file);
    } catch (const AppError &e) {
        m_failure = e.text();
    } catch (...) {
        m_failure = QStringLiteral("副本检查未完成");
    }
}

void CheckedBackup::join() noexcept
{
    if (m_thread.joinable()) {
        try {
            m_thread.join();
        } catch (...) {
            // Only a thread joined from itself or twice fails here; neither happens.
        }
    }
}

QString CheckedBackup::wait()
{
    join();
    if (!m_failure.isEmpty()) {
        QDir().rmdir(m_folder);
        fail(m_failure);
    }
    return QDir::toNativeSeparators(m_file);
}

void RefuseReadOnly(const GameDatabase *db)
{
    refuseReadOnly(db);
}
