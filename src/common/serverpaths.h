#pragma once
// Paths under the server root. The root is joined with a fixed relative path
// written with backslashes ("\Mud2\DB\DataTable_HeroDB.db"); backslashes become
// the native separator and a doubled separator (root typed with a trailing one)
// is harmless, so "D:\Mirserver\" and "D:\Mirserver" name the same files.
#include <QString>

namespace ServerPaths {
// root + relative, relative's backslashes turned into the native separator ('/' off Windows).
QString join(const QString &root, const QString &relative);

QString gameDatabase(const QString &root);  // \Mud2\DB\DataTable_HeroDB.db
QString databaseFolder(const QString &root);  // \Mud2\DB\ (with trailing separator)
QString backupArea(const QString &root);  // \Mud2\DB\Back\ (with trailing separator)
QString monItemsFolder(const QString &root);  // \Mir200\Envir\MonItems\ (with trailing separator)
QString suiteList(const QString &root);  // \Mir200\Envir\SuiteItemsList.txt
QString qFunction(const QString &root);  // \Mir200\Envir\Market_Def\QFunction-0.txt
QString
monUseItemsFolder(const QString &root);  // \Mir200\Envir\MonUseItems\ (with trailing separator)

// A monster name as a file name: "\" and "/" become "-", so no name can leave its folder.
QString safeFileName(const QString &name);
// monItemsFolder(root) + safeFileName(monster) + ".txt"
QString dropRateFile(const QString &root, const QString &monster);

// The folder for reports: beside the executable when writable, else the
// program's data folder (created on demand). Ends with a separator.
QString reportFolder();
}  // namespace ServerPaths
