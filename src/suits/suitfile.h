#pragma once
// The suit list file as a whole: which file to use, loading it into the
// in-memory INI, saving the suit table (backup first, report of the suits that
// are not written), importing suits from another file and exporting the INI.
#include "suitini.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TableStore;
struct TSuite;

// root + "\Mir200\Envir\SuiteItemsList.txt"; empty when the root is empty.
QString defaultSuitFile(const QString &serverRoot);

// The file to load: the custom entry as a server root, else the server root's
// file (entry empty), else the entry itself as a file. found is false when
// none exists; the path is then the entry's text.
QString ChooseSuitFile(const QString &customEntry, const QString &serverRoot, bool &found);

// Clears ini and reads the chosen file into it. Returns the current suit file
// path; found tells whether a file was read. Throws AppError when the file
// exists but cannot be read.
QString LoadSuitFile(SuitIni &ini, const QString &customEntry, const QString &serverRoot,
                     bool &found);

// The server root's suit file as read ahead of its load (on any thread):
// whether it exists, and its content or why it could not be read.
struct SuitFileRead {
    QString file;
    bool exists = false;
    SuitIni ini;
    QString error;  // set when the file exists but could not be read
};
SuitFileRead ReadDefaultSuitFile(const QString &serverRoot);

struct SuitListCheck {
    // False for a file with text but neither a "SuiteItems" section nor a
    // numbered one: whatever it is, it is no suit list.
    bool suitList = true;
    // The numbered sections the fill does not read (numbers at or above Count).
    QStringList unread;
    // What the load says and a save over the file asks about; empty when the
    // file was read whole.
    QString warning;
};

// Looks at the file just read into ini (path names it in the warning): is it a
// suit list, and are there numbered suit sections that Count leaves unread,
// saying why (the Count read, the encoding used).
SuitListCheck CheckSuitList(const SuitIni &ini, const QString &path);

struct SuitSaveResult {
    QString file;  // the suit file written
    QString backupFile;  // empty when no backup was made
    QStringList report;  // the suits not written, one line each
    QString reportFile;  // where the report went (empty without lines)
    QString reportError;  // why the report could not be written, if so
    int written = 0;
    int lastWritten = -1;  // the stored row of the last suit written; -1 when none
};

// Saves every row of the suit table, in stored order, into currentPath (the
// default file when empty; currentPath is updated). A file there is first
// copied into "\Mir200\Envir\SuitBack\" (beside the file without a server
// root) under a free name: the default file as "套装备份_<time stamp>.txt", any
// other with its own name after the time stamp. Nothing is written, the INI
// and the table stay as they were and Save stays set when a value cannot be
// written (a character the code page cannot hold, a line break), when the file
// under the server root leads out of it (a link, or a folder on its way that
// is one) or the backup or the write fails: AppError says which.
// On success the written suits are renumbered from 0 in their stored rows (one
// write of the table), ini holds the new content, Save is cleared. Sections of
// the old INI that are neither "SuiteItems" nor numbered suits follow the
// suits unchanged.
SuitSaveResult SaveSuits(TableStore &table, SuitIni &ini, TSuite &suite, const QString &serverRoot,
                         QString &currentPath);

struct SuitImportResult {
    int rows = 0;
    QString error;  // set when a bad value stopped the import (rows before stay)
};

// A suit table that was never filled starts empty: its columns set, no rows,
// the next suit numbered from ini's Count, nothing unsaved. A window opens its
// view over the table first and then calls this.
void startEmptySuitTable(TableStore &table, const SuitIni &ini, TSuite &suite);

// Appends the suits of another suit file after every stored row: every section
// but "SuiteItems" with a non-empty UseItems, numbered from Cout upwards (Cout
// itself unchanged), as one change of the table. Throws AppError when the file
// cannot be read or the table holds no rows yet (startEmptySuitTable).
SuitImportResult ImportSuits(const QString &file, TableStore &table, const TSuite &suite);

// The folder of the suit list's backups and save reports: the server root's
// "\Mir200\Envir\SuitBack", or "SuitBack" beside the suit file without a root.
QString SuitBackupFolder(const QString &serverRoot, const QString &suitFile);

// Copies source into that folder under a name no earlier backup has: the
// default file's as "套装备份_<time stamp>.txt", any other file's with its own
// name at the end, so that the backups of several files tell apart. Returns
// the copy (native separators). Throws AppError, ending in consequence ("套装
// 文件未保存"), when no copy could be made or it would land out of the tree.
QString BackupSuitFile(const QString &serverRoot, const QString &source,
                       const QString &consequence);

// The backup's time stamp: "yyyy年MM月dd日HH时mm分ss秒".
QString suitTimeStamp(const QDateTime &t);
