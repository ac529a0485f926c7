// Going back after a bulk drop-rate run: every run keeps what its files held,
// undoing it puts that back where the files still hold what the run wrote,
// the undo can itself be undone, and a missing or damaged archive or a full
// disk stops before anything is lost.
#include "clock.h"
#include "errors.h"
#include "runtrees.h"
#include "runundo.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace RunTrees;

class TestDropUndo : public QObject {
    Q_OBJECT
private slots:
    void undoPutsBackWhatTheRunFound_data();
    void undoPutsBackWhatTheRunFound();
    void filesChangedSinceAreLeftAlone();
    void brokenArchiveRefusesTheUndo_data();
    void brokenArchiveRefusesTheUndo();
    void fullDiskWhileKeepingStopsTheRun();
    void archiveThatCannotBeMadeStopsTheRun();
    void interruptedRunIsUndoneWhole_data();
    void interruptedRunIsUndoneWhole();
    void oldestKeptRunsGo();
};

namespace {

RateAdjustment doubling()
{
    RateAdjustment a;
    a.op = RateOp::Multiply;
    a.operand = 2;
    a.includeCalls = true;
    return a;
}

const QStringList kBatchNames {"鹿", "新怪", "Boss", "新怪"};
const QStringList kBatchContent {"1/5 金币"};

void runOnce(const QString &kind, const ServerTree &tree, const QString &folder)
{
    if (kind == "调整全部") {
        AdjustDropFilesJournaled(tree.root(), kMonsters, doubling(), true, folder);
    } else if (kind == "调整当前") {
        RateAdjustment range;
        range.op = RateOp::Set;
        range.operand = 3;
        range.rangeOnly = true;
        range.lower = 10;
        range.upper = 20;
        AdjustDropFilesJournaled(tree.root(), {"怪0", "Boss"}, range, false, folder);
    } else {
        const BatchAddMode mode = kind == "追加"   ? BatchAddMode::Append
                                  : kind == "覆盖" ? BatchAddMode::Overwrite
                                                   : BatchAddMode::CreateOnly;
        BatchAddJournaled(tree.root(), kBatchContent, kBatchNames, mode, folder);
    }
}

KeptRun newest(const QString &folder, const ServerTree &tree)
{
    const QList<KeptRun> runs = ListKeptRuns(folder, tree.root());
    if (runs.isEmpty())
        qFatal("no kept run");
    return runs.first();
}

}  // namespace

void TestDropUndo::undoPutsBackWhatTheRunFound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("restored");
    QTest::newRow("调整全部 with includes") << "调整全部" << 6;
    QTest::newRow("调整当前 in a range") << "调整当前" << 2;
    QTest::newRow("爆率添加 追加, a file created") << "追加" << 3;
    QTest::newRow("爆率添加 覆盖") << "覆盖" << 3;
    QTest::newRow("爆率添加 新增: only the created file") << "新增" << 1;
}

void TestDropUndo::undoPutsBackWhatTheRunFound()
{
    QFETCH(QString, kind);
    QFETCH(int, restored);
    ServerTree tree = ServerTree::empty();
    writeTree(tree);
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    const auto before = snapshot(tree);
    runOnce(kind, tree, folder);
    const auto after = snapshot(tree);
    QVERIFY(after != before);

    const KeptRun run = newest(folder, tree);
    QCOMPARE(RunCaption(run.run), kind.startsWith(u'调') ? kind : QStringLiteral("爆率添加"));
    const UndoPlan plan = PlanUndo(run);
    QCOMPARE(int(plan.restore.size()), restored);
    QVERIFY(plan.changedSince.isEmpty());
    const UndoResult undone = UndoKeptRun(run, plan, folder);
    QCOMPARE(undone.restored, restored);
    QVERIFY(undone.failed.isEmpty());
    QCOMPARE(snapshot(tree), before);  // created files are gone again
    QVERIFY(PlanUndo(run).restore.isEmpty());  // nothing of the run is left to undo

    // The undo kept what it replaced: undone in turn, the run's files are back.
    const KeptRun undo = newest(folder, tree);
    QCOMPARE(RunCaption(undo.run), QStringLiteral("撤销"));
    QCOMPARE(undo.run.undoes, QFileInfo(run.journalPath).fileName());
    QCOMPARE(ListKeptRuns(folder, tree.root()).size(), 2);
    UndoKeptRun(undo, PlanUndo(undo), folder);
    QCOMPARE(snapshot(tree), after);
}

