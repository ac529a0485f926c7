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

namespace {

// One line of a batch add: the drop-rate file it names, what the file held
// and what it will hold. In a preview (`m_dry`) a file named twice goes on
// from what the run left in it the first time.
class BatchAddLine {
public:
    BatchAddLine(const QString &root, const QString &line, BatchAddMode mode, RunContext *context)
        : m_root(root), m_line(line), m_mode(mode), m_context(context),
          m_path(DropFile::mainFilePath(root, line)), m_rel(DropFile::mainFileName(line)),
          m_dry(context ? context->dry : nullptr), m_seen(m_dry ? m_dry->find(m_rel) : nullptr),
          m_written(m_seen && m_seen->writes > 0), m_exists(m_written || isFile(m_path))
    {
    }

    bool skipped() const
    {
        return m_mode == BatchAddMode::CreateOnly && (m_exists || QFileInfo::exists(m_path));
    }

    // The new bytes of the file; throws AppError when the file is refused.
    QByteArray compose(const QStringList &content, TreeGuard *guard)
    {
        if (DropFile::hasControlCharacter(m_line))
            throw AppError(QStringLiteral("名字含有控制字符，不能作为文件名"));
        if (guard)
            guard->require(m_path);
        else
            TreeGuard::require(m_root, m_path);
        FileStamp before;
        if (m_written) {
            m_old = m_seen->newBytes;
        } else if (m_exists) {
            before = FileStamp::quick(m_path);
            m_old = readWhole(m_path);
        }
        if (m_context && m_context->shown && !m_context->written.contains(m_rel)) {
            const QString changed = m_context->changedSincePreview(m_rel, m_old);
            if (!changed.isEmpty())
                throw AppError(changed);
        }
        TextFile file;
        if (m_mode == BatchAddMode::Append && m_old) {
            file = TextFile::fromBytes(*m_old, m_path);
            file.lines += content;
        } else {
            file.encoding = (m_mode == BatchAddMode::Overwrite && m_old)
                                ? encodingOf(*m_old)
                                : TextFile::Encoding::CodePage;
            file.lines = content;
        }
        file.finalLineBreak = !file.lines.isEmpty();
        // An append must not write over what another program wrote since the read.
        if (before.exists && !before.sameAs(FileStamp::quick(m_path)))
            throw AppError(QStringLiteral("文件在添加期间被其他程序修改，未写入"));
        return file.toBytes();
    }

    QString reportLine(const QString &failure) const
    {
        switch (m_mode) {
        case BatchAddMode::Append:
            return QStringLiteral("追加数据：") + DropFile::visibleName(m_line) +
                   QStringLiteral("   失败！！") + DropFile::visibleName(m_path) +
                   failureText(failure);
        case BatchAddMode::Overwrite:
            return QStringLiteral("覆盖数据：") + DropFile::visibleName(m_line) +
                   QStringLiteral("   失败！！") + failureText(failure);
        case BatchAddMode::CreateOnly: break;
        }
        return QStringLiteral("新增数据：") + DropFile::visibleName(m_line) +
               QStringLiteral("   失败！！") + failureText(failure);
    }

    bool previewing() const { return m_dry; }

    void previewRefused(const QString &why)
    {
        if (m_written)
            return;
        PreviewFile &p = previewed();
        p.existed = m_exists;
        p.oldBytes = m_old.value_or(QByteArray());
        p.refused = true;
        p.why = why;
    }

    void previewWrite(const QByteArray &bytes)
    {
        PreviewFile &p = previewed();
        if (p.writes == 0) {
            p.existed = m_old.has_value();
            p.oldBytes = m_old.value_or(QByteArray());
        }
        p.newBytes = bytes;
        p.encoding = encodingOf(bytes);
        ++p.writes;
    }

    // The journal's own failure ends the run: it is not this file's; so does
    // a file whose old bytes cannot be kept.
    void write(const QByteArray &bytes, BatchAddResult &result, RunJournal *journal, int unit)
    {
        if (journal) {
            journal->keep(m_rel, m_old);
            journal->beginWrite(unit, m_rel, bytes, true);
        }
        QStringList failure;
        try {
            TextFile::writeBytes(m_path, bytes);
            ++result.successes;
            if (m_context)
                m_context->written.insert(m_rel);
        } catch (const AppError &e) {
            failure.append(reportLine(e.text()));
            result.report += failure;
        }
        if (journal)
            journal->endWrite(failure.isEmpty(), failure);
    }

private:
    PreviewFile &previewed()
    {
        PreviewFile *p = m_dry->find(m_rel);
        if (!p) {
            p = &m_dry->add(m_rel);
            p->path = m_path;
            p->label = DropFile::visibleName(m_rel);
            p->main = true;
        }
        return *p;
    }

    const QString &m_root;
    const QString &m_line;
    const BatchAddMode m_mode;
    RunContext *m_context;
    const QString m_path;
    const QString m_rel;
    RunPreview *m_dry;
    const PreviewFile *m_seen;
    const bool m_written;
    const bool m_exists;
    std::optional<QByteArray> m_old;  // what the file held (kept before it is replaced)
};

}  // namespace

bool BatchAddDropLine(const QString &root, const QStringList &content, const QString &line,
                      BatchAddMode mode, BatchAddResult &result, RunJournal *journal, int unit,
                      TreeGuard *guard, RunContext *context)
{
    if (line.trimmed().isEmpty())
        return false;
    BatchAddLine add(root, line, mode, context);
    if (add.skipped())
        return false;
    QByteArray bytes;
    try {
        bytes = add.compose(content, guard);
    } catch (const AppError &e) {
        result.report.append(add.reportLine(e.text()));
        if (add.previewing())
            add.previewRefused(e.text());
        return false;
    }
    if (add.previewing()) {
        add.previewWrite(bytes);
        ++result.successes;
        return true;
    }
    add.write(bytes, result, journal, unit);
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
