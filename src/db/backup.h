#pragma once
// Backups of the game database before bulk changes: one folder per backup,
// <root>\Mud2\DB\Back\<prefix><yyyy年MM月dd日HH时mm分ss秒>\DataTable_HeroDB.db.
#include <QString>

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
};

QString BackupPrefix(int reason);  // empty outside 0..8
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
QString BackupDB(GameDatabase *db, const QString &serverRoot, int reason);
