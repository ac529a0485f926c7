// The journal of bulk drop-file runs. Two kinds of input:
// - one that starts with "K" is a journal's text ("$ROOT" stands for the
//   server root): what the reader makes of it never names a file outside the
//   drop-rate folder, never plans an entry twice or one the list lacks, and a
//   journal it refuses yields no plan;
// - any other drives a run through the journal (the list, the rule, each
//   entry's writes and their outcomes) and kills it at one of its steps,
//   maybe cutting the last append short: the reader then finds that run,
//   with exactly the files that hold their new bytes as written, none of the
//   entries whose main file was written and all of the entries not begun
//   still to do, and each entry still to do with exactly the included files
//   it already wrote.
// Either way, a run the reader found, resumed and killed again at once reads
// as the same run with the same plan and the same counts.
#include "dropfile.h"
#include "fuzzpaths.h"
#include "fuzzsupport.h"
#include "runjournal.h"
#include "serverpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

struct Tree {
    QTemporaryDir dir {fuzzTempTemplate()};
    QString root = dir.filePath(QStringLiteral("server"));
    QString mon = ServerPaths::monItemsFolder(root);
    QString journals = dir.filePath(QStringLiteral("journals")) + u'/';
    QString outside = dir.filePath(QStringLiteral("outside"));
    QString folder;  // the drop-rate folder, canonical

