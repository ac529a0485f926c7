#include "maintenance.h"

#include "dropfile.h"
#include "errors.h"
#include "filestamp.h"
#include "helpers.h"
#include "runjournal.h"
#include "runpreview.h"
#include "serverpaths.h"
#include "treeguard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

namespace {

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

// The lines of a file for finding its includes. A file that does not decode
// without loss is still scanned (with replacement characters) rather than
// treated as including nothing: a file it names must not be deleted.
QStringList scanLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    try {
        return TextFile::fromBytes(bytes).lines;
    } catch (const AppError &) {
    }
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        text = dec.decode(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        text = dec.decode(bytes.mid(2));
    } else {
        QStringDecoder dec(TextFile::codePageName().constData());
        text = dec.isValid() ? QString(dec.decode(bytes)) : QString::fromLatin1(bytes);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n');
}

// Upper-cased names of the files directly in the drop-rate folder that the
// given main files include.
QSet<QString> includedTopLevelNames(const QString &root, const QStringList &mainFiles)
{
    QSet<QString> names;
    const QString folder = QDir::cleanPath(ServerPaths::monItemsFolder(root));
    for (const QString &path : mainFiles) {
        if (!isFile(path))
            continue;
        for (const QString &line : scanLines(path)) {
            if (!DropFile::isIncludeLine(line))
                continue;
            const QString inc = DropFile::includePath(line);
            if (inc.isEmpty())
                continue;
            const QFileInfo resolved(QDir::cleanPath(DropFile::resolveInclude(root, inc)));
            // Compared without regard to case: keeping one file too many is harmless.
            if (QString::compare(resolved.path(), folder, Qt::CaseInsensitive) == 0)
                names.insert(DropFile::asciiUpper(resolved.fileName()));
        }
    }
    return names;
}

QString failureText(const QString &what)
{
    return what.isEmpty() ? QString() : QStringLiteral("  ") + what;
}

}  // namespace

CreateEmptyResult CreateEmptyDropFiles(const QString &root, const QStringList &monsterNames)
{
    CreateEmptyResult result;
    TreeGuard guard(root);
    for (const QString &name : monsterNames) {
        if (name.trimmed().isEmpty() || DropFile::IsDropFileExcluded(name))
            continue;
        if (QFileInfo::exists(DropFile::mainFilePath(root, name)))
            continue;
        const QString failed = QStringLiteral("怪物名字：") + DropFile::visibleName(name) +
                               QStringLiteral("  创建失败！");
        try {
            if (CreateEmptyDropFile(root, name, &guard))
                ++result.created;
            else
                result.report.append(failed + QStringLiteral("名字为空或该包含无法创建字符"));
        } catch (const AppError &e) {
            result.report.append(failed + e.text());
        }
    }
    return result;
}

bool CreateEmptyDropFile(const QString &root, const QString &monster, TreeGuard *guard)
{
    // A control character would cut the name (a stray file under part of it).
    if (DropFile::hasControlCharacter(monster))
        return false;
    const QString path = DropFile::mainFilePath(root, monster);
    // The save file writes through a link, also one whose target does not
    // exist yet (which counts as no file above).
    if (guard)
        guard->require(path);
    else
        TreeGuard::require(root, path);
    // A zero-byte file, written like every other file through QSaveFile.
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.commit();
}

DeleteOrphansResult DeleteOrphanDropFiles(const QString &root, const QStringList &monsterNames)
{
    DeleteOrphansResult result;
    const QString folder = ServerPaths::monItemsFolder(root);
    // Through a folder that is a link the files of another place would go; a
    // file that is itself a link goes alone (what it leads to stays).
    TreeGuard::require(root, folder);
    QStringList files;
    if (QFileInfo(folder).isDir())
        ListFileNames(files, folder, QStringLiteral("*.txt"), 1);
    if (files.isEmpty())
        return result;

    QSet<QString> expected;
    QStringList mainFiles;
    expected.reserve(monsterNames.size());
    for (const QString &name : monsterNames) {
        expected.insert(DropFile::asciiUpper(DropFile::mainFileName(name)));
        mainFiles.append(DropFile::mainFilePath(root, name));
    }
    const QSet<QString> included = includedTopLevelNames(root, mainFiles);

    for (const QString &file : files) {
        const QString upper = DropFile::asciiUpper(file);
        if (expected.contains(upper))
            continue;
        if (included.contains(upper)) {
            result.keptIncluded.append(file);
            continue;
        }
        const QString path = folder + file;
        if (isFile(path) && QFile::remove(path))
            ++result.deleted;
    }
    return result;
}

