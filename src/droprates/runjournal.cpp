#include "runjournal.h"

#include "dropfile.h"
#include "errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

const QByteArray kMagic = QByteArrayLiteral("KORVEL-DROPRATE-JOURNAL\t2");
const QByteArray kMagicFnv = QByteArrayLiteral("KORVEL-DROPRATE-JOURNAL\t1");

std::function<void(JournalStep)> &stepHook()
{
    static std::function<void(JournalStep)> hook;
    return hook;
}

// Fields are separated by TAB and entries by LF: those, every other control
// character and "%" itself are written as %XX, so any name or line survives.
void appendEscaped(QByteArray &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%') {
            const char code[3] = {'%', kHex[u >> 4], kHex[u & 15]};
            out.append(code, 3);
        } else {
            out += c;
        }
    }
}

QByteArray escaped(const QString &text)
{
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

// Numbers appended in place: a run appends a few of them for every file.
void appendNumber(QByteArray &out, quint64 value, int base = 10)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, base);
    out.append(buf, res.ptr - buf);
}

bool unescaped(const QByteArray &field, QString &text)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            bytes += field[i];
            continue;
        }
        bool ok = false;
        const int v = field.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok || i + 2 >= field.size())
            return false;
        bytes += char(v);
        i += 2;
    }
    text = QString::fromUtf8(bytes);
    return text.toUtf8() == bytes;  // not UTF-8: not ours
}

QString normalRoot(const QString &root)
{
    QString r = QDir::cleanPath(QDir::fromNativeSeparators(root));
    while (r.size() > 1 && r.endsWith(u'/'))
        r.chop(1);
#ifdef Q_OS_WIN
    r = r.toLower();
#endif
    return r;
}

// Tells the bytes announced for a file from the ones it held before: its size
// and a 64-bit hash of the content, computed here so it never changes with a
// library's version between the run and the one that reads its journal. The
// first journals hashed byte by byte (FNV-1a); they are still read, and a run
// they began goes on with their hash.
enum class HashKind { Fnv1a = 1, Words = 2 };

