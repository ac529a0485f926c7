// Reading the journal an interrupted run left: what it did, and what is left.
#include "dropfile.h"
#include "runjournal.h"
#include "runjournal_p.h"

#include <QFile>
#include <QSet>
#include <cmath>
#include <limits>
#include <optional>

using namespace JournalText;

namespace {

struct Refused {
    QString why;
};

constexpr int kMaxCount = 1000000;

// Totals of a journal of any length stay within an int.
void addTo(int &total, int n)
{
    total = int(qMin<qint64>(qint64(total) + n, std::numeric_limits<int>::max()));
}

Refused unrecognised()
{
    return Refused {QStringLiteral("记录内容无法识别")};
}

// The header: everything up to "run". Throws Refused.
void readHeader(const QList<QByteArray> &lines, qsizetype &i, JournalRun &run)
{
    auto field = [](const QList<QByteArray> &f, int n) {
        QString t;
        if (f.size() <= n || !unescaped(f[n], t))
            throw unrecognised();
        return t;
    };
    bool haveKind = false, haveRoot = false;
    for (; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        const QByteArray &key = f[0];
        if (key == "run") {
            ++i;
            if (!haveKind || !haveRoot)
                throw unrecognised();
            return;
        }
        if (key == "kind" && f.size() == 2 &&
            (f[1] == "adjust" || f[1] == "batchadd" || f[1] == "restore")) {
            run.kind = f[1] == "adjust"     ? JournalKind::Adjust
                       : f[1] == "batchadd" ? JournalKind::BatchAdd
                                            : JournalKind::Restore;
            haveKind = true;
        } else if (key == "root") {
            run.root = field(f, 1);
            haveRoot = true;
        } else if (key == "scope" && f.size() == 2) {
            run.all = f[1] == "all";
        } else if (key == "rule" && f.size() == 7) {
            bool ok[5] = {};
            const int op = f[1].toInt(&ok[0]);
            run.adjustment.operand = f[2].toDouble(&ok[1]);
            run.adjustment.lower = f[3].toInt(&ok[2]);
            run.adjustment.upper = f[4].toInt(&ok[3]);
            ok[4] = op >= 0 && op <= 4 && std::isfinite(run.adjustment.operand);
            if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]))
                throw unrecognised();
            run.adjustment.op = RateOp(op);
            run.adjustment.rangeOnly = f[5] == "1";
            run.adjustment.includeCalls = f[6] == "1";
        } else if (key == "mode" && f.size() == 2 && f[1].toInt() >= 0 && f[1].toInt() <= 2) {
            run.mode = BatchAddMode(f[1].toInt());
        } else if (key == "content") {
            run.content.append(field(f, 1));
        } else if (key == "file") {
            run.files.append(field(f, 1));
        } else if (key == "undoes") {
            run.undoes = field(f, 1);
        } else {
            throw unrecognised();
        }
    }
    // The run had not begun: its list may be incomplete, and no file was written.
    throw Refused {QStringLiteral("记录不完整，该次运行尚未开始改动文件")};
}

// What the journal says of one entry of the list.
struct Entry {
    bool finished = false;
    bool retry = false;  // left as it was by a failed write: done again
    bool counted = false;  // its end said how many files failed
    int failed = 0;
    int heldBack = 0;
    QStringList errors;
};

// A file write that happened: which entry, which file, how many adjustments.
struct Write {
    int unit = -1;
    QString rel;
    int applications = 1;
};

enum class Role { Main, Call, Undo };

struct Open {
    int unit = -1;
    QString rel;
    QByteArray hash;
    Role role = Role::Call;
    int applications = 1;
};

// The entries after the header, read line by line into what happened (the
// file writes in the order they happened, what each entry's end said), then
// summed into what is done and what is left. Throws Refused.
class EntryReader {
public:
    EntryReader(UnfinishedRun &u, HashKind hash)
        : m_u(u), m_hash(hash), m_n(int(u.run.files.size())), m_entries(m_n)
    {
    }

    void readLine(const QList<QByteArray> &f);
    // Killed between announcing a write and confirming it: the file says
    // which (it is replaced whole, so it holds either the old bytes or the new ones).
    void settleOpenWrite();
    // endsCount: the journal's format counts failed files at an entry's end.
    void sum(bool endsCount);

private:
    int unitOf(const QByteArray &f) const;
    QString relOf(const QByteArray &f) const;
    void recordWrite(const Open &o);
    // The include lines already written per entry still to do.
    QList<QStringList> sumWrites();