QStringList MemoLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QChar::ParagraphSeparator, u'\n');
    QStringList lines = t.split(u'\n');
    if (t.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

TextFile::Encoding SniffEncoding(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return TextFile::Encoding::CodePage;
    const QByteArray head = f.read(3);
    if (head.startsWith("\xEF\xBB\xBF"))
        return TextFile::Encoding::Utf8Bom;
    if (head.startsWith("\xFF\xFE"))
        return TextFile::Encoding::Utf16LE;
    if (head.startsWith("\xFE\xFF"))
        return TextFile::Encoding::Utf16BE;
    return TextFile::Encoding::CodePage;
}

namespace {

// The whole file, as the run keeps it before replacing it. Throws AppError.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开文件：%1（%2）")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

TextFile::Encoding encodingOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TextFile::Encoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE"))
        return TextFile::Encoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return TextFile::Encoding::Utf16BE;
    return TextFile::Encoding::CodePage;
}

}  // namespace

bool BatchAddDropLine(const QString &root, const QStringList &content, const QString &line,
                      BatchAddMode mode, BatchAddResult &result, RunJournal *journal, int unit,
                      TreeGuard *guard, RunContext *context)
{
    if (line.trimmed().isEmpty())
        return false;
    const QString path = DropFile::mainFilePath(root, line);
    const QString rel = DropFile::mainFileName(line);
    RunPreview *dry = context ? context->dry : nullptr;
    // A preview goes on from what the run left in a file named twice.
    const PreviewFile *seen = dry ? dry->find(rel) : nullptr;
    const bool written = seen && seen->writes > 0;
    const bool exists = written || isFile(path);
    if (mode == BatchAddMode::CreateOnly && (exists || QFileInfo::exists(path)))
        return false;
    auto reportLine = [&](const QString &failure) {
        switch (mode) {
        case BatchAddMode::Append:
            return QStringLiteral("追加数据：") + DropFile::visibleName(line) +
                   QStringLiteral("   失败！！") + DropFile::visibleName(path) +
                   failureText(failure);
        case BatchAddMode::Overwrite:
            return QStringLiteral("覆盖数据：") + DropFile::visibleName(line) +
                   QStringLiteral("   失败！！") + failureText(failure);
        case BatchAddMode::CreateOnly: break;
        }
        return QStringLiteral("新增数据：") + DropFile::visibleName(line) +
               QStringLiteral("   失败！！") + failureText(failure);
    };
    auto previewed = [&]() -> PreviewFile & {
        PreviewFile *p = dry->find(rel);
        if (!p) {
            p = &dry->add(rel);
            p->path = path;
            p->label = DropFile::visibleName(rel);
            p->main = true;
        }
        return *p;
    };
    QByteArray bytes;
    std::optional<QByteArray> old;  // what the file held (kept before it is replaced)
    try {
        if (DropFile::hasControlCharacter(line))
            throw AppError(QStringLiteral("名字含有控制字符，不能作为文件名"));
        if (guard)
            guard->require(path);
        else
            TreeGuard::require(root, path);
        FileStamp before;
        if (written) {
            old = seen->newBytes;
        } else if (exists) {
            before = FileStamp::quick(path);
            old = readWhole(path);
        }
        if (context && context->shown && !context->written.contains(rel)) {
            const QString changed = context->changedSincePreview(rel, old);
            if (!changed.isEmpty())
                throw AppError(changed);
        }
        TextFile file;
        if (mode == BatchAddMode::Append && old) {
            file = TextFile::fromBytes(*old, path);
            file.lines += content;
        } else {
            file.encoding = (mode == BatchAddMode::Overwrite && old) ? encodingOf(*old)
                                                                     : TextFile::Encoding::CodePage;
            file.lines = content;
        }
        file.finalLineBreak = !file.lines.isEmpty();
        // An append must not write over what another program wrote since the read.
        if (before.exists && !before.sameAs(FileStamp::quick(path)))
            throw AppError(QStringLiteral("文件在添加期间被其他程序修改，未写入"));
        bytes = file.toBytes();
    } catch (const AppError &e) {
        result.report.append(reportLine(e.text()));
        if (dry && !written) {
            PreviewFile &p = previewed();
            p.existed = exists;
            p.oldBytes = old.value_or(QByteArray());
            p.refused = true;
            p.why = e.text();
        }
        return false;
    }
    if (dry) {
        PreviewFile &p = previewed();
        if (p.writes == 0) {
            p.existed = old.has_value();
            p.oldBytes = old.value_or(QByteArray());
        }
        p.newBytes = bytes;
        p.encoding = encodingOf(bytes);
        ++p.writes;
        ++result.successes;
        return true;
    }
    // The journal's own failure ends the run: it is not this file's; so does
    // a file whose old bytes cannot be kept.
    if (journal) {
        journal->keep(rel, old);
        journal->beginWrite(unit, rel, bytes, true);
    }
    QStringList failure;
    try {
        TextFile::writeBytes(path, bytes);
        ++result.successes;
        if (context)
            context->written.insert(rel);
    } catch (const AppError &e) {
        failure.append(reportLine(e.text()));
        result.report += failure;
    }
    if (journal)
        journal->endWrite(failure.isEmpty(), failure);
    return true;
}

