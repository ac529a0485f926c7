/*
 * Writes and continues the journal of a bulk drop-rate run as tab-separated lines of escaped
 * fields, and moves a journal beside its archives when a run ends or is given up. start() writes
 * the whole header in one append, and resume() cuts off a line a kill left short and settles the
 * last open begin. Each begin*() appends its own line together with the ends held in m_pending,
 * while endWrite() and endUnit() only add to m_pending, so the file grows by one append for each
 * file written. keep() makes the archive on first use and names it in the journal first.
 */
#include "runjournal.h"

#include "clock.h"
#include "dropfile.h"
#include "errors.h"
#include "runjournal_p.h"
#include "runundo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <charconv>

namespace {

// Only recognised by formatOf(): new journals start with kMagic instead, which formatOf() also
// maps to HashKind::Words.
const QByteArray kMagicWords = QByteArrayLiteral("KORVEL-DROPRATE-JOURNAL\t2");
const QByteArray kMagicFnv = QByteArrayLiteral("KORVEL-DROPRATE-JOURNAL\t1");

// FNV-1a over the bytes, one byte a step: the hash of the first journal format, still used when
// resume() continues such a journal.
quint64 fnv1a(QByteArrayView bytes)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        h ^= quint8(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// MurmurHash64A: eight bytes a step (little-endian on every machine). Computed
// here so it never changes with a library's version between the run and the
// one that reads its journal.
quint64 wordHash(QByteArrayView bytes)
{
    constexpr quint64 m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    // Seeding with the length times m makes inputs that differ only in trailing zero bytes hash
    // apart.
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
    // The last one to seven bytes that do not fill a word are folded in highest first, then mixed
    // once more.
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

}  // namespace

namespace JournalText {

// Maps a journal's first line to the hash its begin lines use; nullopt means the text is not a
// journal this code reads.
std::optional<HashKind> formatOf(QByteArrayView firstLine)
{
    if (firstLine == kMagic || firstLine == kMagicV3 || firstLine == kMagicWords)
        return HashKind::Words;
    if (firstLine == kMagicFnv)
        return HashKind::Fnv1a;
    return std::nullopt;
}

// Escapes control bytes, DEL and '%' itself as %XX on the UTF-8 bytes, so a field never holds a
// tab or newline: '%' (0x25) becomes "%25" and a tab becomes "%09". Bytes of 0x80 and above pass
// unchanged.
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

// Reverses appendEscaped(); false when a '%' lacks two hex digits after it or the bytes do not
// form valid UTF-8, which the round trip on the last line detects.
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
        // A '%' in the last two places of the field has no room for two digits, e.g. "ab%4".
        if (!ok || i + 2 >= field.size())
            return false;
        bytes += char(v);
        i += 2;
    }
    text = QString::fromUtf8(bytes);
    return text.toUtf8() == bytes;  // not UTF-8: not ours
}

// Numbers appended in place: a run appends a few of them for every file.
void appendNumber(QByteArray &out, quint64 value, int base)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, base);
    out.append(buf, res.ptr - buf);
}

// Writes "<size>-<hash in hex>": the size in front lets two contents of different lengths never
// match even when their hashes collide.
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

// Joins fields with tabs and ends the line: {"unit", "4"} gives "unit\t4\n".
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

// Makes two spellings of one root compare equal: separators become '/', the path is cleaned and
// trailing slashes dropped (a lone "/" stays); on Windows case is ignored too.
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

// Empty when rel is empty, holds a control character, or resolves outside the drop-rate folder, so
// callers only get a path they may touch.
QString insidePath(const QString &root, const QString &rel)
{
    if (rel.isEmpty() || DropFile::hasControlCharacter(rel))
        return QString();
    const QString path = DropFile::resolveInclude(root, rel);
    return DropFile::isInsideDropFolder(root, path) ? path : QString();
}

// The first ten hex digits of the SHA-1 of the normalised root: journals and kept runs of
// different roots get different names, and one root spelled two ways gets the same.
QByteArray rootTag(const QString &root)
{
    return QCryptographicHash::hash(normalRoot(root).toUtf8(), QCryptographicHash::Sha1)
        .toHex()
        .left(10);
}

// Scans the raw text for archive lines; the leading newline in the key matches only at the start
// of a line, and a name with a slash or backslash is dropped so retire() never looks outside the
// kept folder.
QStringList archivesNamed(const QByteArray &journalText)
{
    QStringList names;
    qsizetype from = 0;
    const QByteArray key = QByteArrayLiteral("\narchive\t");
    while ((from = journalText.indexOf(key, from)) >= 0) {
        from += key.size();
        const qsizetype end = journalText.indexOf('\n', from);
        if (end < 0)
            break;  // cut by a kill: the archive was never written to
        QString name;
        if (unescaped(journalText.mid(from, end - from), name) && !name.isEmpty() &&
            !name.contains(u'/') && !name.contains(u'\\'))
            names.append(name);
        // Searching again from the newline lets an archive line that follows at once still match.
        from = end;
    }
    return names;
}

}  // namespace JournalText