    UnfinishedRun &m_u;
    const HashKind m_hash;
    const int m_n;
    QList<Entry> m_entries;
    QList<Write> m_writes;  // in the order they happened
    std::optional<Open> m_open;
};

int EntryReader::unitOf(const QByteArray &f) const
{
    bool ok = false;
    const int v = f.toInt(&ok);
    if (!ok || v < 0 || v >= m_n)
        throw unrecognised();
    return v;
}

// A count no run writes (an entry has a few files, a file as many include
// lines as it has lines) is not ours either.
int countOf(const QByteArray &f)
{
    bool ok = false;
    const int v = f.toInt(&ok);
    if (!ok || v < 0 || v > kMaxCount)
        throw unrecognised();
    return v;
}

QString EntryReader::relOf(const QByteArray &f) const
{
    QString rel;
    if (!unescaped(f, rel))
        throw unrecognised();
    if (insidePath(m_u.run.root, rel).isEmpty())
        throw Refused {QStringLiteral("记录中的文件不在爆率目录内：") + rel};
    return rel;
}

Role roleOf(const QByteArray &f)
{
    if (f == "main")
        return Role::Main;
    if (f == "call")
        return Role::Call;
    if (f == "undo")
        return Role::Undo;
    throw unrecognised();
}

void EntryReader::recordWrite(const Open &o)
{
    if (o.role == Role::Undo) {
        // The file holds what it held before the entry: its writes for the entry are void.
        m_writes.removeIf([&](const Write &w) { return w.unit == o.unit && w.rel == o.rel; });
        return;
    }
    m_writes.append(Write {o.unit, o.rel, o.applications});
    if (o.role == Role::Main)
        m_entries[o.unit].finished = true;
}

void EntryReader::readLine(const QList<QByteArray> &f)
{
    const QByteArray &key = f[0];
    if (key == "begin" && (f.size() == 5 || f.size() == 6) && !m_open) {
        const Role role = roleOf(f[4]);
        const int applications = f.size() == 6 ? countOf(f[5]) : 1;
        if (applications < 1 || (applications != 1 && role != Role::Call))
            throw unrecognised();
        m_open = Open {unitOf(f[1]), relOf(f[2]), f[3], role, applications};
    } else if ((key == "done" || key == "failed" || key == "undone") && f.size() == 3 && m_open) {
        if (unitOf(f[1]) != m_open->unit || relOf(f[2]) != m_open->rel)
            throw unrecognised();
        if (key == "done")
            recordWrite(*m_open);
        else if (key == "failed")
            m_entries[m_open->unit].retry = true;
        m_open.reset();
    } else if (key == "error" && f.size() == 3) {
        QString text;
        if (!unescaped(f[2], text))
            throw unrecognised();
        m_entries[unitOf(f[1])].errors.append(text);
    } else if (key == "unit" && (f.size() == 2 || f.size() == 4) && !m_open) {
        Entry &e = m_entries[unitOf(f[1])];
        e.finished = true;
        if (f.size() == 4) {
            e.counted = true;
            e.failed = countOf(f[2]);
            e.heldBack = countOf(f[3]);
        }
    } else if (key == "retry" && f.size() == 2 && !m_open) {
        Entry &e = m_entries[unitOf(f[1])];
        e.finished = true;
        e.retry = true;
    } else if (key == "resume" && f.size() == 1 && !m_open) {
    } else if (key == "archive" && f.size() == 2 && !m_open) {
        QString name;
        if (!unescaped(f[1], name) || name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
            throw unrecognised();
        m_u.archives.append(name);
    } else {
        throw unrecognised();
    }
}

void EntryReader::settleOpenWrite()
{
    if (!m_open)
        return;
    m_u.openWrite = true;
    QFile file(insidePath(m_u.run.root, m_open->rel));
    m_u.openWriteHappened =
        file.open(QIODevice::ReadOnly) && hashOf(file.readAll(), m_hash) == m_open->hash;
    if (m_u.openWriteHappened)
        recordWrite(*m_open);
    m_u.notes.append(m_u.openWriteHappened
                         ? QStringLiteral("最后一个文件 %1 已写入").arg(m_open->rel)
                         : QStringLiteral("最后一个文件 %1 未写入").arg(m_open->rel));
    m_open.reset();
}

QList<QStringList> EntryReader::sumWrites()
{
    QList<QStringList> written(m_n);
    QSet<QString> seen;
    qint64 repeats = 0;
    for (const Write &w : std::as_const(m_writes)) {
        addTo(m_u.writes, w.applications);
        if (!seen.contains(w.rel)) {
            seen.insert(w.rel);
            m_u.doneFiles.append(w.rel);
        }
        const Entry &e = m_entries[w.unit];
        if (e.finished && !e.retry)
            continue;  // only what is left to do skips include lines
        // A name a line: more lines than any run's files hold is not ours.
        repeats += w.applications;
        if (repeats > kMaxCount)
            throw unrecognised();
        for (int a = 0; a < w.applications; ++a)
            written[w.unit].append(w.rel);
    }
    return written;
}

void EntryReader::sum(bool endsCount)
{
    const QList<QStringList> written = sumWrites();
    for (int k = 0; k < m_n; ++k) {
        const Entry &e = m_entries[k];
        if (e.finished && !e.retry) {
            m_u.errors += e.errors;
            if (e.counted || endsCount) {
                addTo(m_u.failedWrites, e.failed);
            } else {
                for (const QString &line : e.errors)
                    addTo(m_u.failedWrites,
                          line.contains(QStringLiteral(": 文件读写失败  ")) ? 1 : 0);
            }
            addTo(m_u.heldBack, e.heldBack);
            continue;
        }
        // What a write that failed left is done again, with the report lines it gets then.
        m_u.remaining.append(k);
        if (e.retry)
            m_u.failedUnits.append(k);
        if (!written[k].isEmpty())
            m_u.doneIncludes.insert(k, written[k]);
    }
}

// The journal's entries after the header: which files were written and which
// entries of the list are finished. Throws Refused.
void readEntries(const QList<QByteArray> &lines, qsizetype i, HashKind hash, UnfinishedRun &u)
{
    // The journals before the third format did not count at the end of an
    // entry: its report lines of files that failed do.
    const bool endsCount = lines.first() == kMagic || lines.first() == kMagicV3;
    EntryReader reader(u, hash);
    for (; i < lines.size(); ++i)
        reader.readLine(lines[i].split('\t'));
    reader.settleOpenWrite();
    reader.sum(endsCount);
}

}  // namespace

