// A drop-rate run converts files on several threads and finishes them in the
// order of its list: what it writes, its report, its journal and the old bytes
// it keeps are the same at one thread and at several, over the sample tree,
// the edge lines of the rate rules, files that fail and files that change while
// it runs; its preview and the write of a preview too; a run killed half-way
// leaves the same journal and files and finishes the same.
#include "clock.h"
#include "ratecases.h"
#include "runahead.h"
#include "runpreview.h"
#include "runtrees.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace RunTrees;

Q_DECLARE_METATYPE(RateAdjustment)

namespace {

constexpr int kThreads = 4;

// What a run leaves behind, all of it.
struct RunOutput {
    QMap<QString, QByteArray> files;
    QStringList report;
    int written = 0;
    int failed = 0;
    int heldBack = 0;
    QByteArray journal;  // the kept journal of the run
    QHash<QString, std::optional<QByteArray>> kept;  // its archive
    QList<int> progress;  // entries done, as each call said

    bool operator==(const RunOutput &) const = default;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The kept journal and archive of the one run journaled in folder.
void readKept(const QString &folder, RunOutput &out)
{
    const QDir kept(RunJournal::keptFolder(folder));
    const QStringList journals = kept.entryList({"*.journal"}, QDir::Files);
    const QStringList archives = kept.entryList({"*.zip"}, QDir::Files);
    QVERIFY(journals.size() <= 1 && archives.size() <= 1);
    if (!journals.isEmpty())
        out.journal = readAll(kept.filePath(journals.first()));
    if (!archives.isEmpty())
        out.kept = ReadRunArchive(kept.filePath(archives.first())).files;
}

class Threads {
public:
    explicit Threads(int n) { SetDropRunThreads(n); }
    ~Threads() { SetDropRunThreads(0); }
};

// Writes the files back as they were before a run.
void restore(const ServerTree &tree, const QMap<QString, QByteArray> &files)
{
    QCOMPARE(snapshot(tree).keys(), files.keys());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        tree.writeFile(kMon + it.key(), it.value());
}

// "调整全部" over names in tree from its original files, at threads, journaled
// in a folder of its own; during is called after each entry.
RunOutput adjusted(int threads, const ServerTree &tree, const QMap<QString, QByteArray> &original,
                   const QStringList &names, const RateAdjustment &adj,
                   const std::function<void(int)> &during = {})
{
    restore(tree, original);
    QTemporaryDir journals;
    RunOutput out;
    {
        Threads t(threads);
        const AdjustResult r = AdjustDropFilesJournaled(
            tree.root(), names, adj, true, journals.path() + u'/', [&](int done, int total) {
                out.progress.append(done);
                if (total != names.size())
                    out.progress.append(-total);
                if (during)
                    during(done);
            });
        out.report = r.errors;
        out.written = r.filesWritten;
        out.failed = r.filesFailed;
        out.heldBack = r.filesHeldBack;
    }
    out.files = snapshot(tree);
    readKept(journals.path() + u'/', out);
    return out;
}

void expectSame(const RunOutput &many, const RunOutput &one)
{
    QCOMPARE(many.files, one.files);
    QCOMPARE(many.report, one.report);
    QCOMPARE(many.written, one.written);
    QCOMPARE(many.failed, one.failed);
    QCOMPARE(many.heldBack, one.heldBack);
    QCOMPARE(many.journal, one.journal);
    QCOMPARE(many.kept, one.kept);
    QCOMPARE(many.progress, one.progress);
}

void expectSamePreview(const RunPreview &many, const RunPreview &one)
{
    QCOMPARE(many.files.size(), one.files.size());
    for (qsizetype i = 0; i < one.files.size(); ++i) {
        const PreviewFile &a = many.files.at(i), &b = one.files.at(i);
        QCOMPARE(a.rel, b.rel);
        QCOMPARE(a.path, b.path);
        QCOMPARE(a.label, b.label);
        QCOMPARE(a.main, b.main);
        QCOMPARE(a.oldBytes, b.oldBytes);
        QCOMPARE(a.newBytes, b.newBytes);
        QCOMPARE(a.encoding, b.encoding);
        QCOMPARE(a.writes, b.writes);
        QCOMPARE(a.linesChanged, b.linesChanged);
        QCOMPARE(a.linesRefused, b.linesRefused);
        QCOMPARE(a.refusedLines, b.refusedLines);
        QCOMPARE(a.refused, b.refused);
        QCOMPARE(a.why, b.why);
        QCOMPARE(a.heldBack, b.heldBack);
    }
    QCOMPARE(many.report, one.report);
    QCOMPARE(many.filesChanged, one.filesChanged);
    QCOMPARE(many.filesRefused, one.filesRefused);
    QCOMPARE(many.linesChanged, one.linesChanged);
}

RunPreview previewed(int threads, const ServerTree &tree, const QStringList &names,
                     const RateAdjustment &adj)
{
    Threads t(threads);
    return PreviewAdjustment(tree.root(), names, adj, true);
}

QByteArray utf8Bom(const QString &text)
{
    return "\xEF\xBB\xBF" + text.toUtf8();
}

RateAdjustment withIncludes(RateAdjustment a)
{
    a.includeCalls = true;
    return a;
}

// The main files of a folder as the run's list names them, and the hand-made ones.
QStringList monsterNames(const ServerTree &tree)
{
    QStringList names = kMonsters;
    for (const QString &file : QDir(tree.monItems()).entryList({"*.txt"}, QDir::Files))
        names.append(file.chopped(4));
    return names;
}

}  // namespace

class TestRunThreads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void sampleTreeSameOnAnyThreads_data();
    void sampleTreeSameOnAnyThreads();
    void rateEdgeLinesSameOnAnyThreads();
    void failingFilesReportedAsOnOneThread();
    void fileChangedDuringRunAsOnOneThread();
    void includeRewrittenInPlaceAsOnOneThread();
    void changedSincePreviewAsOnOneThread();
    void killedRunLeavesAndFinishesTheSame_data();
    void killedRunLeavesAndFinishesTheSame();

private:
    QByteArray m_temp;
};

