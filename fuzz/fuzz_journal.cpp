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
    // a link out of the folder.
    void reset() const
    {
        QDir(mon).removeRecursively();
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
    return a.kind == b.kind && a.root == b.root && a.files == b.files && sameRule && sameAdd;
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

// One file write of the simulated run.
struct Write {
    int unit = 0;
    QString rel;
    bool main = false;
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
    QStringList rels;  // the main file of each entry; empty: the entry writes none
    for (int k = 0; k < entries; ++k) {
        const QString name = fuzzString(fdp, 16);
        run.files << (run.kind == JournalKind::Adjust ? DropFile::mainFileName(name) : name);
        const bool writable = !DropFile::hasControlCharacter(name) && !name.trimmed().isEmpty();
        rels << (writable ? DropFile::mainFileName(name) : QString());
        if (writable)
            t.put(rels.last(), "old\n");
    }
    const QString journalPath = RunJournal::pathFor(t.journals, run.kind, t.root);
    auto journalSize = [&] { return QFileInfo(journalPath).size(); };

    QList<Write> writes;
    QList<KillPoint> points;
    QList<std::pair<int, int>> unitEnds;  // (entry, begins before it) of entries without a file
    {
        auto journal = RunJournal::start(t.journals, run);
        points << KillPoint {journalSize(), 0, 0, true};
        auto write = [&](int unit, const QString &rel, bool main, bool ok) {
            Write w {unit, rel, main, ok, "new " + QByteArray::number(writes.size()) + '\n'};
            journal->beginWrite(unit, rel, w.bytes, main,
                                fdp.ConsumeBool() ? QStringList {fuzzString(fdp, 12)} : QStringList());
            const int begun = int(writes.size()) + 1;
            points << KillPoint {journalSize(), int(writes.size()), begun, false};
            if (w.ok)
                w.ok = t.put(rel, w.bytes);
            writes << w;
            points << KillPoint {journalSize(), int(writes.size()), begun, true};
            journal->endWrite(w.ok, w.ok ? QStringList() : QStringList {fuzzString(fdp, 12)});
        };
        for (int unit = 0; unit < entries; ++unit) {
            if (run.kind == JournalKind::Adjust && !rels[unit].isEmpty())
                for (int k = fdp.ConsumeIntegralInRange(0, 2); k > 0; --k)
                    write(unit, QStringLiteral("sub/i%1.txt").arg(fdp.ConsumeIntegralInRange(0, 2)),
                          false, fdp.ConsumeBool());
            if (rels[unit].isEmpty() || fdp.ConsumeIntegralInRange(0, 3) == 0) {
                journal->endUnit(unit, QStringList {fuzzString(fdp, 12)});
                unitEnds << std::pair {unit, int(writes.size())};
            } else {
                write(unit, rels[unit], true, fdp.ConsumeBool());
            }
        }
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
    QMap<QString, QByteArray> files;
    for (const Write &w : writes)
        files.insert(w.rel, "old\n");
    QStringList doneFiles;
    int written = 0;
    for (int i = 0; i < p.settled; ++i) {
        if (!writes[i].ok)
            continue;
        files[writes[i].rel] = writes[i].bytes;
        if (!doneFiles.contains(writes[i].rel))
            doneFiles << writes[i].rel;
        ++written;
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        t.put(it.key(), it.value());

    const UnfinishedRun u = FindUnfinishedRun(t.journals, run.kind, t.root);
    checkPlan(u, run.kind);
    FUZZ_CHECK(u.state == UnfinishedRun::State::Found);
    FUZZ_CHECK(sameRun(u.run, run));
    FUZZ_CHECK(u.doneFiles == doneFiles);
    FUZZ_CHECK(u.writes == written);
    FUZZ_CHECK(u.openWrite == (p.begun > 0 && !endsVisible));
    // Whether the journal holds the end of what happened before write i
    // (or of write i itself).
    auto endInJournal = [&](int beginsBefore) {
        return beginsBefore < p.begun || (endsVisible && beginsBefore == p.begun);
    };
    for (int unit = 0; unit < entries; ++unit) {
        bool mainWritten = false, mainFailed = false;
        QStringList includes;
        for (int i = 0; i < p.settled; ++i) {
            const Write &w = writes[i];
            if (w.unit != unit)
                continue;
            if (w.main && w.ok)
                mainWritten = true;
            else if (w.main)
                mainFailed = endInJournal(i + 1);
            else if (w.ok)
                includes << w.rel;
        }
        bool ended = false;
        for (const auto &[e, beginsBefore] : unitEnds)
            ended = ended || (e == unit && endInJournal(beginsBefore));
        if (mainWritten || ended)
            FUZZ_CHECK(!u.remaining.contains(unit));
        else if (!mainFailed)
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