using namespace JournalText;

namespace {

// Function-local static: empty until setStepHook() sets it, and then shared by every journal in
// the process.
std::function<void(JournalStep)> &stepHook()
{
    static std::function<void(JournalStep)> hook;
    return hook;
}

// Restore breaks out of the switch so the compiler still sees every enumerator handled, and any
// other value falls to "restore".
QByteArray kindName(JournalKind kind)
{
    switch (kind) {
    case JournalKind::Adjust: return "adjust";
    case JournalKind::BatchAdd: return "batchadd";
    case JournalKind::Restore: break;
    }
    return "restore";
}

const char16_t *recordStem(JournalKind kind)
{
    switch (kind) {
    case JournalKind::Adjust: return u"爆率调整";
    case JournalKind::BatchAdd: return u"爆率添加";
    case JournalKind::Restore: break;
    }
    return u"爆率撤销";
}

// A name for a kept run's files (".journal", ".zip") that none has yet:
// kind, root and the time, so the folder lists the runs in order.
QString newRecordBase(const QString &keptFolder, JournalKind kind, const QString &root)
{
    const QString base = QString::fromUtf16(recordStem(kind)) + u'_' +
                         QString::fromLatin1(rootTag(root)) + u'_' +
                         Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Both extensions are checked because a journal and its archive share one base: if "base" is
    // taken, "base-2", then "base-3" are tried.
    QString name = base;
    for (int n = 2; QFile::exists(keptFolder + name + QStringLiteral(".journal")) ||
                    QFile::exists(keptFolder + name + QStringLiteral(".zip"));
         ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

QString baseOf(const QString &archiveName)
{
    return archiveName.endsWith(QStringLiteral(".zip")) ? archiveName.chopped(4) : archiveName;
}

// A journal goes beside its archives under the name of the first, or away
// when the run kept nothing (it replaced no file).
void retire(const QString &journalPath, const QString &keptFolder, const QStringList &archives)
{
    // Nothing was kept, so there is nothing the journal could help undo.
    if (archives.isEmpty()) {
        QFile::remove(journalPath);
        return;
    }
    const QString target = keptFolder + baseOf(archives.first()) + QStringLiteral(".journal");
    if (target == journalPath)
        return;
    // An older journal under the target name is removed first, as rename does not replace an
    // existing file.
    QFile::remove(target);
    if (!QFile::rename(journalPath, target) && !QFile::copy(journalPath, target))
        return;  // kept where it is: the next run of this kind replaces it
    QFile::remove(journalPath);
}

QByteArray errorLines(int unit, const QStringList &errors)
{
    QByteArray out;
    for (const QString &e : errors)
        out += line({"error", QByteArray::number(unit), escaped(e)});
    return out;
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
    // One journal path per kind and root tag: a new run of the same kind over the same root
    // truncates the last one.
    const char16_t *stem = kind == JournalKind::Adjust     ? kAdjustJournalStem
                           : kind == JournalKind::BatchAdd ? kBatchAddJournalStem
                                                           : kRestoreJournalStem;
    return folder + QString::fromUtf16(stem) + u'_' + QString::fromLatin1(rootTag(root)) +
           QStringLiteral(".journal");
}

QString RunJournal::keptFolder(const QString &folder)
{
    return folder + QString::fromUtf16(kKeptRunsFolder) + u'/';
}

std::unique_ptr<RunJournal> RunJournal::start(const QString &folder, const JournalRun &run)
{
    const QString kept = keptFolder(folder);
    if (!QDir().mkpath(kept))
        throw AppError(QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(kept));
    // A restore is never resumed: its journal is a kept run's from the start.
    const QString path =
        run.kind == JournalKind::Restore
            ? kept + newRecordBase(kept, run.kind, run.root) + QStringLiteral(".journal")
            : pathFor(folder, run.kind, run.root);
    std::unique_ptr<RunJournal> j(new RunJournal(path));
    j->m_kind = run.kind;
    j->m_root = run.root;
    j->m_keptFolder = kept;
    // Unbuffered so each append() goes to the system at once; Truncate replaces a journal left by
    // an earlier run.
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
        // The operand is written with 17 significant digits so a resumed run reads back the same
        // double.
        head += line({"rule", QByteArray::number(int(a.op)), QByteArray::number(a.operand, 'g', 17),
                      QByteArray::number(a.lower), QByteArray::number(a.upper),
                      a.rangeOnly ? "1" : "0", a.includeCalls ? "1" : "0"});
    } else if (run.kind == JournalKind::BatchAdd) {
        head += line({"mode", QByteArray::number(int(run.mode))});
        for (const QString &c : run.content)
            head += line({"content", escaped(c)});
    } else {
        head += line({"undoes", escaped(run.undoes)});
    }
    for (const QString &f : run.files)
        head += line({"file", escaped(f)});
    // "run" closes the header; all of it goes out in one append before any file is written.
    head += "run\n";
    j->append(head);
    return j;
}

std::unique_ptr<RunJournal> RunJournal::resume(const UnfinishedRun &found)
{
    std::unique_ptr<RunJournal> j(new RunJournal(found.journalPath));
    j->m_kind = found.run.kind;
    j->m_root = found.run.root;
    // The journal's own folder is the one holding the reports, so the kept folder is found under
    // it.
    j->m_keptFolder = keptFolder(QFileInfo(found.journalPath).path() + u'/');
    j->m_archives = found.archives;
    if (!QDir().mkpath(j->m_keptFolder))
        throw AppError(QStringLiteral("无法创建文件夹：") +
                       QDir::toNativeSeparators(j->m_keptFolder));
    if (!j->m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw AppError(
            QStringLiteral("无法写入运行记录：%1（%2）")
                .arg(QDir::toNativeSeparators(found.journalPath), j->m_file.errorString()));
    // A line the kill cut short is dropped, so the entries go on from the
    // last whole one.
    const QByteArray all = j->m_file.readAll();
    // Everything past the last newline is a line the kill cut; with no newline at all, end is 0
    // and the whole file is dropped.
    const qsizetype end = all.lastIndexOf('\n') + 1;
    // Reads up to the first newline; with none, the empty view yields no format and the new hash
    // is used.
    j->m_fnvHash = formatOf(QByteArrayView(all).first(qMax<qsizetype>(all.indexOf('\n'), 0))) ==
                   HashKind::Fnv1a;
    if (!j->m_file.resize(end) || !j->m_file.seek(end))
        throw AppError(QStringLiteral("无法写入运行记录：") + j->m_file.errorString());
    QByteArray text;
    if (found.openWrite) {
        // Settle the write the kill left open, as the file showed it. One that
        // did not happen is no failure: the file was never tried.
        const QList<QByteArray> lines = all.left(end).split('\n');
        // Walks back to the last begin line: its fields are unit, escaped path, hash and role, and
        // "main" means the entry's own file.
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            const QList<QByteArray> f = it->split('\t');
            if (f[0] != "begin")
                continue;
            // "undone" rather than "failed": the file still holds its old bytes.
            text += line({found.openWriteHappened ? "done" : "undone", f[1], f[2]});
            if (found.openWriteHappened && f[4] == "main")
                text += line({"unit", f[1]});
            break;
        }
    }
    // Marks where this process's entries start, and goes out with the settled end in one append.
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

void RunJournal::begin(int unit, const QString &rel, const QByteArray &bytes, QByteArrayView role,
                       int applications, const QStringList &errors)
{
    // What ended since the last write goes with this entry: one append a file.
    // Until the next begin, the outcome of a write is settled by the file's
    // content, which the hash identifies.
    if (!errors.isEmpty())
        m_pending += errorLines(unit, errors);
    // Kept in escaped form so endWrite() can repeat it without escaping again.
    m_openRel.resize(0);
    appendEscaped(m_openRel, rel);
    m_pending += "begin\t";
    appendNumber(m_pending, quint64(unit));
    m_pending += '\t';
    m_pending += m_openRel;
    m_pending += '\t';
    appendHash(m_pending, bytes, m_fnvHash ? HashKind::Fnv1a : HashKind::Words);
    m_pending += '\t';
    m_pending += role;
    // The count is written only when it is not 1: two applications give
    // "begin\t3\t<path>\t<hash>\tcall\t2".
    if (applications != 1) {
        m_pending += '\t';
        appendNumber(m_pending, quint64(applications));
    }
    m_pending += '\n';
    append(m_pending);
    m_pending.resize(0);  // keeps its buffer for the next file
    m_openUnit = unit;
    // A main write's end also closes its entry with a unit line in endWrite().
    m_openEntryFile = role == "main";
    step(JournalStep::Began);
}

void RunJournal::beginWrite(int unit, const QString &rel, const QByteArray &bytes, bool entryFile,
                            const QStringList &errors)
{
    begin(unit, rel, bytes, entryFile ? "main" : "call", 1, errors);
}

void RunJournal::beginIncludeWrite(int unit, const QString &rel, const QByteArray &bytes,
                                   int applications)
{
    begin(unit, rel, bytes, "call", applications, {});
}

void RunJournal::beginUndo(int unit, const QString &rel, const QByteArray &bytes)
{
    begin(unit, rel, bytes, "undo", 1, {});
}

void RunJournal::beginRemove(int unit, const QString &rel)
{
    m_openRel.resize(0);
    appendEscaped(m_openRel, rel);
    // No bytes will be written, so kAbsentHash stands in for the hash; the role is "main", so its
    // end closes the entry.
    m_pending += line({"begin", QByteArray::number(unit), m_openRel, kAbsentHash, "main"});
    append(m_pending);
    m_pending.resize(0);
    m_openUnit = unit;
    m_openEntryFile = true;
    step(JournalStep::Began);
}

void RunJournal::keep(const QString &rel, const std::optional<QByteArray> &bytes)
{
    // Only the first content a run saw for rel is kept; later writes of the same file keep
    // nothing.
    if (m_archive && m_archive->holds(rel))
        return;
    // Every failure here is rethrown with a note that this file and the ones after it were not
    // written.
    auto stopped = [](const AppError &e) {
        return AppError(e.text() + QStringLiteral("，运行已停止：该文件及其后的文件均未写入"));
    };
    if (!m_archive) {
        const QString base = newRecordBase(m_keptFolder, m_kind, m_root);
        try {
            m_archive = RunArchive::create(m_keptFolder + base + QStringLiteral(".zip"));
        } catch (const AppError &e) {
            throw stopped(e);
        }
        // Named at once, before anything is kept in it: a kill after this
        // leaves no archive the journal does not know.
        const QString name = base + QStringLiteral(".zip");
        m_archives.append(name);
        m_pending += line({"archive", escaped(name)});
        append(m_pending);
        m_pending.resize(0);
    }
    try {
        // Runs before the caller replaces the file, so a failure here leaves it untouched.
        m_archive->keep(rel, bytes);
    } catch (const AppError &e) {
        throw stopped(e);
    }
}

void RunJournal::endWrite(bool ok, const QStringList &errors)
{
    // The end is only buffered: it reaches the file with the next begin, finish() or the
    // destructor, and until then a resume settles it from the file's content.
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

void RunJournal::endUnit(int unit, const QStringList &errors, int failed, int heldBack, bool retry)
{
    // Not written at once: an entry that wrote no file is simply done again
    // if the run is killed before the next write.
    m_pending += errorLines(unit, errors);
    // A retry line makes finishing the run try the entry again; counts go on the unit line only
    // when one is nonzero: "unit\t5" or "unit\t5\t1\t0".
    if (retry)
        m_pending += line({"retry", QByteArray::number(unit)});
    else if (failed || heldBack)
        m_pending += line({"unit", QByteArray::number(unit), QByteArray::number(failed),
                           QByteArray::number(heldBack)});
    else
        m_pending += line({"unit", QByteArray::number(unit)});
    step(JournalStep::UnitEnded);
}

void RunJournal::staged()
{
    step(JournalStep::Staged);
}

void RunJournal::finish()
{
    // Set first so the destructor does not write the pending lines a second time.
    m_finished = true;
    if (!m_pending.isEmpty())
        m_file.write(m_pending);
    m_file.close();
    if (m_archive) {
        // An archive whose directory could not be written still reads entry
        // by entry: the run's writes stay undoable.
        try {
            m_archive->close();
        } catch (const AppError &) {
        }
        m_archive.reset();
    }
    // Retired only after the archive is closed, and with the archive names this process and
    // earlier ones recorded.
    retire(m_file.fileName(), m_keptFolder, m_archives);
    PruneKeptRuns(m_keptFolder, m_root, kKeptRunsLimit);
}

void RunJournal::setStepHook(std::function<void(JournalStep)> hook)
{
    stepHook() = std::move(hook);
}

void SetJournalAside(const QString &journalPath)
{
    // A previous aside is removed because rename does not replace an existing file; if the rename
    // still fails, the journal is deleted so it is not found again.
    const QString aside = journalPath + QStringLiteral(".ignored");
    QFile::remove(aside);
    if (!QFile::rename(journalPath, aside))
        QFile::remove(journalPath);
}

void DiscardJournal(const QString &journalPath)
{
    QFile file(journalPath);
    // Names come from the journal text, since no archive object lives in this process; an
    // unreadable file gives none, and retire() then deletes it.
    QStringList archives;
    if (file.open(QIODevice::ReadOnly))
        archives = archivesNamed(file.readAll());
    file.close();
    const QString kept = RunJournal::keptFolder(QFileInfo(journalPath).path() + u'/');
    retire(journalPath, kept, archives);
}
