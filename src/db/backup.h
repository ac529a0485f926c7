#pragma once
// Backups of the game database before bulk changes: one folder per backup,
// <root>\Mud2\DB\Back\<prefix><yyyy年MM月dd日HH时mm分ss秒>\DataTable_HeroDB.db.
#include <QString>
#include <thread>

class GameDatabase;

enum BackupReason {
    BackupManual = 0,  // "手动_"
    BackupAuto = 1,  // "自动_"
    BackupImport = 2,  // "导入_"
    BackupReplace = 3,  // "替换_"
    BackupSort = 4,  // "排序_"
    BackupGenerate = 5,  // "生成_"
    BackupConvert = 6,  // "转换_"
    BackupKeyword = 7,  // "关键字_"
    BackupSql = 8,  // "SQL执行_"
    BackupRestore = 9,  // "恢复_": the database a restore replaced
};

QString BackupPrefix(int reason);  // empty outside 0..9
// The folder a backup made now would go to (before the same-second rule).
QString BackupFolderName(int reason);  // prefix + stamp

// Copies the database the connection holds (through the online backup API, then
// PRAGMA quick_check) into a new backup folder under the server root serverRoot;
// with no open connection, the server root's database file is copied the same way.
// A second backup in the same second gets a folder with "_2", "_3" … appended so
// no earlier backup is lost. Returns the backup file, or throws AppError with a
// text for the user ("备份数据库失败：…") when no complete copy could be made;
// callers then do not run their bulk change (an empty server root with an open
// connection is such a failure: there is no backup area). When there is no
// database at all (no connection, no file under the root) it returns an empty text.
// A connection that cannot write (a backup being looked at, a write-protected
// file) is refused: every caller backs up only to change the database next.
QString BackupDB(GameDatabase *db, const QString &serverRoot, int reason);
// That refusal alone, for a bulk change that shows its plan before it backs up.
void RefuseReadOnly(const GameDatabase *db);

// BackupDB for a bulk change that runs while its copy is checked (the check reads
// every page of the copy and takes about as long as the change itself). The
// constructor makes the copy as BackupDB does (throwing the same errors) and
// starts PRAGMA quick_check on a thread of its own, which touches only a
// connection of its own to the copy. The change then runs in an open transaction
// and may commit, or touch anything outside the database, only once wait() has
// returned: wait() gives the backup file, or throws BackupDB's error for a copy
// that failed its check (copy and folder removed), and the caller then rolls
// back, so to the user the change did not run. Every path out of the caller's
// scope waits for the thread in the destructor.
class CheckedBackup {
public:
    CheckedBackup(GameDatabase *db, const QString &serverRoot, int reason);
    ~CheckedBackup();
    CheckedBackup(const CheckedBackup &) = delete;
    CheckedBackup &operator=(const CheckedBackup &) = delete;

    QString wait();

private:
    void check() noexcept;
    void join() noexcept;

    QString m_file;  // the copy
    QString m_folder;  // its folder, removed with a copy that failed
    QString m_failure;  // written by the thread, read after join()
    std::thread m_thread;
};