void TestRunThreads::initTestCase()
{
    // The trees in memory where there is such a folder: every file a run
    // writes is flushed, and a disk's flushes would make up most of the time.
    m_temp = qgetenv("TMPDIR");
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

void TestRunThreads::cleanupTestCase()
{
    if (m_temp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_temp);
}

void TestRunThreads::init()
{
    Clock::setSource([] { return QDateTime(QDate(2026, 12, 16), QTime(3, 0), Qt::UTC); });
}

void TestRunThreads::cleanup()
{
    Clock::setSource({});
    RunJournal::setStepHook({});
}

void TestRunThreads::sampleTreeSameOnAnyThreads_data()
{
    QTest::addColumn<RateAdjustment>("adjustment");
    QTest::newRow("乘 2, includes (some included by many)")
        << withIncludes(rateAdjustment(RateOp::Multiply, 2));
    QTest::newRow("除 3, main files only") << rateAdjustment(RateOp::Divide, 3);
    QTest::newRow("等于 5 in 1-50, includes")
        << withIncludes(rateAdjustment(RateOp::Set, 5, true, 1, 50));
}

void TestRunThreads::sampleTreeSameOnAnyThreads()
{
    QFETCH(RateAdjustment, adjustment);
    SampleTreeOptions options = ServerTree::smallOptions();
    options.monsters = 120;
    ServerTree tree(options);
    writeTree(tree);
    const QStringList names = monsterNames(tree);
    const auto original = snapshot(tree);

    const RunOutput one = adjusted(1, tree, original, names, adjustment);
    QVERIFY(one.files != original);
    QVERIFY(!one.journal.isEmpty() && !one.kept.isEmpty());
    expectSame(adjusted(kThreads, tree, original, names, adjustment), one);

    restore(tree, original);
    const RunPreview shownOne = previewed(1, tree, names, adjustment);
    const RunPreview shownMany = previewed(kThreads, tree, names, adjustment);
    expectSamePreview(shownMany, shownOne);
    QCOMPARE(snapshot(tree), original);
}

void TestRunThreads::rateEdgeLinesSameOnAnyThreads()
{
    // Every edge line in a file of its own, and all of them in one more, under
    // each adjustment the table uses.
    ServerTree tree = ServerTree::empty();
    QStringList names;
    QString all;
    int n = 0;
    for (const RateCase &c : rateCases()) {
        const QString name = QStringLiteral("edge%1").arg(n++);
        tree.writeFile(kMon + name + ".txt", utf8Bom(c.line + "\r\n;end\r\n"));
        names.append(name);
        all += c.line + "\r\n";
    }
    tree.writeFile(kMon + "all.txt", utf8Bom(all));
    names.append("all");
    const auto original = snapshot(tree);
    QList<RateAdjustment> seen;
    for (const RateCase &c : rateCases()) {
        const RateAdjustment &a = c.adjustment;
        if (std::any_of(seen.cbegin(), seen.cend(), [&](const RateAdjustment &s) {
                return s.op == a.op && s.operand == a.operand && s.rangeOnly == a.rangeOnly &&
                       s.lower == a.lower && s.upper == a.upper;
            }))
            continue;
        seen.append(a);
        const RunOutput one = adjusted(1, tree, original, names, a);
        expectSame(adjusted(kThreads, tree, original, names, a), one);
        if (QTest::currentTestFailed())
            qWarning() << "adjustment" << int(a.op) << a.operand;
    }
}

void TestRunThreads::failingFilesReportedAsOnOneThread()
{
    // Files that cannot be read or decoded, an include that leads out of the
    // folder or back to its own file, an include that fails for several
    // monsters, a link out of the tree: each reported, its group left alone.
    ServerTree tree = ServerTree::empty();
    QTemporaryDir outside;
    QFile out(outside.path() + "/x.txt");
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write("1/10 outside\r\n") > 0);
    out.close();
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("m%1").arg(i);
        QByteArray text = "1/" + QByteArray::number(10 + i) + " a\r\n";
        switch (i % 8) {
        case 0: text = "1/10 \x81\r\n"; break;  // does not decode
        case 1: text += "#CALL [bad.txt]\r\n"; break;  // an include that does not decode
        case 2: text += "#CALL [..\\..\\x.txt]\r\n"; break;  // out of the folder
        case 3: text += "#CALL [" + name.toUtf8() + ".txt]\r\n"; break;  // itself
        case 4: text += "#CALL [shared.txt]\r\n#CALL [missing.txt]\r\n"; break;
        case 5: text += "1/abc refused\r\n#CALL [shared.txt]\r\n"; break;
        default: break;
        }
        tree.writeFile(kMon + name + ".txt", text);
        names.append(name);
    }
    tree.writeFile(kMon + "bad.txt", "1/5 \x81\xFF\r\n");
    tree.writeFile(kMon + "shared.txt", "1/100 shared\r\n");
    QVERIFY(QFile::link(out.fileName(), tree.monItems() + "/link.txt"));
    names.insert(17, "link");
    names.insert(3, "NoFile");
    names.insert(9, "m12");  // named twice
    const auto original = snapshot(tree);
    const RateAdjustment adj = withIncludes(rateAdjustment(RateOp::Multiply, 2));

    const RunOutput one = adjusted(1, tree, original, names, adj);
    QVERIFY(one.failed > 0 && one.heldBack > 0);
    expectSame(adjusted(kThreads, tree, original, names, adj), one);
    restore(tree, original);
    expectSamePreview(previewed(kThreads, tree, names, adj), previewed(1, tree, names, adj));
}

