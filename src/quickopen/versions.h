#pragma once
// Server installations ("versions") on a drive: a folder directly under the
// drive's root whose Config.ini names a game in [GameConf] GameName.
#include <QString>
#include <QStringList>

namespace QuickOpen {

// A value of an INI file as the system's INI reader gives it: section and key
// names compared without regard to case, the first section of that name only,
// blanks around the value and one pair of enclosing quotes dropped. The file is
// 8-bit text in the code page or Unicode with a byte-order mark. A missing or
// unreadable file, section or key gives empty text.
QString ReadIniString(const QString &file, const QString &section, const QString &key);

// GameName of section GameConf of versionDir + "Config.ini" (versionDir ends
// with a separator; one is added when it does not).
QString ReadGameName(const QString &versionDir);

// Appends to list every folder directly under root (no deeper) whose
// Config.ini holds a GameName that is not blank, as root + name + separator,
// in name order. Files are ignored. Throws AppError with the root, a line
// break and the reason when root is no folder that can be listed.
void GetDirs(const QString &root, QStringList &list);

// The folder searched for a drive-list entry: a bare drive letter "D" gives
// "D:\"; a mount point gets a trailing separator. An empty entry gives ":"
// plus the separator, which is no folder.
QString searchRoot(const QString &entry);

// The entry the drive list selects at start: the second one (index 1) when
// the list holds 1 to 24 entries, otherwise the first (index 0). With a single
// entry index 1 does not exist, so nothing is selected.
int initialDriveIndex(int count);

}  // namespace QuickOpen
