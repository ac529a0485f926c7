#include "versions.h"

#include "errors.h"
#include "textfile.h"
#include "textrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace QuickOpen {

namespace {

    QString withSeparator(const QString &path)
    {
        if (!path.isEmpty() && isPathSeparator(path.back()))
            return path;
        return path + QDir::separator();
    }

    // The encoding is told by the byte-order mark as for every text file, but
    // unlike the suit list (which is saved back, and so refuses bytes its
    // encoding cannot read and guesses UTF-16 without a mark by its zero
    // bytes) Config.ini is only read: it is decoded leniently, never refused
    // for one odd byte, and without a mark it is the code page's.
    QString decodeIni(const QByteArray &bytes)
    {
        TextFile::Encoding encoding;
        const QByteArray body = bytes.mid(TextFile::byteOrderMark(bytes, encoding));
        switch (encoding) {
        case TextFile::Encoding::Utf16LE:
            return QStringDecoder(QStringConverter::Utf16LE).decode(body);
        case TextFile::Encoding::Utf16BE:
            return QStringDecoder(QStringConverter::Utf16BE).decode(body);
        case TextFile::Encoding::Utf8Bom:
            return QStringDecoder(QStringConverter::Utf8).decode(body);
        case TextFile::Encoding::CodePage: break;
        }
        QStringDecoder codePage(TextFile::codePageName().constData());
        if (codePage.isValid())
            return codePage.decode(bytes);
        return QString::fromLocal8Bit(bytes);
    }

    QString unquoted(const QString &value)
    {
        if (value.size() >= 2) {
            const QChar first = value.front();
            if ((first == u'"' || first == u'\'') && value.back() == first)
                return value.mid(1, value.size() - 2);
        }
        return value;
    }

    // A pipe or device named Config.ini would block the read or never end.
    // (QFileInfo::isFile() is false for them, also behind a link.)
    bool isPlainFile(const QString &file)
    {
        return QFileInfo(file).isFile();
    }

}  // namespace

QString ReadIniString(const QString &file, const QString &section, const QString &key)
{
    if (!isPlainFile(file) || QFileInfo(file).size() > kIniSizeLimit)
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The size may have grown since it was looked at: one byte more than the
    // limit tells a file that is still too large, without reading the rest.
    const QByteArray bytes = f.read(kIniSizeLimit + 1);
    if (bytes.size() > kIniSizeLimit)
        return {};
    const QString text = decodeIni(bytes);
    // Config.ini keeps rules of its own where the suit list's INI reader
    // differs: a line is trimmed of every kind of space (U+3000 too), a header
    // needs no closing bracket, only the first section of the name counts and
    // a value loses its quotes. The line breaks are the shared ones.
    bool inSection = false;
    bool sectionSeen = false;
    bool done = false;
    QString value;
    forEachLine(text, [&](QStringView raw) {
        if (done)
            return;
        const QStringView line = raw.trimmed();
        if (line.startsWith(u'[')) {
            if (sectionSeen) {
                done = true;  // only the first section of that name counts
                return;
            }
            qsizetype close = line.indexOf(u']');
            if (close < 0)
                close = line.size();
            inSection =
                line.sliced(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            sectionSeen = inSection;
            return;
        }
        if (!inSection || line.startsWith(u';'))
            return;
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.first(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            value = unquoted(line.sliced(eq + 1).trimmed().toString());
            done = true;
        }
    });
    return value;
}

QString FindConfigIni(const QString &folder)
{
    const QString base = withSeparator(folder);
    const QString exact = base + QStringLiteral("Config.ini");
    if (isPlainFile(exact))
        return exact;
    // Name filters compare without regard to case unless told otherwise.
    const QStringList names = QDir(base).entryList(
        {QStringLiteral("Config.ini")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names)
        if (isPlainFile(base + name))
            return base + name;
    return {};
}

QString ReadGameName(const QString &versionDir)
{
    const QString file = FindConfigIni(versionDir);
    if (file.isEmpty())
        return {};
    return ReadIniString(file, QStringLiteral("GameConf"), QStringLiteral("GameName"));
}

void GetDirs(const QString &root, QStringList &list, QStringList *tooLarge)
{
    const QFileInfo info(root);
    if (root.isEmpty() || !info.isDir() || !info.isReadable())
        throw AppError(QDir::toNativeSeparators(root) +
                       QStringLiteral("\r\n磁盘目录无法读取，搜索失败！"));
    const QString base = withSeparator(root);
    const QDir dir(root);
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        const QString folder = base + name + QDir::separator();
        const QString config = FindConfigIni(folder);
        if (config.isEmpty())
            continue;
        if (QFileInfo(config).size() > kIniSizeLimit) {
            if (tooLarge)
                tooLarge->append(config);
            continue;
        }
        if (!trimControl(
                 ReadIniString(config, QStringLiteral("GameConf"), QStringLiteral("GameName")))
                 .isEmpty())
            list.append(folder);
    }
}

QString searchRoot(const QString &entry)
{
    if (entry.size() == 1 && entry.front().isLetter() && entry.front().unicode() < 0x80)
        return entry + QStringLiteral(":") + QDir::separator();
    if (entry.isEmpty())
        return QStringLiteral(":") + QDir::separator();
    return withSeparator(entry);
}

int initialDriveIndex(int count)
{
    return count >= 1 && count <= 24 ? 1 : 0;
}

}  // namespace QuickOpen
