#pragma once
// Going back to a backup of the game database: the backups under the server
// root's backup area as the operator sees them (reason, time, size, whether
// they can be used), their deep check on demand, and the restore into the open
// connection after the database it replaces has itself been backed up.
#include <QDateTime>
#include <QList>
#include <QString>

class GameDatabase;

// What a backup folder's name says: the prefix of its reason and the time stamp
// BackupDB gives it ("排序_2025年10月03日13时17分09秒", a "_2" after it for a
// second backup in the same second).
struct BackupName {
    QString prefix;  // the text before the stamp; the whole name when it has none
    QDateTime time;  // invalid when the name carries no (valid) stamp
};
BackupName ParseBackupName(const QString &folderName);
// The reason code of a prefix (BackupReason, "恢复_" included); -1 for any other.
int BackupReasonCode(const QString &prefix);
// The reason as the list shows it: the prefix's word ("排序", "SQL执行", "恢复"),
// "未注明" for a stamp without a prefix, "其他：<prefix>" for a prefix of no reason.
QString BackupReasonText(const QString &prefix);

struct BackupEntry {
    QString name;  // the folder's name in the backup area
    QString folder;  // its full path
    QString file;  // the database file in it, whether or not it exists
    int reasonCode = -1;
    QString reason;  // BackupReasonText
    QDateTime time;  // from the name; else the file's (or the folder's) modification time
    bool timeFromName = false;
    qint64 size = -1;  // of the file; -1 without one
    // Why the copy cannot be used, as far as its header and its table list
    // tell; empty when nothing is wrong so far (the deep check may still find
    // a fault).
    QString unusable;
};

// The backups under serverRoot's backup area, newest first. Quick enough to run
// whenever the list is shown: it reads each file's header and table list, never
// its pages (that is CheckBackup's work).
QList<BackupEntry> ListBackups(const QString &serverRoot);
// What ListBackups finds wrong with one backup file ("" when nothing).
QString InspectBackup(const QString &file);
// The deep check of one backup file: InspectBackup, then the engine's
// integrity check over every page. "" when the copy can be used, else why not.
// Touches only a connection of its own, so it may run on any thread.
QString CheckBackup(const QString &file);

// Replaces the database the connection holds with the backup in backupFile:
// the backup is checked (CheckBackup) and refused when unusable; then the
// database as it is now is backed up with the reason "恢复_" (BackupDB, checked
// as every backup is), so this restore can itself be undone from the same list;
// then the copy goes into the open connection in one step
// (GameDatabase::restoreFrom). Returns that "恢复_" backup's file. Throws
// AppError with the text for the operator when anything stops it; the database
// is then as it was (a lock held by another program removes the "恢复_"
// backup again, as nothing was replaced).
QString RestoreBackup(GameDatabase &db, const QString &serverRoot, const QString &backupFile);