void TestDropUndo::filesChangedSinceAreLeftAlone()
{
    ServerTree tree = ServerTree::empty();
    writeTree(tree);
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    auto expected = snapshot(tree);
    runOnce("调整全部", tree, folder);
    // Edited by hand after the run, and removed after the run.
    tree.writeFile(kMon + "Boss.txt", "1/1 手改\r\n");
    QVERIFY(QFile::remove(tree.monItems() + "/怪0.txt"));
    expected.insert("Boss.txt", "1/1 手改\r\n");
    expected.remove("怪0.txt");

    const KeptRun run = newest(folder, tree);
    const UndoPlan plan = PlanUndo(run);
    QStringList changed = plan.changedSince;
    changed.sort();
    QCOMPARE(changed, QStringList({"Boss.txt", "怪0.txt"}));
    // One more edit between the question and the undo.
    tree.writeFile(kMon + "sub/inner.txt", "1/2 又改\r\n");
    expected.insert("sub/inner.txt", "1/2 又改\r\n");
    const UndoResult r = UndoKeptRun(run, plan, folder);
    QCOMPARE(snapshot(tree), expected);
    QVERIFY(r.changedSince.contains("sub/inner.txt"));
    QCOMPARE(r.restored, 3);
}

void TestDropUndo::brokenArchiveRefusesTheUndo_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("archive removed") << "remove"
                                     << "归档文件不存在";
    QTest::newRow("archive cut in half") << "truncate"
                                         << "归档已损坏";
    QTest::newRow("a byte changed in an entry") << "flip"
                                                << "归档已损坏";
    QTest::newRow("another file in its place") << "replace"
                                               << "归档已损坏";
}

void TestDropUndo::brokenArchiveRefusesTheUndo()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    ServerTree tree = ServerTree::empty();
    writeTree(tree);
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    runOnce("调整全部", tree, folder);
    const auto after = snapshot(tree);
    const KeptRun run = newest(folder, tree);
    QCOMPARE(run.archives.size(), 1);
    const QString archive = run.archives.first();
    QFile f(archive);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    if (damage == "remove") {
        QVERIFY(QFile::remove(archive));
    } else {
        if (damage == "truncate") {
            bytes.truncate(bytes.size() / 2);
        } else if (damage == "flip") {
            // The first byte of the first entry's kept content, past its
            // header (30 bytes, then the name and the extra field).
            const int dataAt = 30 + (quint8(bytes[26]) | quint8(bytes[27]) << 8) +
                               (quint8(bytes[28]) | quint8(bytes[29]) << 8);
            QVERIFY(dataAt < bytes.size());
            bytes[dataAt] = char(bytes[dataAt] ^ 0x5A);
        } else {
            bytes = "PK\x03\x04 not an archive of ours";
        }
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
    }
    try {
        PlanUndo(run);
        QFAIL("a broken archive must refuse the undo");
    } catch (const AppError &e) {
        QVERIFY2(e.text().startsWith("无法撤销：") && e.text().contains(reason),
                 qPrintable(e.text()));
    }
    QCOMPARE(snapshot(tree), after);
    QCOMPARE(ListKeptRuns(folder, tree.root()).size(), 1);
}

void TestDropUndo::fullDiskWhileKeepingStopsTheRun()
{
#ifndef Q_OS_LINUX
    QSKIP("a small full file system is set up with tmpfs only");
#else
    // The kept runs go to a small file system that fills up after the first
    // file's old bytes are kept.
    QTemporaryDir journals;
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", journals.path()}) !=
        0)
        QSKIP("cannot mount a small tmpfs here (needs root)");
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute("umount", {path}); }
    } unmount {journals.path()};
    const QString folder = journals.path() + u'/';
    ServerTree tree = ServerTree::empty();
    // Each file larger than a page even compressed: a full disk cannot take it.
    QRandomGenerator random(7);
    for (const char *name : {"A", "B", "C"}) {
        QByteArray bytes;
        while (bytes.size() < 16000)
            bytes += "1/10 " + QByteArray::number(random.generate64(), 36) + "\r\n";
        tree.writeFile(kMon + name + ".txt", bytes);
    }
    const auto before = snapshot(tree);
    bool filled = false;
    RunJournal::setStepHook([&](JournalStep step) {
        if (step != JournalStep::Began || filled)
            return;
        filled = true;
        QFile filler(folder + "filler");
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
    });
    try {
        AdjustDropFilesJournaled(tree.root(), {"A", "B", "C"}, doubling(), true, folder);
        RunJournal::setStepHook({});
        QFAIL("the run must stop when old bytes cannot be kept");
    } catch (const AppError &e) {
        RunJournal::setStepHook({});
        QVERIFY2(e.text().contains("无法保存文件原内容") && e.text().contains("运行已停止") &&
                     e.text().contains("B.txt") && e.text().contains("No space left on device"),
                 qPrintable(e.text()));
    }
    QVERIFY(filled);
    const auto after = snapshot(tree);
    QVERIFY(after.value("A.txt") != before.value("A.txt"));
    QCOMPARE(after.value("B.txt"), before.value("B.txt"));
    QCOMPARE(after.value("C.txt"), before.value("C.txt"));

    // With room again, the interrupted run's kept file is there to go back to.
    QVERIFY(QFile::remove(folder + "filler"));
    DiscardJournal(RunJournal::pathFor(folder, JournalKind::Adjust, tree.root()));
    const KeptRun run = newest(folder, tree);
    UndoKeptRun(run, PlanUndo(run), folder);
    QCOMPARE(snapshot(tree), before);
