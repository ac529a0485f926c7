#include "changerate.h"

#include "adjustgroup_p.h"
#include "changerate_p.h"
#include "dropfile.h"
#include "errors.h"
#include "filestamp.h"
#include "helpers.h"
#include "runjournal.h"
#include "runpreview.h"
#include "serverpaths.h"
#include "textfile.h"
#include "textrules.h"
#include "treeguard.h"

#include <QDir>
#include <QFileInfo>

using RateRun::GroupFile;

namespace {

QString fileFailure(const QString &label, const QString &path, const QString &why)
{
    return label + QStringLiteral(": 文件读写失败  ") + why + QStringLiteral("  所在路径：") + path;
}

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A line as the error report quotes it: a very long one is cut (and says so),
// so one broken line cannot bury the rest of the report.
QString reportedLine(const QString &line)
{
    if (line.size() <= kReportedLineLimit)
        return line;
    qsizetype cut = kReportedLineLimit;
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + u'\u2026';
}

// Whether two paths name one file (links resolved; letter case as the file
// system treats it).
bool isSameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a);
    return fa.isFile() && fa == QFileInfo(b);
}

// A path as the journal names it: relative to the drop-rate folder, one
// spelling per file ("[\\common.txt]" and "[common.txt]" name the same one).
QString journalName(const QString &folder, const QString &path)
{
    if (path.startsWith(folder)) {
        // A main file is a plain name in the folder: nothing to clean.
        const QStringView name = QStringView(path).sliced(folder.size());
        if (!name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
            !name.contains(u'\\'))
            return name.toString();
    }
    QString rel = QDir::cleanPath(
        QDir::fromNativeSeparators(path.startsWith(folder) ? path.mid(folder.size()) : path));
    while (rel.startsWith(u'/'))
        rel.remove(0, 1);
    return rel;
}

// Reads a file of the group. A missing file (or a folder) stays Missing; one
// that cannot be read or decoded, or that leads out of the server tree, is
// Failed with the reason in why.
void load(GroupFile &f, QString &why, TreeGuard &guard)
{
    // A file that leads out of the server tree is neither read nor written.
    // Opened without following a link, a plain file needs only its folders
    // looked at; a link is followed once the guard has seen where it leads.
    Platform::WholeFile in = Platform::readWholeFile(f.path, true);
    const bool link = in.outcome == Platform::WholeFile::Outcome::IsLink;
    why = link ? guard.refusal(f.path) : guard.refusalOfPlainFile(f.path);
    if (!why.isEmpty()) {
        f.state = GroupFile::State::Failed;
        return;
    }
    if (link)
        in = Platform::readWholeFile(f.path);
    switch (in.outcome) {
    case Platform::WholeFile::Outcome::NotOpened:
        // Asked only now: a monster without a file is the exception.
        if (!isFile(f.path))
            return;
        why = QStringLiteral("无法打开文件：%1（%2）")
                  .arg(QDir::toNativeSeparators(f.path), in.error);
        f.state = GroupFile::State::Failed;
        return;
    case Platform::WholeFile::Outcome::NotAFile:
    case Platform::WholeFile::Outcome::IsLink: return;
    case Platform::WholeFile::Outcome::ReadFailed:
        why = QStringLiteral("无法读取文件：%1（%2）")
                  .arg(QDir::toNativeSeparators(f.path), in.error);
        f.state = GroupFile::State::Failed;
        return;
    case Platform::WholeFile::Outcome::Read: break;
    }
    // Another program (the game server's tools, a text editor) may write the
    // file while the run reads and rewrites it: its change is not written over.
    // The stamp is the open file's own, and its size is what is read: a file
    // that grows or shrinks meanwhile no longer matches the stamp.
    f.before = FileStamp::fromStat(in.stat);
    f.oldBytes = std::move(in.bytes);
    try {
        f.text = TextFile::decodeText(f.oldBytes, f.encoding, f.path);
    } catch (const AppError &e) {
        why = e.text();
        f.state = GroupFile::State::Failed;
        return;
    }
    f.state = GroupFile::State::Loaded;
}

}  // namespace

