#include "suitbackups.h"

#include "errors.h"
#include "suitfile.h"
#include "suitini.h"
#include "textfile.h"
#include "treeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("套装备份_");

// The stamp at the start of what follows the prefix; invalid when there is none.
QDateTime stampTime(const QString &name)
{
    static const QRegularExpression stamp(
        QStringLiteral("^(\\d{4}年\\d{2}月\\d{2}日\\d{2}时\\d{2}分\\d{2}秒)"));
    const QRegularExpressionMatch m = stamp.match(QStringView(name).sliced(kPrefix.size()));
    if (!m.hasMatch())
        return {};
    return QDateTime::fromString(m.captured(1), QStringLiteral("yyyy年MM月dd日HH时mm分ss秒"));
}

// The suits a load shows: the numbered sections below Count with slots.
int countSuits(const SuitIni &ini)
{
    const QString head = QStringLiteral("SuiteItems");
    const int count = ini.readInteger(head, QStringLiteral("Count"), 0);
    int suits = 0;
    for (int i = 0; i < count; ++i) {
        const SuitIni::Section *s = ini.section(QString::number(i));
        if (!s)
            continue;
        if (!s->value(QStringLiteral("UseItems")).isEmpty())
            ++suits;
    }
    return suits;
}

}  // namespace

SuitBackup InspectSuitBackup(const QString &path)
{
    SuitBackup b;
    const QFileInfo info(path);
    b.path = QDir::toNativeSeparators(path);
    b.name = info.fileName();
    b.time = stampTime(b.name);
    if (!b.time.isValid())
        b.time = info.lastModified();
    if (!info.isFile()) {
        b.problem = QStringLiteral("无法读取：不是文件");
        return b;
    }
    b.size = info.size();
    SuitIni ini;
    try {
        ini = SuitIni::readFile(path);
    } catch (const AppError &e) {
        b.problem = QStringLiteral("无法读取：") + e.text();
        return b;
    }
    if (!CheckSuitList(ini, path).suitList) {
        b.problem = QStringLiteral("不是套装文件：没有[SuiteItems]节，也没有编号的套装节");
        return b;
    }
    b.suits = countSuits(ini);
    return b;
}

QList<SuitBackup> ListSuitBackups(const QString &folder)
{
    QList<SuitBackup> all;
    const QDir dir(folder);
    if (!dir.exists())
        return all;
    // Folders too: a folder under a backup's name is listed as unreadable
    // rather than left out unseen.
    for (const QString &name :
         dir.entryList({kPrefix + u'*'}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                             QDir::Hidden | QDir::System))
        all.append(InspectSuitBackup(dir.filePath(name)));
    std::sort(all.begin(), all.end(), [](const SuitBackup &a, const SuitBackup &b) {
        if (a.time != b.time)
            return a.time > b.time;
        // Within one second: "_2" was made after the plain name, "_3" after "_2".
        if (a.name.size() != b.name.size())
            return a.name.size() > b.name.size();
        return a.name > b.name;
    });
    return all;
}

QString RestoreSuitBackup(const QString &backupPath, const QString &serverRoot,
                          const QString &suitFile)
{
    const QString what = QStringLiteral("套装文件未恢复");
    // Looked at again: the list may be older than the file.
    const SuitBackup backup = InspectSuitBackup(backupPath);
    if (!backup.usable())
        throw AppError(
            QStringLiteral("备份 %1 不能恢复（%2），%3").arg(backup.name, backup.problem, what));
    QFile source(backupPath);
    if (!source.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取备份：%1（%2），%3")
                           .arg(backup.path, source.errorString(), what));
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("无法读取备份：%1（%2），%3")
                           .arg(backup.path, source.errorString(), what));
    source.close();

    // Nothing is written (the backup of the current file neither) when the
    // suit file leads out of the tree.
    TreeGuard::require(serverRoot, suitFile);
    QString madeBackup;
    if (QFileInfo(suitFile).isFile())
        madeBackup = BackupSuitFile(serverRoot, suitFile, what);
    TextFile::writeBytes(suitFile, bytes);
    return madeBackup;
}
