#pragma once
// Server installations ("versions") on a drive: a folder directly under the
// drive's root whose Config.ini names a game in [GameConf] GameName.
#include <QString>
#include <QStringList>

namespace QuickOpen {

// The largest Config.ini that is read. A real one holds a few kilobytes; a
// search walks every folder of a drive, and a huge or sparse file there must
// not cost its size in memory.
inline constexpr qint64 kIniSizeLimit = 1024 * 1024;

// A value of an INI file as the system's INI reader gives it: section and key
// names compared without regard to case, the first section of that name only,
// blanks around the value and one pair of enclosing quotes dropped. The file is
// 8-bit text in the code page or Unicode with a byte-order mark. A missing or
// unreadable file, section or key gives empty text; so does anything that is
// not a plain file or holds more than kIniSizeLimit bytes (never read).
QString ReadIniString(const QString &file, const QString &section, const QString &key);

// The Config.ini of folder (which ends with a separator or gets one) in
// whatever case its name is spelt: the exact spelling when it exists, else the
// first plain file whose name matches without regard to case, in name order.
// Empty when there is none. Windows servers copied to a case-sensitive file
// system often carry "config.ini" or "CONFIG.INI".
QString FindConfigIni(const QString &folder);

// GameName of section GameConf of versionDir's Config.ini (found as
// FindConfigIni finds it; versionDir ends with a separator or gets one).
QString ReadGameName(const QString &versionDir);

// Appends to list every folder directly under root (no deeper) whose
// Config.ini holds a GameName that is not blank, as root + name + separator,
// in name order. Files are ignored. A Config.ini larger than kIniSizeLimit is
// not read: its path goes to tooLarge (when given) so the search can say why
// that folder is missing. Throws AppError with the root, a line break and the
// reason when root is no folder that can be listed.
void GetDirs(const QString &root, QStringList &list, QStringList *tooLarge = nullptr);

// The folder searched for a drive-list entry: a bare drive letter "D" gives
// "D:\"; a mount point gets a trailing separator. An empty entry gives ":"
// plus the separator, which is no folder.
QString searchRoot(const QString &entry);

// The entry the drive list selects at start: the second one (index 1) when
// the list holds 1 to 24 entries, otherwise the first (index 0). With a single
// entry index 1 does not exist, so nothing is selected.
int initialDriveIndex(int count);

}  // namespace QuickOpen
