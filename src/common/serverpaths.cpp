#include "serverpaths.h"

#include "textrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString withTrailingSeparator(const QString &path)
{
    if (!path.isEmpty() && isPathSeparator(path.back()))
        return path;
    return path + QDir::separator();
}

}  // namespace

namespace ServerPaths {

QString join(const QString &root, const QString &relative)
{
    QString rel = relative;
    rel.replace(u'\\', QDir::separator());
    if (root.isEmpty() || rel.isEmpty())
        return root + rel;
    // Exactly one separator between the two: a root typed with a trailing
    // separator (or the version folder, which always ends in "\") then names the
    // same files, and a root of "\" never turns into a network path "\\...".
    QString base = root;
    while (!base.isEmpty() && isPathSeparator(base.back()))
        base.chop(1);
    if (isPathSeparator(rel.front()))
        rel.remove(0, 1);
    return base + QDir::separator() + rel;
}

QString gameDatabase(const QString &root)
{
    return join(root, QStringLiteral("\\Mud2\\DB\\DataTable_HeroDB.db"));
}

QString databaseFolder(const QString &root)
{
    return join(root, QStringLiteral("\\Mud2\\DB\\"));
}

QString backupArea(const QString &root)
{
    return join(root, QStringLiteral("\\Mud2\\DB\\Back\\"));
}

QString monItemsFolder(const QString &root)
{
    return join(root, QStringLiteral("\\Mir200\\Envir\\MonItems\\"));
}

QString suiteList(const QString &root)
{
    return join(root, QStringLiteral("\\Mir200\\Envir\\SuiteItemsList.txt"));
}

QString qFunction(const QString &root)
{
    return join(root, QStringLiteral("\\Mir200\\Envir\\Market_Def\\QFunction-0.txt"));
}

QString monUseItemsFolder(const QString &root)
{
    return join(root, QStringLiteral("\\Mir200\\Envir\\MonUseItems\\"));
}

QString safeFileName(const QString &name)
{
    QString result = name;
    result.replace(u'\\', u'-');
    result.replace(u'/', u'-');
    return result;
}

QString dropRateFile(const QString &root, const QString &monster)
{
    return monItemsFolder(root) + safeFileName(monster) + QStringLiteral(".txt");
}

QString reportFolder()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    // Trying a file is the only test of writability that also holds for
    // Windows folder permissions.
    QTemporaryFile probe(exeDir + QStringLiteral("/korvel-probe-XXXXXX"));
    if (!exeDir.isEmpty() && probe.open())
        return withTrailingSeparator(QDir::toNativeSeparators(exeDir));
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        data = QDir::tempPath();
    QDir().mkpath(data);
    return withTrailingSeparator(QDir::toNativeSeparators(data));
}

}  // namespace ServerPaths
