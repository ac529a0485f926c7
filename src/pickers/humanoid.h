#pragma once
// The equipment file of a humanoid monster (Race 60 or 61) under the server's
// "MonUseItems" folder, and the template a missing one is created from.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Humanoid {

bool isHumanoid(int race);
// The file of a monster: the folder, the name made safe for a file name, ".txt".
QString configFile(const QString &serverRoot, const QString &monster);
// Creates the folder when missing; throws AppError when it cannot, and when it
// (or a folder on its way) is a link that leads out of the server tree.
void ensureFolder(const QString &serverRoot);
// The 45 lines of the template.
QStringList templateLines();
// The template as written: the 8-bit code page without a mark, CR LF between
// lines and none after the last. Throws AppError when the code page cannot hold it.
QByteArray templateBytes();
// Writes the template atomically; throws AppError when it cannot be written,
// and when the file under serverRoot leads out of that tree.
void writeTemplate(const QString &file, const QString &serverRoot = QString());

}  // namespace Humanoid