namespace RateRun {

void Group::open(GroupFile &f, QString &why, bool main)
{
    RunContext *ctx = context();
    RunPreview *preview = dry();
    if (preview) {
        if (const PreviewFile *p = preview->find(f.rel); p && p->refused) {
            why = p->why;
            f.state = GroupFile::State::Failed;
            return;
        } else if (p && p->writes > 0) {
            // The run wrote it before: it goes on from what the run left there.
            f.encoding = p->encoding;
            f.text = TextFile::decodeText(p->newBytes, f.encoding, f.path);
            f.oldBytes = p->newBytes;
            f.state = GroupFile::State::Loaded;
            return;
        }
    }
    load(f, why, m_guard);
    if (!ctx)
        return;
    if (preview) {
        if (f.state == GroupFile::State::Missing)
            return;
        PreviewFile *p = preview->find(f.rel);
        if (!p) {
            p = &preview->add(f.rel);
            p->path = f.path;
            p->label = f.label;
            p->main = main;
            p->oldBytes = f.oldBytes;
            p->newBytes = f.oldBytes;
            p->encoding = f.encoding;
        }
        return;
    }
    if (ctx->shown && !ctx->written.contains(f.rel) && f.state != GroupFile::State::Failed) {
        const QString changed = ctx->changedSincePreview(
            f.rel, f.state == GroupFile::State::Loaded ? std::optional<QByteArray>(f.oldBytes)
                                                       : std::nullopt);
        if (!changed.isEmpty()) {
            why = changed;
            f.state = GroupFile::State::Failed;
        }
    }
}

void Group::fail(GroupFile &f, const QString &why, bool write)
{
    if (RunPreview *preview = dry()) {
        if (PreviewFile *p = preview->find(f.rel); p && !p->refused) {
            p->refused = true;
            p->why = why;
        } else if (!p) {
            PreviewFile &added = preview->add(f.rel);
            added.path = f.path;
            added.label = f.label;
            added.main = &f == &m_main;
            added.oldBytes = f.oldBytes;
            added.refused = true;
            added.why = why;
        }
    }
    f.state = GroupFile::State::Failed;
    m_failures.append(fileFailure(f.label, f.path, why));
    ++m_failed;
    m_writeFailed = m_writeFailed || write;
}

void Group::rewrite(GroupFile &f, const QString &label, const QString &reportPath, bool main)
{
    const bool follows = main && m_start == GroupStart::MainFile && m_adj.includeCalls;
    auto report = [&](int lineNo, QStringView line, const QString &what) {
        m_lines.append(label + QStringLiteral(": 第") + QString::number(lineNo) + what +
                       reportedLine(line.toString()) + QStringLiteral("  所在路径：") + reportPath);
    };
    // The lines as the text files split them (at CR LF, CR or LF), each
    // written back with CR LF, the last one too; the new text is built as the
    // lines are walked, without a list of lines.
    const QString &text = f.text;
    QString out;
    out.reserve(text.size() + text.size() / 8 + 16);
    int lineNo = 0;
    forEachLine(text, [&](QStringView line) {
        ++lineNo;
        bool kept = true;
        if (RateLines::isIgnorable(line)) {
        } else if (line.front() == u'#' && DropFile::isIncludeLine(line)) {
            if (follows)
                follow(lineNo, line);
        } else {
            const qsizetype at = out.size();
            switch (RateLines::append(line, m_adj, out)) {
            case RateLineOutcome::Rewritten:
                kept = false;
                if (QStringView(out).sliced(at) != line)
                    ++f.linesChanged;
                break;
            case RateLineOutcome::Kept: break;
            case RateLineOutcome::Error:
                ++f.linesRefused;
                if (dry())
                    f.refusedLines.append(lineNo);
                report(lineNo, line,
                       main ? QStringLiteral("行 爆率错误  ")
                            : QStringLiteral("行 Call爆率错误  "));
                break;
            }
        }
        if (kept)
            out.append(line);
        out.append(u"\r\n");
    });
    f.text = std::move(out);
}

void Group::follow(int lineNo, QStringView line)
{
    auto report = [&](const QString &what) {
        m_lines.append(m_main.label + QStringLiteral(": 第") + QString::number(lineNo) + what +
                       reportedLine(line.toString()) + QStringLiteral("  所在路径：") +
                       m_main.path);
    };
    const QString inc = DropFile::includePath(line.toString());
    const QString resolved = DropFile::resolveInclude(m_root, inc);
    if (!inc.isEmpty() && isSameFile(resolved, m_main.path)) {
        // Followed, it would be adjusted twice: once here and once more by
        // the rewrite of this very file.
        report(QStringLiteral("行 Call引用自身，未调整  "));
        return;
    }
    if (!DropFile::isInsideDropFolder(m_root, resolved)) {
        if (!inc.isEmpty())
            report(QStringLiteral("行 Call路径超出爆率目录  "));
        return;
    }
    const QString label = DropFile::includeCaption(inc);
    GroupFile *f = includeFile(resolved, label);
    if (!f)
        return;
    if (auto it = m_skip.find(f->rel); it != m_skip.end() && *it > 0) {
        // The file already holds this line's adjustment: written before the
        // run was interrupted.
        --*it;
        return;
    }
    if (f->state == GroupFile::State::Missing) {
        QString why;
        open(*f, why, false);
        if (f->state == GroupFile::State::Failed)
            fail(*f, why, false);
    }
    if (f->state != GroupFile::State::Loaded)
        return;
    rewrite(*f, label, resolved, false);
    ++f->applications;
}

GroupFile *Group::includeFile(const QString &resolved, const QString &label)
{
    if (m_folder.isEmpty())
        m_folder = ServerPaths::monItemsFolder(m_root);
    const QString rel = journalName(m_folder, resolved);
    for (GroupFile &f : m_includes) {
        if (f.rel == rel || isSameFile(f.path, resolved))
            return &f;
    }
    GroupFile f;
    f.path = resolved;
    f.label = label;
    f.rel = rel;
    m_includes.push_back(std::move(f));
    return &m_includes.back();
}

void Group::run(const QString &label, const QString &path)
{
    prepare(label, path);
    finish();
}

void Group::prepare(const QString &label, const QString &path)
{
    m_main.label = label;
    m_main.path = path;
    if (path.isEmpty()) {
        m_early = true;
        return;
    }
    if (m_slot) {
        if (m_slot->folder.isEmpty() && m_start == GroupStart::MainFile)
            m_slot->folder = ServerPaths::monItemsFolder(m_root);
        m_main.rel = journalName(m_slot->folder, path);
    }
    QString why;
    open(m_main, why, true);
    if (m_main.state == GroupFile::State::Failed)
        fail(m_main, why, false);
    if (m_main.state != GroupFile::State::Loaded) {
        m_early = true;
        return;
    }
    rewrite(m_main, label, path, m_start == GroupStart::MainFile);
    if (m_failed != 0)
        return;
    // Encoded here, where threads share the work; a failure is reported in
    // finish(), in the order the files are checked.
    encode(m_main);
    for (GroupFile &f : m_includes) {
        if (f.state == GroupFile::State::Loaded)
            encode(f);
    }
}

}  // namespace RateRun