void TestRunThreads::fileChangedDuringRunAsOnOneThread()
{
    // Another program rewrites files the run has not reached yet (threads may
    // have read them already): the run adjusts what they hold when it gets
    // there, as a run on one thread does.
    ServerTree tree = ServerTree::empty();
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("m%1").arg(i);
        tree.writeFile(kMon + name + ".txt", "1/" + QByteArray::number(100 + i) + " a\r\n");
        names.append(name);
    }
    const auto original = snapshot(tree);
    const RateAdjustment adj = rateAdjustment(RateOp::Add, 1);
    auto meddle = [&](int done) {
        if (done % 5 == 1)
            tree.writeFile(kMon + names.at(done + 2) + ".txt", "1/7 changed, and longer\r\n");
    };
    const RunOutput one = adjusted(1, tree, original, names, adj, meddle);
    QCOMPARE(one.files.value("m3.txt"), QByteArray("1/8\tchanged, and longer\r\n"));
    expectSame(adjusted(kThreads, tree, original, names, adj, meddle), one);
}

void TestRunThreads::includeRewrittenInPlaceAsOnOneThread()
{
    // Every monster includes one file, which each entry rewrites to the same
    // size, perhaps within the file system's time resolution of the last
    // write: its size and time alone cannot tell that a thread read it before
    // the run rewrote it.
    ServerTree tree = ServerTree::empty();
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("m%1").arg(i);
        tree.writeFile(kMon + name + ".txt", "1/10 a\r\n#CALL [shared.txt]\r\n");
        names.append(name);
    }
    tree.writeFile(kMon + "shared.txt", "1/100\tshared\r\n");
    const auto original = snapshot(tree);
    const RateAdjustment adj = withIncludes(rateAdjustment(RateOp::Add, 1));
    const RunOutput one = adjusted(1, tree, original, names, adj);
    QCOMPARE(one.files.value("shared.txt"), QByteArray("1/160\tshared\r\n"));
    for (int round = 0; round < 3; ++round)
        expectSame(adjusted(kThreads, tree, original, names, adj), one);
}

