/*
 * Reads the journals of kept runs, lists and prunes them per root, describes a run in the window's
 * words, and undoes one. recordsOf finds a root's journal names in the kept folder, newest first.
 * ReadKeptRun checks the magic line and header, then readRecordLines gathers the run's archives
 * and the files it wrote. PlanUndo loads every archive and sorts each written file into already
 * back, changed since, or to restore. UndoKeptRun takes that plan, checks each file again, and
 * writes it back under a Restore journal of its own, so PlanUndo must run first.
 */
#include "runundo.h"

#include "dropfile.h"
#include "errors.h"
#include "platformfile.h"
#include "runjournal_p.h"
#include "textfile.h"
#include "treeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

using namespace JournalText;

namespace {

// "<kind>_<root tag>_<yyyyMMdd-HHmmss-zzz>[-n].journal": the time and the
// number that tells two runs of one millisecond apart.
struct RecordName {
    // Ten lowercase hex digits; compared with rootTag(root), because the glob in recordsOf only
    // narrows the names.
    QByteArray tag;
    QDateTime time;
    // 1 when the name has no suffix. So "…-123.journal" and "…-123-2.journal" from one millisecond
    // sort with the -2 run as the newer.
    int n = 1;
};

std::optional<RecordName> recordName(const QString &fileName)
{
    static const QRegularExpression re(
        QStringLiteral("^[^_]+_([0-9a-f]{10})_(\\d{8}-\\d{6}-\\d{3})(?:-(\\d+))?\\.journal$"));
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    RecordName r;
    r.tag = m.captured(1).toLatin1();
    // A date that fits the pattern but not the calendar (month 13) gives an invalid time, and the
    // name is rejected below.
    r.time = QDateTime::fromString(m.captured(2), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    r.n = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    return r.time.isValid() ? std::optional<RecordName>(r) : std::nullopt;
}

// Newest time first; within one millisecond, the higher n first. Example: two runs at the same
// time with n 1 and 2 sort as 2, then 1.
bool newerFirst(const std::pair<QString, RecordName> &a, const std::pair<QString, RecordName> &b)
{
    if (a.second.time != b.second.time)
        return a.second.time > b.second.time;
    return a.second.n > b.second.n;
}

// The kept runs of a root in a folder, newest first.
QList<std::pair<QString, RecordName>> recordsOf(const QString &keptFolder, const QString &root)
{
    const QByteArray tag = rootTag(root);
    QList<std::pair<QString, RecordName>> out;
    const QStringList names = QDir(keptFolder)
                                  .entryList({QStringLiteral("*_") + QString::fromLatin1(tag) +
                                              QStringLiteral("_*.journal")},
                                             QDir::Files);
    for (const QString &name : names) {
        if (const auto r = recordName(name); r && r->tag == tag)
            out.append({name, *r});
    }
    // PruneKeptRuns relies on this order: it keeps the first limit entries and removes the rest.
    std::sort(out.begin(), out.end(), newerFirst);
    return out;
}

// What a file holds now: its bytes, nothing when there is no file, or an
// error (a folder in its place, a file that cannot be read).
struct Content {
    bool error = false;
    std::optional<QByteArray> bytes;
};

// No file reads as absent bytes without an error. A file that exists but cannot be opened, or is a
// folder, a link or unreadable, is an error.
Content contentOf(const QString &path)
{
    Platform::WholeFile in = Platform::readWholeFile(path);
    switch (in.outcome) {
    case Platform::WholeFile::Outcome::Read: return {false, std::move(in.bytes)};
    case Platform::WholeFile::Outcome::NotOpened:
        if (!QFileInfo::exists(path))
            return {false, std::nullopt};
        return {true, std::nullopt};
    case Platform::WholeFile::Outcome::NotAFile:
    case Platform::WholeFile::Outcome::ReadFailed:
    case Platform::WholeFile::Outcome::IsLink: break;
    }
    return {true, std::nullopt};
}

// An error never matches. kAbsentHash matches only a missing file; otherwise the Words hash of the
// bytes must equal the journal's.
bool holds(const Content &c, const QByteArray &hash)
{
    if (c.error)
        return false;
    if (hash == kAbsentHash)
        return !c.bytes.has_value();
    return c.bytes && hashOf(*c.bytes, HashKind::Words) == hash;
}

// What a kept run wrote, gathered line by line: each file once, in the order
// of its first write, with the hash of its last (an index by name keeps the
// gathering linear in a run of many files).
class WrittenFiles {
public:
    explicit WrittenFiles(QList<KeptRun::Written> &written) : m_written(written) { }
    // The first write of rel appends it and records its position; a later one only replaces the
    // hash. Example: writes a, b, a give [a with the second hash, b].
    void wrote(const QString &rel, const QByteArray &hash)
    {
        auto it = m_index.find(rel);
        if (it == m_index.end()) {
            m_index.insert(rel, int(m_written.size()));
            m_written.append({rel, hash});
        } else {
            m_written[*it].hash = hash;
        }
    }

private:
    QList<KeptRun::Written> &m_written;
    QHash<QString, int> m_index;  // rel -> position in m_written
};

// The lines after the header: the archives and the files written. Empty, or
// why the journal cannot be read.
QString readRecordLines(const QList<QByteArray> &lines, qsizetype i, const QString &keptFolder,
                        KeptRun &kept)
{
    WrittenFiles written(kept.written);
    struct Open {
        QString rel;
        QByteArray hash;
    };
    std::optional<Open> open;
    for (; i < lines.size(); ++i) {
        // split always yields at least one field, so f[0] is there even on an empty line.
        const QList<QByteArray> f = lines[i].split('\t');
        if (f[0] == "archive" && f.size() == 2) {
            QString name;
            // The name must have no separator, so the archive path stays inside the kept folder.
            if (!unescaped(f[1], name) || name.contains(u'/') || name.contains(u'\\'))
                return QStringLiteral("记录内容无法识别");
            kept.archives.append(keptFolder + name);
        } else if (f[0] == "begin" && f.size() >= 5) {
            QString rel;
            // insidePath is empty for a rel that leaves the run's root.
            if (!unescaped(f[2], rel) || insidePath(kept.run.root, rel).isEmpty())
                return QStringLiteral("记录中的文件不在爆率目录内");
            // f[3] is the hash the write would leave. It stays open until a done, failed or undone
            // line closes it.
            open = Open {rel, f[3]};
        } else if ((f[0] == "done" || f[0] == "failed" || f[0] == "undone") && open) {
            // Only done records the file; failed and undone close the write without it. A closing
            // line with no open begin is ignored.
            if (f[0] == "done")
                written.wrote(open->rel, open->hash);
            open.reset();
        }
    }
    // A write the kill left unconfirmed: the file's content decides, as for
    // every file the run wrote.
    if (open)
        written.wrote(open->rel, open->hash);
    return QString();
}

}  // namespace

std::optional<KeptRun> ReadKeptRun(const QString &journalPath, QString *why)
{
    auto refuse = [&](const QString &text) -> std::optional<KeptRun> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    QByteArray all = file.readAll();
    // With no newline at all, lastIndexOf gives -1 and the data truncates to empty, which is
    // refused below.
    all.truncate(all.lastIndexOf('\n') + 1);  // a line a kill cut is not read
    QList<QByteArray> lines = all.split('\n');
    // The trailing element after the final newline is always empty.
    lines.removeLast();
    if (lines.isEmpty() || lines.first() != kMagic)
        return refuse(QStringLiteral("不是本程序的运行记录"));
    KeptRun kept;
    kept.journalPath = journalPath;
    // Past the magic line; parseHeader moves i to the first record line.
    qsizetype i = 1;
    if (!parseHeader(lines, i, kept.run))
        return refuse(QStringLiteral("记录内容无法识别"));
    // Only a name of the expected shape gives a time; otherwise kept.time stays invalid.
    if (const auto name = recordName(QFileInfo(journalPath).fileName()))
        kept.time = name->time;
    const QString problem = readRecordLines(lines, i, QFileInfo(journalPath).path() + u'/', kept);
    if (!problem.isEmpty())
        return refuse(problem);
    return kept;
}

QList<KeptRun> ListKeptRuns(const QString &journalFolder, const QString &root)
{
    const QString keptFolder = RunJournal::keptFolder(journalFolder);
    QList<KeptRun> runs;
    for (const auto &[name, record] : recordsOf(keptFolder, root)) {
        std::optional<KeptRun> kept = ReadKeptRun(keptFolder + name);
        // A matching tag in the name does not prove the root, so the journal's own root is
        // compared after normalRoot.
        if (kept && normalRoot(kept->run.root) == normalRoot(root))
            runs.append(std::move(*kept));
    }
    return runs;
}

void PruneKeptRuns(const QString &keptFolder, const QString &root, int limit)
{
    const auto records = recordsOf(keptFolder, root);
    // Example: limit 10 with 12 records removes indices 10 and 11, the two oldest.
    for (qsizetype k = limit; k < records.size(); ++k) {
        const QString path = keptFolder + records[k].first;
        QFile file(path);
        // The journal's archives are removed first. The journal itself is removed even when it
        // cannot be opened.
        if (file.open(QIODevice::ReadOnly)) {
            for (const QString &archive : archivesNamed(file.readAll()))
                QFile::remove(keptFolder + archive);
        }
        file.close();
        QFile::remove(path);
    }
}

QString RunCaption(const JournalRun &run)
{
    switch (run.kind) {
    case JournalKind::Adjust:
        return run.all ? QStringLiteral("调整全部") : QStringLiteral("调整当前");
    case JournalKind::BatchAdd: return QStringLiteral("爆率添加");
    case JournalKind::Restore: break;
    }
    return QStringLiteral("撤销");
}

QString RunRule(const JournalRun &run)
{
    if (run.kind == JournalKind::BatchAdd) {
        return run.mode == BatchAddMode::Overwrite    ? QStringLiteral("覆盖")
               : run.mode == BatchAddMode::CreateOnly ? QStringLiteral("新增")
                                                      : QStringLiteral("追加");
    }
    if (run.kind == JournalKind::Restore) {
        // undoes holds a journal file name. It shows as a time when the name parses, otherwise as
        // it stands.
        const auto name = recordName(run.undoes);
        return QStringLiteral("撤销 ") +
               (name ? name->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : run.undoes) +
               QStringLiteral(" 的运行");
    }
    // op is clamped to 0..4, so an out-of-range op shows as the first or last word. Example:
    // multiply by 2 reads "乘 2.00".
    static const char16_t *const ops[] = {u"加", u"减", u"乘", u"除", u"等于"};
    const RateAdjustment &a = run.adjustment;
    QString text = QString::fromUtf16(ops[qBound(0, int(a.op), 4)]) + u' ' +
                   QString::number(a.operand, 'f', 2);
    if (a.rangeOnly)
        text += QStringLiteral("，仅区间 %1-%2").arg(a.lower).arg(a.upper);
    if (a.includeCalls)
        text += QStringLiteral("，包含Call");
    return text;
}

UndoPlan PlanUndo(const KeptRun &run)
{
    // Every archive is read before any file is looked at: one that is missing
    // or damaged refuses the whole undo.
    QHash<QString, std::optional<QByteArray>> kept;
    QString fault;
    for (const QString &path : run.archives) {
        KeptFiles files = ReadRunArchive(path);
        if (files.missing)
            throw AppError(QStringLiteral("无法撤销：保存原内容的归档文件不存在：") +
                           QDir::toNativeSeparators(path));
        // Only the first archive's fault is kept. It is not thrown here, because a cut archive may
        // still hold every entry needed.
        if (!files.fault.isEmpty() && fault.isEmpty())
            fault = QStringLiteral("%1（%2）").arg(QDir::toNativeSeparators(path), files.fault);
        // When several archives hold a file, the first one in run order wins.
        for (auto it = files.files.cbegin(); it != files.files.cend(); ++it) {
            if (!kept.contains(it.key()))
                kept.insert(it.key(), it.value());
        }
    }
    // Runs that wrote nothing pass with no archive.
    if (run.archives.isEmpty() && !run.written.isEmpty())
        throw AppError(QStringLiteral("无法撤销：该次运行没有保存原内容的归档"));
    // Only an entry of a file the run wrote must read whole: an archive that a
    // kill cut short ends in a part of an entry nobody needs.
    for (const KeptRun::Written &w : run.written) {
        if (kept.contains(w.rel))
            continue;
        if (!fault.isEmpty())
            throw AppError(QStringLiteral("无法撤销：归档已损坏：") + fault);
        throw AppError(QStringLiteral("无法撤销：归档中没有文件的原内容：") + w.rel);
    }
    UndoPlan plan;
    for (const KeptRun::Written &w : run.written) {
        const QString path = insidePath(run.run.root, w.rel);
        const Content now = contentOf(path);
        // nullopt means the file did not exist before the run; a delete then restores that.
        const std::optional<QByteArray> &before = kept.value(w.rel);
        // Also a write a kill kept from happening: the file never changed.
        if (!now.error && before == now.bytes) {
            plan.alreadyBack.append(w.rel);
            continue;
        }
        // The file holds neither its old content nor what the run left.
        if (!holds(now, w.hash)) {
            plan.changedSince.append(w.rel);
            continue;
        }
        // now.bytes is kept so the undo can tell whether the file changed after this plan.
        plan.restore.append({w.rel, path, before, now.bytes});
    }
    return plan;
}

UndoResult UndoKeptRun(const KeptRun &run, const UndoPlan &plan, const QString &journalFolder,
                       const std::function<void(int, int)> &progress)
{
    UndoResult result;
    result.changedSince = plan.changedSince;
    // No journal is started when nothing is to be restored.
    if (plan.restore.isEmpty())
        return result;
    JournalRun restore;
    restore.kind = JournalKind::Restore;
    restore.root = run.run.root;
    // The journal's file name, which RunRule turns back into a time.
    restore.undoes = QFileInfo(run.journalPath).fileName();
    for (const UndoPlan::File &f : plan.restore)
        restore.files.append(f.rel);
    const auto journal = RunJournal::start(journalFolder, restore);
    // refusal gives text for a path the guard will not let this run write.
    TreeGuard guard(run.run.root);
    const int total = int(plan.restore.size());
    for (int i = 0; i < total; ++i) {
        const UndoPlan::File &f = plan.restore.at(i);
        // Changed since the plan looked: another program's, not ours to undo.
        const Content now = contentOf(f.path);
        if (const QString outside = guard.refusal(f.path); !outside.isEmpty()) {
            result.failed.append(f.rel + QStringLiteral(": 未能恢复  ") + outside);
        } else if (now.error || now.bytes != f.now) {
            result.changedSince.append(f.rel);
        } else {
            // What the file holds now is kept before it changes, so this restore can itself be
            // undone.
            journal->keep(f.rel, f.now);
            QString failure;
            if (f.before) {
                // With before present the file is rewritten; with no before it is removed, since
                // it did not exist before the run.
                journal->beginWrite(i, f.rel, *f.before, true);
                try {
                    TextFile::writeBytes(f.path, *f.before);
                } catch (const AppError &e) {
                    failure = e.text();
                }
            } else {
                journal->beginRemove(i, f.rel);
                QFile file(f.path);
                if (!file.remove())
                    failure = QStringLiteral("无法删除文件：%1（%2）")
                                  .arg(QDir::toNativeSeparators(f.path), file.errorString());
            }
            const QStringList lines =
                failure.isEmpty() ? QStringList()
                                  : QStringList {f.rel + QStringLiteral(": 未能恢复  ") + failure};
            // Each begin is closed here, failed or not, so a later read of this journal records
            // only a confirmed restore.
            journal->endWrite(failure.isEmpty(), lines);
            if (failure.isEmpty())
                ++result.restored;
            result.failed += lines;
        }
        if (progress)
            progress(i + 1, total);
    }
    // Closed after the last file, even when some failed.
    journal->finish();
    return result;
}
