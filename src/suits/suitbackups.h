#pragma once
// Going back to an earlier suit list: the copies a save (or a restore) left
// in the backup folder, what each holds, and putting one back in place of the
// suit file. A restore first backs up the file it replaces, so it is listed
// with the others and can itself be undone the same way.
#include <QDateTime>
#include <QList>
#include <QString>

struct SuitBackup {
    QString path;  // native separators
    QString name;  // the file name ("套装备份_<time stamp>[_<n>][_<file>]")
    QDateTime time;  // from the name's stamp, else the file's own time
    qint64 size = 0;
    int suits = 0;  // the suits a load would show
    // Why it cannot be restored ("无法读取：…", "不是套装文件：…"); empty when it can.
    QString problem;
    bool usable() const { return problem.isEmpty(); }
};

// The backups in folder, newest first (names beginning "套装备份_"; the save
// reports and anything else there are not backups). An empty list when the
// folder is missing.
QList<SuitBackup> ListSuitBackups(const QString &folder);

// What one backup holds (the fields of ListSuitBackups' entries).
SuitBackup InspectSuitBackup(const QString &path);

// Puts the backup at backupPath in place of suitFile: suitFile's current
// content is first backed up as a save does (none when there is no such file
// yet), then the backup's bytes replace it in one step (a crash leaves the
// old or the restored file). Returns the backup just made (empty when none).
// Throws AppError, with suitFile as it was, when the backup is unusable, the
// current file cannot be backed up or the write fails or would leave the tree.
QString RestoreSuitBackup(const QString &backupPath, const QString &serverRoot,
                          const QString &suitFile);