bool JournalText::parseHeader(const QList<QByteArray> &lines, qsizetype &i, JournalRun &run)
{
    try {
        readHeader(lines, i, run);
        return true;
    } catch (const Refused &) {
        return false;
    }
}

UnfinishedRun FindUnfinishedRun(const QString &folder, JournalKind kind, const QString &root)
{
    UnfinishedRun u;
    u.journalPath = RunJournal::pathFor(folder, kind, root);
    QFile file(u.journalPath);
    if (!file.exists())
        return u;
    u.state = UnfinishedRun::State::Ignored;
    if (!file.open(QIODevice::ReadOnly)) {
        u.ignoredWhy = file.errorString();
        return u;
    }
    QByteArray all = file.readAll();
    // Only whole lines count: the kill may have cut the last one.
    const qsizetype end = all.lastIndexOf('\n') + 1;
    if (end < all.size())
        u.notes.append(QStringLiteral("记录的最后一行不完整（运行被中断时正在写入），已忽略"));
    all.truncate(end);
    QList<QByteArray> lines = all.split('\n');
    lines.removeLast();  // after the final LF
    const std::optional<HashKind> format = lines.isEmpty() ? std::nullopt : formatOf(lines.first());
    if (!format) {
        u.ignoredWhy = QStringLiteral("不是本程序的运行记录");
        return u;
    }
    try {
        qsizetype i = 1;
        readHeader(lines, i, u.run);
        if (u.run.kind != kind)
            throw unrecognised();
        if (normalRoot(u.run.root) != normalRoot(root))
            throw Refused {QStringLiteral("记录属于另一个服务端目录：") + u.run.root};
        for (const QString &f : std::as_const(u.run.files)) {
            // Blank names and names with a control character never name a file.
            if (f.trimmed().isEmpty() || DropFile::hasControlCharacter(f))
                continue;
            // Adjust lists main files by name; the batch add lists name lines.
            const bool plainName = !f.contains(u'/') && !f.contains(u'\\');
            const QString rel = kind == JournalKind::Adjust ? f : DropFile::mainFileName(f);
            if (!plainName && kind == JournalKind::Adjust)
                throw Refused {QStringLiteral("记录中的文件不在爆率目录内：") + f};
            if (insidePath(root, rel).isEmpty())
                throw Refused {QStringLiteral("记录中的文件不在爆率目录内：") + f};
        }
        readEntries(lines, i, *format, u);
    } catch (const Refused &r) {
        u.ignoredWhy = r.why;
        u.doneFiles.clear();
        u.remaining.clear();
        u.failedUnits.clear();
        u.doneIncludes.clear();
        u.errors.clear();
        return u;
    }
    u.state = UnfinishedRun::State::Found;
    return u;
}