using RateRun::Group;

void CheckAdjustmentRun(const QString &root, const RateAdjustment &adj)
{
    if (!(adj.operand > 0) || !std::isfinite(adj.operand))
        throw AppError(QStringLiteral("调整爆率为0，无法进行调整"));
    const QString folder = ServerPaths::monItemsFolder(root);
    if (!QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("爆率目录不存在：") + folder);
}

void ChangeRate(const QString &root, const QString &label, const QString &path,
                const RateAdjustment &adj, AdjustResult &result, JournalSlot *slot,
                TreeGuard *guard)
{
    if (slot && slot->folder.isEmpty())
        slot->folder = ServerPaths::monItemsFolder(root);
    if (guard) {
        Group(RateRun::GroupStart::MainFile, root, *guard, adj, result, slot).run(label, path);
    } else {
        TreeGuard own(root);
        Group(RateRun::GroupStart::MainFile, root, own, adj, result, slot).run(label, path);
    }
}

void ChangeCallRate(const QString &root, const QString &label, const QString &path,
                    const RateAdjustment &adj, AdjustResult &result)
{
    TreeGuard guard(root);
    Group(RateRun::GroupStart::IncludedFile, root, guard, adj, result, nullptr).run(label, path);
}

AdjustResult AdjustDropFiles(const QString &root, const QStringList &monsterNames,
                             const RateAdjustment &adj, const AdjustProgress &progress)
{
    CheckAdjustmentRun(root, adj);
    AdjustResult result;
    TreeGuard guard(root);
    const int total = int(monsterNames.size());
    for (int i = 0; i < total; ++i) {
        const QString &name = monsterNames.at(i);
        if (DropFile::hasControlCharacter(name)) {
            // The system would open a file under part of the name.
            result.errors.append(DropFile::visibleName(DropFile::mainFileName(name)) +
                                 QStringLiteral(": 怪物名字含有控制字符，未调整"));
        } else {
            ChangeRate(root, DropFile::mainFileName(name), DropFile::mainFilePath(root, name), adj,
                       result, nullptr, &guard);
        }
        if (progress)
            progress(i + 1, total);
    }
    return result;
}

AdjustResult AdjustAllFiles(const QString &root, const RateAdjustment &adj,
                            const AdjustProgress &progress)
{
    CheckAdjustmentRun(root, adj);
    const QString folder = ServerPaths::monItemsFolder(root);
    QStringList names;
    ListFileNames(names, folder, QStringLiteral("*.txt"), 1);
    AdjustResult result;
    TreeGuard guard(root);
    const int total = int(names.size());
    for (int i = 0; i < total; ++i) {
        ChangeRate(root, names.at(i), folder + names.at(i), adj, result, nullptr, &guard);
        if (progress)
            progress(i + 1, total);
    }
    return result;
}