quint64 fnv1a(QByteArrayView bytes)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        h ^= quint8(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// MurmurHash64A: eight bytes a step (little-endian on every machine).
quint64 wordHash(QByteArrayView bytes)
{
    constexpr quint64 m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    quint64 h = 0x4b6f7276656c4a31ULL ^ (quint64(n) * m);
    const uchar *end = p + (n & ~qsizetype(7));
    for (; p != end; p += 8) {
        quint64 k = qFromLittleEndian<quint64>(p);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    if (const int tail = int(n & 7)) {
        for (int i = tail - 1; i >= 0; --i)
            h ^= quint64(p[i]) << (8 * i);
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

void appendHash(QByteArray &out, QByteArrayView bytes, HashKind kind)
{
    appendNumber(out, quint64(bytes.size()));
    out += '-';
    appendNumber(out, kind == HashKind::Fnv1a ? fnv1a(bytes) : wordHash(bytes), 16);
}

QByteArray hashOf(QByteArrayView bytes, HashKind kind)
{
    QByteArray out;
    appendHash(out, bytes, kind);
    return out;
}

// The journal's first line names its format; the format decides the hash.
std::optional<HashKind> formatOf(QByteArrayView firstLine)
{
    if (firstLine == kMagic)
        return HashKind::Words;
    if (firstLine == kMagicFnv)
        return HashKind::Fnv1a;
    return std::nullopt;
}

QByteArray kindName(JournalKind kind)
{
    return kind == JournalKind::Adjust ? "adjust" : "batchadd";
}

QByteArray line(std::initializer_list<QByteArray> fields)
{
    QByteArray out;
    for (const QByteArray &f : fields) {
        if (!out.isEmpty())
            out += '\t';
        out += f;
    }
    return out + '\n';
}

QByteArray errorLines(int unit, const QStringList &errors)
{
    QByteArray out;
    for (const QString &e : errors)
        out += line({"error", QByteArray::number(unit), escaped(e)});
    return out;
}

// The path of a journal entry's file; empty when it would leave the drop-rate folder.
QString insidePath(const QString &root, const QString &rel)
{
    if (rel.isEmpty() || DropFile::hasControlCharacter(rel))
        return QString();
    const QString path = DropFile::resolveInclude(root, rel);
    return DropFile::isInsideDropFolder(root, path) ? path : QString();
}

struct Refused {
    QString why;
};

// The header: everything up to "run". Throws Refused.
void readHeader(const QList<QByteArray> &lines, qsizetype &i, JournalRun &run)
{
    auto field = [](const QList<QByteArray> &f, int n) {
        QString t;
        if (f.size() <= n || !unescaped(f[n], t))
            throw Refused {QStringLiteral("记录内容无法识别")};
        return t;
    };
    bool haveKind = false, haveRoot = false;
    for (; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        const QByteArray &key = f[0];
        if (key == "run") {
            ++i;
            if (!haveKind || !haveRoot)
                throw Refused {QStringLiteral("记录内容无法识别")};
            return;
        }
        if (key == "kind" && f.size() == 2 && (f[1] == "adjust" || f[1] == "batchadd")) {
            run.kind = f[1] == "adjust" ? JournalKind::Adjust : JournalKind::BatchAdd;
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
                throw Refused {QStringLiteral("记录内容无法识别")};
            run.adjustment.op = RateOp(op);
            run.adjustment.rangeOnly = f[5] == "1";
            run.adjustment.includeCalls = f[6] == "1";
        } else if (key == "mode" && f.size() == 2 && f[1].toInt() >= 0 && f[1].toInt() <= 2) {
            run.mode = BatchAddMode(f[1].toInt());
        } else if (key == "content") {
            run.content.append(field(f, 1));
        } else if (key == "file") {
            run.files.append(field(f, 1));
        } else {
            throw Refused {QStringLiteral("记录内容无法识别")};
        }
    }
    // The run had not begun: its list may be incomplete, and no file was written.
    throw Refused {QStringLiteral("记录不完整，该次运行尚未开始改动文件")};
}

// The journal's entries after the header: which files were written and which
// entries of the list are finished. Throws Refused.
void readEntries(const QList<QByteArray> &lines, qsizetype i, HashKind hash, UnfinishedRun &u)
{
    const JournalRun &run = u.run;
    const int n = int(run.files.size());
    QList<bool> finished(n, false);
    QHash<int, QStringList> written, unitErrors;
    struct Open {
        int unit = -1;
        QString rel;
        QByteArray hash;
        bool entryFile = false;
    };
    std::optional<Open> open;
    auto bad = [] { return Refused {QStringLiteral("记录内容无法识别")}; };
    auto unitOf = [&](const QByteArray &f) {
        bool ok = false;
        const int v = f.toInt(&ok);
        if (!ok || v < 0 || v >= n)
            throw bad();
        return v;
    };
    auto relOf = [&](const QByteArray &f) {
        QString rel;
        if (!unescaped(f, rel))
            throw bad();
        if (insidePath(run.root, rel).isEmpty())
            throw Refused {QStringLiteral("记录中的文件不在爆率目录内：") + rel};
        return rel;
    };
    auto recordWrite = [&](const Open &o) {
        written[o.unit].append(o.rel);
        if (!u.doneFiles.contains(o.rel))
            u.doneFiles.append(o.rel);
        ++u.writes;
        if (o.entryFile)
            finished[o.unit] = true;
    };
    for (; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        const QByteArray &key = f[0];
        if (key == "begin" && f.size() == 5 && !open) {
            open = Open {unitOf(f[1]), relOf(f[2]), f[3], f[4] == "main"};
        } else if ((key == "done" || key == "failed") && f.size() == 3 && open) {
            if (unitOf(f[1]) != open->unit || relOf(f[2]) != open->rel)
                throw bad();
            if (key == "done")
                recordWrite(*open);
            else
                ++u.failedWrites;
            open.reset();
        } else if (key == "error" && f.size() == 3) {
            QString text;
            if (!unescaped(f[2], text))
                throw bad();
            unitErrors[unitOf(f[1])].append(text);
        } else if (key == "unit" && f.size() == 2 && !open) {
            finished[unitOf(f[1])] = true;
        } else if (key == "resume" && f.size() == 1 && !open) {
        } else {
            throw bad();
        }
    }
    if (open) {
        // Killed between announcing a write and confirming it: the file says
        // which (it is replaced whole, so it holds either bytes or the new ones).
        u.openWrite = true;
        QFile file(insidePath(run.root, open->rel));
        u.openWriteHappened =
            file.open(QIODevice::ReadOnly) && hashOf(file.readAll(), hash) == open->hash;
        if (u.openWriteHappened)
            recordWrite(*open);
        u.notes.append(u.openWriteHappened
                           ? QStringLiteral("最后一个文件 %1 已写入").arg(open->rel)
                           : QStringLiteral("最后一个文件 %1 未写入").arg(open->rel));
    }
    for (int k = 0; k < n; ++k) {
        if (finished[k]) {
            u.errors += unitErrors.value(k);
        } else {
            u.remaining.append(k);
            if (written.contains(k))
                u.doneIncludes.insert(k, written.value(k));
        }
    }
}

}  // namespace

RunJournal::RunJournal(const QString &path) : m_file(path)
{
}

RunJournal::~RunJournal()
{
    // A run that ended by an error leaves its journal as complete as it can be.
    if (!m_finished && m_file.isOpen() && !m_pending.isEmpty())
        m_file.write(m_pending);
}

QString RunJournal::pathFor(const QString &folder, JournalKind kind, const QString &root)
{
    const QByteArray tag =
        QCryptographicHash::hash(normalRoot(root).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(10);
    const QString stem =
        QString::fromUtf16(kind == JournalKind::Adjust ? kAdjustJournalStem : kBatchAddJournalStem);
    return folder + stem + u'_' + QString::fromLatin1(tag) + QStringLiteral(".journal");
}

std::unique_ptr<RunJournal> RunJournal::start(const QString &folder, const JournalRun &run)
{
    std::unique_ptr<RunJournal> j(new RunJournal(pathFor(folder, run.kind, run.root)));
    if (!j->m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw AppError(
            QStringLiteral("无法写入运行记录：%1（%2）")
                .arg(QDir::toNativeSeparators(j->m_file.fileName()), j->m_file.errorString()));
    QByteArray head = kMagic + '\n';
    head += line({"kind", kindName(run.kind)});
    head += line({"root", escaped(run.root)});
    if (run.kind == JournalKind::Adjust) {
        const RateAdjustment &a = run.adjustment;
        head += line({"scope", run.all ? "all" : "current"});
        head += line({"rule", QByteArray::number(int(a.op)), QByteArray::number(a.operand, 'g', 17),
                      QByteArray::number(a.lower), QByteArray::number(a.upper),
                      a.rangeOnly ? "1" : "0", a.includeCalls ? "1" : "0"});
    } else {
        head += line({"mode", QByteArray::number(int(run.mode))});
        for (const QString &c : run.content)
            head += line({"content", escaped(c)});
    }
    for (const QString &f : run.files)
        head += line({"file", escaped(f)});
    head += "run\n";
    j->append(head);
    return j;
}

std::unique_ptr<RunJournal> RunJournal::resume(const UnfinishedRun &found)
{
    std::unique_ptr<RunJournal> j(new RunJournal(found.journalPath));
    if (!j->m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw AppError(
            QStringLiteral("无法写入运行记录：%1（%2）")
                .arg(QDir::toNativeSeparators(found.journalPath), j->m_file.errorString()));
    // A line the kill cut short is dropped, so the entries go on from the
    // last whole one.
    const QByteArray all = j->m_file.readAll();
    const qsizetype end = all.lastIndexOf('\n') + 1;
    j->m_fnvHash = formatOf(QByteArrayView(all).first(qMax<qsizetype>(all.indexOf('\n'), 0))) ==
                   HashKind::Fnv1a;
    if (!j->m_file.resize(end) || !j->m_file.seek(end))
        throw AppError(QStringLiteral("无法写入运行记录：") + j->m_file.errorString());
    QByteArray text;
    if (found.openWrite) {
        // Settle the write the kill left open, as the file showed it.
        const QList<QByteArray> lines = all.left(end).split('\n');
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            const QList<QByteArray> f = it->split('\t');
            if (f[0] != "begin")
                continue;
            text += line({found.openWriteHappened ? "done" : "failed", f[1], f[2]});
            if (found.openWriteHappened && f[4] == "main")
                text += line({"unit", f[1]});
            break;
        }
    }
    text += "resume\n";
    j->append(text);
    return j;
}

void RunJournal::append(const QByteArray &bytes)
{
    // Unbuffered: each entry is handed to the system at once, so a kill of the
    // process loses nothing that was appended.
    if (m_file.write(bytes) != bytes.size())
        throw AppError(QStringLiteral("无法写入运行记录，运行已停止：%1（%2）")
                           .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
}

void RunJournal::step(JournalStep s)
{
    if (stepHook())
        stepHook()(s);
}

void RunJournal::beginWrite(int unit, const QString &rel, const QByteArray &bytes, bool entryFile,
                            const QStringList &errors)
{
    // What ended since the last write goes with this entry: one append a file.
    // Until the next begin, the outcome of a write is settled by the file's
    // content, which the hash identifies.
    if (!errors.isEmpty())
        m_pending += errorLines(unit, errors);
    m_openRel.resize(0);
    appendEscaped(m_openRel, rel);
    m_pending += "begin\t";
    appendNumber(m_pending, quint64(unit));
    m_pending += '\t';
    m_pending += m_openRel;
    m_pending += '\t';
    appendHash(m_pending, bytes, m_fnvHash ? HashKind::Fnv1a : HashKind::Words);
    m_pending += entryFile ? "\tmain\n" : "\tcall\n";
    append(m_pending);
    m_pending.resize(0);  // keeps its buffer for the next file
    m_openUnit = unit;
    m_openEntryFile = entryFile;
    step(JournalStep::Began);
}

void RunJournal::endWrite(bool ok, const QStringList &errors)
{
    step(JournalStep::Written);
    m_pending += ok ? "done\t" : "failed\t";
    appendNumber(m_pending, quint64(m_openUnit));
    m_pending += '\t';
    m_pending += m_openRel;
    m_pending += '\n';
    if (m_openEntryFile) {
        if (!errors.isEmpty())
            m_pending += errorLines(m_openUnit, errors);
        m_pending += "unit\t";
        appendNumber(m_pending, quint64(m_openUnit));
        m_pending += '\n';
    }
    m_openUnit = -1;
    step(JournalStep::Ended);
}

void RunJournal::endUnit(int unit, const QStringList &errors)
{
    // Not written at once: an entry that wrote no file is simply done again
    // if the run is killed before the next write.
    m_pending += errorLines(unit, errors) + line({"unit", QByteArray::number(unit)});
    step(JournalStep::UnitEnded);
}

void RunJournal::finish()
{
    m_finished = true;
    m_file.close();
    m_file.remove();
}

void RunJournal::setStepHook(std::function<void(JournalStep)> hook)
{
    stepHook() = std::move(hook);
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
            throw Refused {QStringLiteral("记录内容无法识别")};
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
        return u;
    }
    u.state = UnfinishedRun::State::Found;
    return u;
}

void SetJournalAside(const QString &journalPath)
{
    const QString aside = journalPath + QStringLiteral(".ignored");
    QFile::remove(aside);
    if (!QFile::rename(journalPath, aside))
        QFile::remove(journalPath);
}

void DiscardJournal(const QString &journalPath)
{
    QFile::remove(journalPath);
}