#endif
}

void TestDropUndo::archiveThatCannotBeMadeStopsTheRun()
{
#ifndef Q_OS_LINUX
    QSKIP("a file system without room for a new file is set up with tmpfs only");
#else
    // The folder of kept runs takes no new file at all (no inode left): the
    // run's archive cannot even be created, before the first file is kept.
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    const QString kept = RunJournal::keptFolder(folder);
    QVERIFY(QDir().mkpath(kept));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k,nr_inodes=1", "tmpfs", kept}) !=
        0)
        QSKIP("cannot mount a small tmpfs here (needs root)");
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute("umount", {path}); }
    } unmount {kept};
    ServerTree tree = ServerTree::empty();
    writeTree(tree);
    const auto before = snapshot(tree);
    try {
        AdjustDropFilesJournaled(tree.root(), kMonsters, doubling(), true, folder);
        QFAIL("the run must stop when its archive cannot be made");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains("无法保存文件原内容") && e.text().contains("运行已停止") &&
                     e.text().contains("No space left on device"),
                 qPrintable(e.text()));
    }
    QCOMPARE(snapshot(tree), before);
#endif
}

void TestDropUndo::interruptedRunIsUndoneWhole_data()
{
    QTest::addColumn<bool>("finish");
    QTest::newRow("finished after the kill") << true;
    QTest::newRow("not finished (the operator said no)") << false;
}

void TestDropUndo::interruptedRunIsUndoneWhole()
{
    QFETCH(bool, finish);
    ServerTree tree = ServerTree::empty();
    writeTree(tree);
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    const auto before = snapshot(tree);
    QProcess p;
    p.start(QStringLiteral(KILLRUN_PATH),
            QStringList {"adjust", tree.root(), folder, "began", "4"} + kMonsters);
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitStatus() == QProcess::CrashExit || p.exitCode() == 137);
    const UnfinishedRun found = FindUnfinishedRun(folder, JournalKind::Adjust, tree.root());
    QCOMPARE(found.state, UnfinishedRun::State::Found);
    QCOMPARE(found.archives.size(), 1);
    if (finish)
        FinishAdjustment(found);
    else
        DiscardJournal(found.journalPath);
    QVERIFY(snapshot(tree) != before);

    const KeptRun run = newest(folder, tree);
    QCOMPARE(run.archives.size(), finish ? 2 : 1);  // the finish kept its part apart
    UndoKeptRun(run, PlanUndo(run), folder);
    QCOMPARE(snapshot(tree), before);
}

void TestDropUndo::oldestKeptRunsGo()
{
    ServerTree tree = ServerTree::empty();
    writeTree(tree);
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    QDateTime t = QDateTime::fromString("2026-12-01T10:00:00", Qt::ISODate);
    Clock::setSource([&] { return t; });
    for (int i = 0; i < 3; ++i) {
        runOnce("追加", tree, folder);
        t = t.addSecs(60);
    }
    Clock::setSource({});
    const QString kept = RunJournal::keptFolder(folder);
    QList<KeptRun> runs = ListKeptRuns(folder, tree.root());
    QCOMPARE(runs.size(), 3);
    const KeptRun oldest = runs.last();
    QVERIFY(oldest.time < runs.first().time);
    PruneKeptRuns(kept, tree.root(), 2);
    runs = ListKeptRuns(folder, tree.root());
    QCOMPARE(runs.size(), 2);
    QVERIFY(!QFile::exists(oldest.journalPath));
    QVERIFY(!QFile::exists(oldest.archives.first()));
    QVERIFY(QFile::exists(runs.last().archives.first()));
}

QTEST_GUILESS_MAIN(TestDropUndo)
#include "test_dropundo.moc"