void TestRunThreads::changedSincePreviewAsOnOneThread()
{
    SampleTreeOptions options = ServerTree::smallOptions();
    options.monsters = 60;
    ServerTree tree(options);
    writeTree(tree);
    const QStringList names = monsterNames(tree);
    const RateAdjustment adj = withIncludes(rateAdjustment(RateOp::Multiply, 3));
    const RunPreview preview = previewed(kThreads, tree, names, adj);
    // Changed since: a main file, and a file that several include.
    tree.writeFile(kMon + "怪0.txt", "1/3 changed\r\n");
    tree.writeFile(kMon + "common.txt", gbk("1/100 金条\r\n1/5 changed\r\n"));
    const auto original = snapshot(tree);
    auto written = [&](int threads) {
        restore(tree, original);
        QTemporaryDir journals;
        Threads t(threads);
        RunOutput out;
        const AdjustResult r = WriteAdjustment(preview, journals.path() + u'/');
        out.report = r.errors;
        out.written = r.filesWritten;
        out.failed = r.filesFailed;
        out.files = snapshot(tree);
        readKept(journals.path() + u'/', out);
        return out;
    };
    const RunOutput one = written(1);
    QVERIFY(one.report.join(u'\n').contains(QString::fromUtf16(kChangedSincePreview)));
    expectSame(written(kThreads), one);
}

void TestRunThreads::killedRunLeavesAndFinishesTheSame_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("at");
    QTest::newRow("a main file's write begun") << "began" << 9;
    QTest::newRow("an entry staged") << "staged" << 6;
    QTest::newRow("a write ended") << "ended" << 4;
    QTest::newRow("an entry without a write ended") << "unit" << 1;
}

void TestRunThreads::killedRunLeavesAndFinishesTheSame()
{
    QFETCH(QString, step);
    QFETCH(int, at);
    SampleTreeOptions options = ServerTree::smallOptions();
    options.monsters = 40;
    ServerTree tree(options);
    writeTree(tree);
    const QStringList names = monsterNames(tree);
    const auto original = snapshot(tree);
    struct Left {
        QMap<QString, QByteArray> files;
        QByteArray journal;
        RunOutput finished;
    };
    auto killedAndFinished = [&](int threads) {
        restore(tree, original);
        QTemporaryDir journals;
        const QString folder = journals.path() + u'/';
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KILLRUN_THREADS", QString::number(threads));
        run.setProcessEnvironment(env);
        run.start(KILLRUN_PATH,
                  QStringList {"adjust", tree.root(), folder, step, QString::number(at)} + names);
        Left left;
        if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::CrashExit)
            return left;
        left.files = snapshot(tree);
        // The archive's name carries the time of the run.
        left.journal = QString::fromUtf8(
                           readAll(RunJournal::pathFor(folder, JournalKind::Adjust, tree.root())))
                           .replace(QRegularExpression("archive\t[^\n]*"), "archive")
                           .toUtf8();
        Threads t(threads);
        const UnfinishedRun found = FindUnfinishedRun(folder, JournalKind::Adjust, tree.root());
        const AdjustResult r = FinishAdjustment(found);
        left.finished.report = r.errors;
        left.finished.written = r.filesWritten;
        left.finished.files = snapshot(tree);
        return left;
    };
    const Left one = killedAndFinished(1);
    QVERIFY2(!one.journal.isEmpty(), "the run was killed at the step");
    const Left many = killedAndFinished(kThreads);
    QCOMPARE(many.files, one.files);
    QCOMPARE(many.journal, one.journal);
    QCOMPARE(many.finished.files, one.finished.files);
    QCOMPARE(many.finished.report, one.finished.report);
    QCOMPARE(many.finished.written, one.finished.written);
}

QTEST_GUILESS_MAIN(TestRunThreads)
#include "test_runthreads.moc"