    Tree()
    {
        QDir().mkpath(journals);
        QDir().mkpath(outside);
        reset();
        folder = FuzzPaths::realPath(QFile::encodeName(mon).toStdString());
    }
    // The drop-rate folder as every input finds it: two files, a subfolder and
    // a link out of the folder; no journal and no kept run.
    void reset() const
    {
        QDir(mon).removeRecursively();
        QDir(RunJournal::keptFolder(journals)).removeRecursively();
        QDir().mkpath(mon + QStringLiteral("sub"));
        put(QStringLiteral("a.txt"), "old\n");
        put(QStringLiteral("sub/b.txt"), "old\n");
        QFile::link(outside, mon + QStringLiteral("out"));
        for (JournalKind kind : {JournalKind::Adjust, JournalKind::BatchAdd})
            QFile::remove(RunJournal::pathFor(journals, kind, root));
    }
    bool put(const QString &rel, const QByteArray &bytes) const
    {
        QFile f(DropFile::resolveInclude(root, rel));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    QByteArray get(const QString &rel) const
    {
        QFile f(DropFile::resolveInclude(root, rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
};

Tree &tree()
{
    static Tree t;
    return t;
}

bool sameRun(const JournalRun &a, const JournalRun &b)
{
    const RateAdjustment &x = a.adjustment, &y = b.adjustment;
    const bool sameRule = a.kind == JournalKind::BatchAdd ||
                          (x.op == y.op && x.operand == y.operand && x.lower == y.lower &&
                           x.upper == y.upper && x.rangeOnly == y.rangeOnly &&
                           x.includeCalls == y.includeCalls && a.all == b.all);
    const bool sameAdd = a.kind == JournalKind::Adjust || (a.mode == b.mode && a.content == b.content);
    return a.kind == b.kind && a.root == b.root && a.files == b.files && a.undoes == b.undoes &&
           sameRule && sameAdd;
}

// What holds for any plan the reader makes.
void checkPlan(const UnfinishedRun &u, JournalKind kind)
{
    FUZZ_CHECK(u.state != UnfinishedRun::State::None);
    if (u.state == UnfinishedRun::State::Ignored) {
        FUZZ_CHECK(!u.ignoredWhy.isEmpty() && u.doneFiles.isEmpty() && u.remaining.isEmpty());
        return;
    }
    FUZZ_CHECK(u.run.kind == kind);
    FUZZ_CHECK(QDir::cleanPath(u.run.root) == QDir::cleanPath(tree().root));
    auto inside = [](const QString &rel) {
        const QString target = FuzzPaths::writeTarget(DropFile::resolveInclude(tree().root, rel));
        return target.isEmpty() || FuzzPaths::under(target, tree().folder);
    };
    for (const QString &rel : u.doneFiles)
        FUZZ_CHECK(inside(rel));
    for (qsizetype k = 0; k < u.remaining.size(); ++k) {
        FUZZ_CHECK(u.remaining[k] >= 0 && u.remaining[k] < u.run.files.size());
        FUZZ_CHECK(k == 0 || u.remaining[k - 1] < u.remaining[k]);
    }
    for (auto it = u.doneIncludes.cbegin(); it != u.doneIncludes.cend(); ++it) {
        FUZZ_CHECK(u.remaining.contains(it.key()));
        for (const QString &rel : it.value())
            FUZZ_CHECK(inside(rel));
    }
    FUZZ_CHECK(u.writes >= u.doneFiles.size() && u.failedWrites >= 0);
}

// A run resumed and killed at once has the same plan and counts.
void checkResume(const UnfinishedRun &u, JournalKind kind)
{
    RunJournal::resume(u).reset();
    const UnfinishedRun again = FindUnfinishedRun(tree().journals, kind, tree().root);
    FUZZ_CHECK(again.state == UnfinishedRun::State::Found);
    FUZZ_CHECK(sameRun(again.run, u.run));
    FUZZ_CHECK(again.doneFiles == u.doneFiles);
    FUZZ_CHECK(again.remaining == u.remaining);
    FUZZ_CHECK(again.doneIncludes == u.doneIncludes);
    FUZZ_CHECK(again.errors == u.errors);
    FUZZ_CHECK(again.archives == u.archives);
    FUZZ_CHECK(again.writes == u.writes);
    FUZZ_CHECK(again.failedWrites == u.failedWrites);
    FUZZ_CHECK(!again.openWrite);
}

void journalText(const QByteArray &input)
{
    const Tree &t = tree();
    QByteArray text = input;
    text.replace("$ROOT", t.root.toUtf8());
    const JournalKind kind =
        text.contains("kind\tbatchadd") ? JournalKind::BatchAdd : JournalKind::Adjust;
    QFile f(RunJournal::pathFor(t.journals, kind, t.root));
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(text) == text.size());
    f.close();
    const UnfinishedRun u = FindUnfinishedRun(t.journals, kind, t.root);
    checkPlan(u, kind);
    if (u.state == UnfinishedRun::State::Found)
        checkResume(u, kind);
}

QString fuzzString(FuzzedDataProvider &fdp, size_t max)
{
    return QString::fromUtf8(QByteArray::fromStdString(fdp.ConsumeRandomLengthString(max)));
}

enum class Role { Main, Call, Undo };

// One file write of the simulated run.
struct Write {
    int unit = 0;
    QString rel;
    Role role = Role::Main;
    int applications = 1;
    bool ok = false;
    QByteArray bytes;
};

// A step the process can be killed at: the journal's size then, how many
// writes had reached the disk (or failed), how many had begun, and whether
// the next append may be cut short there.
struct KillPoint {
    qint64 size = 0;
    int settled = 0;
    int begun = 0;
    bool cuttable = false;
};

// An entry that ended without a file of its own, and how many writes had
// begun before (its end goes with the next one).
struct UnitEnd {
    int unit = 0;
    int beginsBefore = 0;
    bool retry = false;
};

const QStringList kIncludes = {QStringLiteral("sub/i0.txt"), QStringLiteral("sub/i1.txt"),
                               QStringLiteral("sub/i2.txt")};

// A run as the program runs it: an adjusted entry writes its included files,
// then its main file; an include that cannot be written leaves the group as
// it was (the ones written are put back) and the entry is done again later,
// as is one whose main file cannot be written.
struct Simulation {
    FuzzedDataProvider &fdp;
    const Tree &t;
    RunJournal &journal;
    QString journalPath;
    QMap<QString, QByteArray> disk;
    QList<Write> writes;
    QList<KillPoint> points;
    QList<UnitEnd> ends;

    qint64 journalSize() const { return QFileInfo(journalPath).size(); }

    QStringList someLines()
    {
        return fdp.ConsumeBool() ? QStringList {fuzzString(fdp, 12)} : QStringList();
    }

    bool write(int unit, const QString &rel, Role role, int applications, bool ok,
               const QByteArray &bytes)
    {
        switch (role) {
        case Role::Main: journal.beginWrite(unit, rel, bytes, true, someLines()); break;
        case Role::Call: journal.beginIncludeWrite(unit, rel, bytes, applications); break;
        case Role::Undo: journal.beginUndo(unit, rel, bytes); break;
        }
        const int begun = int(writes.size()) + 1;
        points << KillPoint {journalSize(), int(writes.size()), begun, false};
        ok = ok && t.put(rel, bytes);
        if (ok)
            disk[rel] = bytes;
        writes << Write {unit, rel, role, applications, ok, bytes};
        points << KillPoint {journalSize(), int(writes.size()), begun, true};
        journal.endWrite(ok, ok ? QStringList() : QStringList {fuzzString(fdp, 12)});
        return ok;
    }

    QByteArray newBytes() const { return "new " + QByteArray::number(writes.size()) + '\n'; }

    void endUnit(int unit, bool retry)
    {
        journal.endUnit(unit, someLines(), retry ? 1 : 0, retry ? 1 : 0, retry);
        ends << UnitEnd {unit, int(writes.size()), retry};
    }

    void putBack(int unit, const QList<std::pair<QString, QByteArray>> &written)
    {
        for (const auto &[rel, before] : written)
            write(unit, rel, Role::Undo, 1, fdp.ConsumeIntegralInRange(0, 7) != 0, before);
    }

    void entry(int unit, const QString &mainRel, bool adjust)
    {
        if (mainRel.isEmpty() || fdp.ConsumeIntegralInRange(0, 4) == 0) {
            endUnit(unit, false);
            return;
        }
        QList<std::pair<QString, QByteArray>> written;
        QStringList group;  // the included files, in the order they are written
        if (adjust) {
            const int first = fdp.ConsumeIntegralInRange(0, 2);
            for (int k = fdp.ConsumeIntegralInRange(0, 2); k > 0; --k)
                group << kIncludes[(first + k) % 3];
        }
        // What each file of the group holds is kept before any is written.
        journal.keep(mainRel, disk.value(mainRel));
        for (const QString &rel : group)
            journal.keep(rel, disk.value(rel));
        if (adjust) {
            for (const QString &rel : group) {
                const QByteArray before = disk.value(rel);
                if (!write(unit, rel, Role::Call, fdp.ConsumeIntegralInRange(1, 2),
                           fdp.ConsumeIntegralInRange(0, 3) != 0, newBytes())) {
                    putBack(unit, written);
                    endUnit(unit, true);
                    return;
                }
                written << std::pair {rel, before};
            }
        }
        if (!write(unit, mainRel, Role::Main, 1, fdp.ConsumeBool(), newBytes()))
            putBack(unit, written);
    }
};

void killedRun(FuzzedDataProvider &fdp)
{
    const Tree &t = tree();
    JournalRun run;
    run.kind = fdp.ConsumeBool() ? JournalKind::Adjust : JournalKind::BatchAdd;
    run.root = t.root;
    if (run.kind == JournalKind::Adjust) {
        run.adjustment.op = RateOp(fdp.ConsumeIntegralInRange(0, 4));
        run.adjustment.operand = fdp.ConsumeFloatingPoint<double>();
        run.adjustment.lower = fdp.ConsumeIntegral<int>();
        run.adjustment.upper = fdp.ConsumeIntegral<int>();
        run.adjustment.rangeOnly = fdp.ConsumeBool();
        run.adjustment.includeCalls = fdp.ConsumeBool();
        run.all = fdp.ConsumeBool();
    } else {
        run.mode = BatchAddMode(fdp.ConsumeIntegralInRange(0, 2));
        for (int k = fdp.ConsumeIntegralInRange(0, 3); k > 0; --k)
            run.content << fuzzString(fdp, 24);
    }
    const int entries = fdp.ConsumeIntegralInRange(1, 6);
    QStringList mains;  // the main file of each entry; empty: the entry writes none
    QMap<QString, QByteArray> initial;
    for (const QString &rel : kIncludes)
        initial.insert(rel, "old\n");
    for (int k = 0; k < entries; ++k) {
        const QString name = fuzzString(fdp, 16);
        run.files << (run.kind == JournalKind::Adjust ? DropFile::mainFileName(name) : name);
        const bool writable = !DropFile::hasControlCharacter(name) && !name.trimmed().isEmpty();
        mains << (writable ? DropFile::mainFileName(name) : QString());
        if (writable)
            initial.insert(mains.last(), "old\n");
    }
    for (auto it = initial.cbegin(); it != initial.cend(); ++it)
        t.put(it.key(), it.value());

    const QString journalPath = RunJournal::pathFor(t.journals, run.kind, t.root);
    QList<Write> writes;
    QList<KillPoint> points;
    QList<UnitEnd> ends;
    {
        auto journal = RunJournal::start(t.journals, run);
        Simulation sim {fdp, t, *journal, journalPath, initial, {}, {}, {}};
        sim.points << KillPoint {sim.journalSize(), 0, 0, true};
        for (int unit = 0; unit < entries; ++unit)
            sim.entry(unit, mains[unit], run.kind == JournalKind::Adjust);
        writes = sim.writes;
        points = sim.points;
        ends = sim.ends;
    }
    QByteArray full;
    {
        QFile f(journalPath);
        FUZZ_CHECK(f.open(QIODevice::ReadOnly));
        full = f.readAll();
    }

    // The kill: the journal as it was then, and every file as it was then. A
    // kill while the next write was being announced leaves part of that
    // line, after the whole lines that went with it (the ends of the writes
    // and entries before).
    const KillPoint p = points[fdp.ConsumeIntegralInRange<int>(0, int(points.size()) - 1)];
    qint64 cut = p.size;
    bool endsVisible = false;
    if (p.cuttable && p.begun < writes.size() && fdp.ConsumeBool()) {
        const qint64 next = points[2 * p.begun + 1].size;
        const qint64 lineStart = full.lastIndexOf('\n', next - 2) + 1;
        FUZZ_CHECK(lineStart >= p.size);
        cut = fdp.ConsumeIntegralInRange<qint64>(lineStart + 1, next - 1);
        endsVisible = true;
    }
    FUZZ_CHECK(QFile::resize(journalPath, cut));
    QMap<QString, QByteArray> disk = initial;
    // The adjustments the files hold: each write of an entry that was not put back.
    QList<Write> held;
    for (int i = 0; i < p.settled; ++i) {
        const Write &w = writes[i];
        if (!w.ok)
            continue;
        disk[w.rel] = w.bytes;
        if (w.role == Role::Undo)
            held.removeIf([&](const Write &h) { return h.unit == w.unit && h.rel == w.rel; });
        else
            held << w;
    }
    for (auto it = disk.cbegin(); it != disk.cend(); ++it)
        t.put(it.key(), it.value());
    QStringList doneFiles;
    int written = 0;
    for (const Write &w : std::as_const(held)) {
        if (!doneFiles.contains(w.rel))
            doneFiles << w.rel;
        written += w.applications;
    }

    const UnfinishedRun u = FindUnfinishedRun(t.journals, run.kind, t.root);
    checkPlan(u, run.kind);
    FUZZ_CHECK(u.state == UnfinishedRun::State::Found);
    FUZZ_CHECK(sameRun(u.run, run));
    FUZZ_CHECK(u.doneFiles == doneFiles);
    FUZZ_CHECK(u.writes == written);
    FUZZ_CHECK(u.openWrite == (p.begun > 0 && !endsVisible));
    for (int unit = 0; unit < entries; ++unit) {
        bool mainWritten = false;
        QStringList includes;
        for (const Write &w : std::as_const(held)) {
            if (w.unit != unit)
                continue;
            if (w.role == Role::Main)
                mainWritten = true;
            else
                for (int a = 0; a < w.applications; ++a)
                    includes << w.rel;
        }
        // An entry that had nothing to write and said so is done.
        bool ended = false;
        for (const UnitEnd &e : ends)
            ended = ended || (e.unit == unit && !e.retry &&
                              (e.beginsBefore < p.begun ||
                               (endsVisible && e.beginsBefore == p.begun)));
        if (mainWritten)
            FUZZ_CHECK(!u.remaining.contains(unit));
        else if (!ended)
            FUZZ_CHECK(u.remaining.contains(unit));
        if (u.remaining.contains(unit))
            FUZZ_CHECK(u.doneIncludes.value(unit) == includes);
    }
    checkResume(u, run.kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tree().reset();
    if (size > 0 && data[0] == 'K') {
        journalText(fuzzBytes(data, size));
        return 0;
    }
    FuzzedDataProvider fdp(data, size);
    killedRun(fdp);
    return 0;
}
