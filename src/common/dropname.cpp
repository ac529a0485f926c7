/*
 * Derives drop names by hand from the last path component, which ends at any path separator and
 * also at a drive colon: "D:tool.exe" gives "tool.exe", and "C:\" gives an empty name.
 */
#include "dropname.h"

#include "textrules.h"

QString LastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    // A folder dropped with a trailing separator still has a name.
    while (end > 0 && isPathSeparator(path.at(end - 1)))
        --end;
    qsizetype start = end;
    while (start > 0 && !isPathSeparator(path.at(start - 1)) && path.at(start - 1) != u':')
        --start;
    return path.mid(start, end - start);
}

QString ExtractFileExt(const QString &path)
{
    const QString name = LastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString DropFilesName(const QString &path)
{
    QString name = LastPathComponent(path);
    const QString ext = ExtractFileExt(path);
    if (!ext.isEmpty())
        name.remove(ext, Qt::CaseSensitive);
    return name;
}