BatchAddResult BatchAddDropLines(const QString &root, const QStringList &content,
                                 const QStringList &nameLines, BatchAddMode mode)
{
    BatchAddResult result;
    result.total = int(nameLines.size());
    TreeGuard guard(root);
    for (const QString &line : nameLines)
        BatchAddDropLine(root, content, line, mode, result, nullptr, -1, &guard);
    result.failures = ClampInt(result.total - result.successes, 0, 999999999);
    return result;
}

QString WriteDropReport(const QString &folder, const QString &fileName, const QStringList &lines)
{
    const QString path = folder + fileName;
    TextFile report;
    report.lines = lines;
    report.finalLineBreak = !lines.isEmpty();
    try {
        TextFile::encodeCodePage(lines.join(u'\n'));
    } catch (const AppError &) {
        report.encoding = TextFile::Encoding::Utf8Bom;
    }
    report.write(path);
    return path;
}

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

}  // namespace

bool IsOwnTemporaryName(QStringView name)
{
    constexpr qsizetype kRandom = 6;
    const qsizetype dot = name.size() - kRandom - 1;
    if (dot < 5 || name.at(dot) != u'.' || !name.first(dot).endsWith(u".txt", Qt::CaseInsensitive))
        return false;
    const QStringView letters = name.sliced(dot + 1);
    int upper = 0;
    for (QChar c : letters) {
        if (!isAsciiLetter(c))
            return false;
        upper += isUpper(c) ? 1 : 0;
    }
    // The random letters are of both cases all but about one time in twenty;
    // those few are left rather than an operator's "backup", "BACKUP" or "Backup".
    const bool capitalised = upper == 1 && isUpper(letters.front());
    return upper != 0 && upper != kRandom && !capitalised;
}

int RemoveStaleTemporaries(const QString &root, const QDateTime &olderThan)
{
    const QString folder = ServerPaths::monItemsFolder(root);
    if (!QFileInfo(folder).isDir())
        return 0;
    int removed = 0;
    QDirIterator it(folder, {QStringLiteral("*.txt.??????")},
                    QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A temporary file being written now (by another window on the same
        // tree) is younger than the run that looks.
        if (!IsOwnTemporaryName(info.fileName()) || info.isSymLink() ||
            !(info.lastModified() < olderThan))
            continue;
        if (QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}
