// The journal of bulk drop-file runs: a run killed at any step leaves a journal
// that says truthfully what was written, and finishing it gives what one
// uninterrupted run gives; journals that are not sound are not used.
#include "dropfile.h"
#include "errors.h"
#include "fixture.h"
#include "maintenance.h"
#include "runjournal.h"
#include "serverpaths.h"
#include "textfile.h"
#include "unwritable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Paths below are relative to the server root, as ServerTree::writeFile and readFile take them;
// snapshot keys instead are relative to monItems() and start with '/'.
const QString kMon = QStringLiteral("Mir200/Envir/MonItems/");

// Encodes through TextFile::encodeCodePage, for the files meant to be in the code page rather than
// in BOM-marked UTF-8 or UTF-16.
QByteArray gbk(const QString &s)
{
    return TextFile::encodeCodePage(s);
}

// Monsters whose files hold rate lines, includes (one included twice, one in a
// subfolder), an error line, three encodings, and a monster without a file.
const QStringList kMonsters = {"鹿", "骷髅\\王", "Boss", "NoFile", "怪0", "怪1", "怪2", "怪3"};

// Every test builds two trees from this so that one gets an uninterrupted run for reference and
// the other the killed run, and the two snapshots must end equal. The monster name "骷髅\\王" is
// matched by 骷髅-王.txt, as the expected write lists show.
ServerTree makeTree()
{
    ServerTree tree = ServerTree::empty();
    // Both include lines name common.txt, the second with a leading backslash and trailing text,
    // and the data rows count common.txt as written once for both of them.
    tree.writeFile(kMon + "鹿.txt", gbk(";鹿\r\n1/10 金币\r\n#call [common.txt]\r\n"
                                        "#CALL [\\common.txt] again\r\n1/abc 坏\r\n"));
    tree.writeFile(kMon + "骷髅-王.txt",
                   "\xEF\xBB\xBF" +
                       QStringLiteral("1/20 祝福油\r\n#CALL [sub\\inner.txt]\r\n").toUtf8());
    const QString boss = QStringLiteral("1/30 屠龙\r\n");
    // The bytes are FF FE followed by the QString's raw UTF-16 code units, two bytes each.
    tree.writeFile(kMon + "Boss.txt",
                   QByteArray("\xFF\xFE", 2) +
                       QByteArray(reinterpret_cast<const char *>(boss.utf16()), boss.size() * 2));
    tree.writeFile(kMon + "common.txt", gbk("1/100 金条\r\n"));
    tree.writeFile(kMon + "sub/inner.txt", "1/7 x\r\n");
    // Four plain files at the end of the list give the later kill points (up to the ninth write)
    // somewhere to land.
    for (int i = 0; i < 4; ++i)
        tree.writeFile(kMon + QStringLiteral("怪%1.txt").arg(i), "1/10 x\r\n");
    return tree;
}

// Maps every file under MonItems, subfolders included, to its bytes; two trees compare equal only
// when they hold the same relative names with the same bytes, so a doubled adjustment, a
// duplicated block or a leftover temporary all show up. Files that cannot be opened are left out.
QMap<QString, QByteArray> snapshot(const ServerTree &tree)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(tree.monItems(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            all.insert(path.mid(tree.monItems().size()), f.readAll());
    }
    return all;
}

// Report lines name their tree; two trees compare by the rest.
QStringList relative(QStringList lines, const ServerTree &tree)
{
    // The reference and the killed tree live in different temporary folders, so each tree's
    // absolute MonItems folder is replaced by the same placeholder before report lines are
    // compared.
    for (QString &l : lines)
        l.replace(ServerPaths::monItemsFolder(tree.root()), QStringLiteral("<MonItems>"));
    return lines;
}

// Runs the helper, which kills itself at the n-th time the run reaches step.
void runKilled(const QString &kind, const ServerTree &tree, const QString &folder,
               const QString &step, int n, const QStringList &names)
{
    // Either a crash exit or exit code 137 counts as killed; a normal exit with any other code
    // fails with the helper's stderr.
    QProcess p;
    p.start(QStringLiteral(KILLRUN_PATH),
            QStringList {kind, tree.root(), folder, step, QString::number(n)} + names);
    QVERIFY2(p.waitForFinished(60000), "the helper did not end");
    QVERIFY2(p.exitStatus() == QProcess::CrashExit || p.exitCode() == 137,
             qPrintable(QStringLiteral("the run was not killed: exit %1 %2")
                            .arg(p.exitCode())
                            .arg(QString::fromUtf8(p.readAllStandardError()))));
}

// Multiply by 2 with includes followed; the reference runs use it, so the killed "adjust" runs
// must come out identical to it.
RateAdjustment doubling()
{
    RateAdjustment adj;
    adj.op = RateOp::Multiply;
    adj.operand = 2;
    adj.includeCalls = true;
    return adj;
}

// The names hold a blank and one with a control character, which write nothing and count as the
// two failures, and 新怪, which has no file and gets one.
const QStringList kBatchContent = {QStringLiteral("1/5 金币"), QStringLiteral("1/9 屠龙")};
const QStringList kBatchNames = {"鹿", "", "新怪", "Boss", QStringLiteral("坏\x01名"), "骷髅\\王"};

// Gives an empty string when the journal cannot be opened, so a contains() check on it fails
// rather than erroring.
QString journalText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// Each slot that uses journals gets its own QTemporaryDir as journal folder, so no case sees
// another's journal.
class TestRunJournal : public QObject {
    Q_OBJECT
private slots:
    void killedAdjustmentFinishesLikeOneRun_data();
    void killedAdjustmentFinishesLikeOneRun();
    void killedBatchAddFinishesLikeOneRun_data();
    void killedBatchAddFinishesLikeOneRun();
    void writeThatFailedIsDoneAgain_data();
    void writeThatFailedIsDoneAgain();
    void staleTemporariesAreRemoved_data();
    void staleTemporariesAreRemoved();
    void finishedRunLeavesNoJournal();
    void lineCutByTheKillIsDropped();
    void unsoundJournalsAreNotUsed_data();
    void unsoundJournalsAreNotUsed();
    void journalsAreKeptPerServerRoot();
    void journalOfTheFirstFormatIsFinished_data();
    void journalOfTheFirstFormatIsFinished();
};

void TestRunJournal::killedAdjustmentFinishesLikeOneRun_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("n");
    // step is the point at which the helper kills itself, n which occurrence of it, done the files
    // the journal must call written and remaining the count of monster entries left of the eight.
    // Trace for "main file written, not confirmed": the second write is 鹿.txt's, so common.txt and
    // 鹿.txt are done and 鹿's entry is no longer remaining, 8 - 1 = 7; after "first include
    // confirmed" the entry is still open, so 8 remain.
    QTest::addColumn<int>("againAt");  // kill the finishing run too at this "began" (0: no)
    QTest::addColumn<QStringList>("done");
    QTest::addColumn<int>("remaining");
    // Writes in order: common (for both of its include lines), 鹿 | sub/inner, 骷髅-王 | Boss |
    // (NoFile) | 怪0..怪3.
    QTest::newRow("before the first write") << "began" << 1 << 0 << QStringList() << 8;
    QTest::newRow("first include written, not confirmed")
        << "written" << 1 << 0 << QStringList {"common.txt"} << 8;
    QTest::newRow("first include confirmed")
        << "ended" << 1 << 0 << QStringList {"common.txt"} << 8;
    QTest::newRow("group written beside its files, none replaced")
        << "staged" << 1 << 0 << QStringList() << 8;
    QTest::newRow("main file written, not confirmed")
        << "written" << 2 << 0 << QStringList {"common.txt", "鹿.txt"} << 7;
    QTest::newRow("before a subfolder include")
        << "began" << 3 << 0 << QStringList {"common.txt", "鹿.txt"} << 7;
    QTest::newRow("after a subfolder include")
        << "ended" << 3 << 0 << QStringList {"common.txt", "鹿.txt", "sub/inner.txt"} << 7;
    // An entry that wrote nothing is recorded with the next write: done again.
    QTest::newRow("after the monster without a file")
        << "unit" << 1 << 0
        << QStringList {"common.txt", "鹿.txt", "sub/inner.txt", "骷髅-王.txt", "Boss.txt"} << 5;
    // The ninth write is the last one: common, 鹿, inner, 骷髅-王, Boss and 怪0..怪3.
    QTest::newRow("last write, not confirmed")
        << "written" << 9 << 0
        << QStringList {"common.txt", "鹿.txt",  "sub/inner.txt", "骷髅-王.txt", "Boss.txt",
                        "怪0.txt",    "怪1.txt", "怪2.txt",       "怪3.txt"}
        << 0;
    // The finishing run is killed at its third "began" and the result must still equal one run.
    QTest::newRow("killed again while finishing")
        << "ended" << 1 << 3 << QStringList {"common.txt"} << 8;
    // Neither kill let the write happen: no file failed, and the counts say so.
    QTest::newRow("killed before a write, and again while finishing")
        << "began" << 2 << 1 << QStringList {"common.txt"} << 8;
}

void TestRunJournal::killedAdjustmentFinishesLikeOneRun()
{
    QFETCH(QString, step);
    QFETCH(int, n);
    QFETCH(int, againAt);
    QFETCH(QStringList, done);
    QFETCH(int, remaining);
    QTemporaryDir journals;
    // The journal folder is passed with a trailing '/', as everywhere in this file.
    const QString folder = journals.path() + u'/';

    ServerTree once = makeTree();
    const AdjustResult expected =
        AdjustDropFilesJournaled(once.root(), kMonsters, doubling(), true, folder);
    // The uninterrupted run must remove its own journal when it completes.
    QVERIFY(!QFile::exists(RunJournal::pathFor(folder, JournalKind::Adjust, once.root())));

    ServerTree killed = makeTree();
    const auto before = snapshot(killed);
    runKilled("adjust", killed, folder, step, n, kMonsters);
    UnfinishedRun found = FindUnfinishedRun(folder, JournalKind::Adjust, killed.root());
    QCOMPARE(found.state, UnfinishedRun::State::Found);
    QCOMPARE(found.doneFiles, done);
    QCOMPARE(found.remaining.size(), remaining);
    QCOMPARE(found.run.adjustment.op, RateOp::Multiply);
    QCOMPARE(found.run.adjustment.operand, 2.0);
    QVERIFY(found.run.adjustment.includeCalls);
    // What the journal calls not done is untouched.
    const auto now = snapshot(killed);
    // Each remaining entry whose file the journal does not call done must still hold its bytes
    // from before the kill, so finishing cannot apply the rule twice to it.
    for (int unit : std::as_const(found.remaining)) {
        const QString file = found.run.files.at(unit);
        if (!found.doneFiles.contains(file))
            QCOMPARE(now.value(file), before.value(file));
    }

    // A second kill, during the finishing run, must leave a journal that is still found and
    // usable.
    if (againAt) {
        runKilled("finish-adjust", killed, folder, "began", againAt, {});
        found = FindUnfinishedRun(folder, JournalKind::Adjust, killed.root());
        QCOMPARE(found.state, UnfinishedRun::State::Found);
    }
    // Finishing must reach the same files, errors and counts as one uninterrupted run; a file
    // adjusted before the kill and again after would end at four times the rate and fail the
    // snapshot compare.
    const AdjustResult finished = FinishAdjustment(found);
    QCOMPARE(snapshot(killed), snapshot(once));
    QCOMPARE(relative(finished.errors, killed), relative(expected.errors, once));
    QCOMPARE(finished.filesWritten, expected.filesWritten);
    QCOMPARE(finished.filesFailed, expected.filesFailed);
    QCOMPARE(finished.filesHeldBack, expected.filesHeldBack);
    // The finishing run removes the journal it finished.
    QVERIFY(!QFile::exists(found.journalPath));
}

void TestRunJournal::killedBatchAddFinishesLikeOneRun_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("n");
    // Units are the six names. "after the blank line" leaves 5: 鹿 is written and the blank is
    // still open. "before the third write" leaves 3: Boss, the bad name and 骷髅\\王.
    QTest::addColumn<int>("remaining");
    // Writes: 鹿, 新怪, Boss, 骷髅-王; the blank line and the bad name write nothing.
    QTest::newRow("first file written, not confirmed") << "written" << 1 << 5;
    QTest::newRow("after the blank line") << "unit" << 1 << 5;
    QTest::newRow("before the third write") << "began" << 3 << 3;
    QTest::newRow("last file written, not confirmed") << "written" << 4 << 0;
}

void TestRunJournal::killedBatchAddFinishesLikeOneRun()
{
    QFETCH(QString, step);
    QFETCH(int, n);
    QFETCH(int, remaining);
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';

    ServerTree once = makeTree();
    const BatchAddResult expected =
        BatchAddJournaled(once.root(), kBatchContent, kBatchNames, BatchAddMode::Append, folder);
    ServerTree killed = makeTree();
    runKilled("batchadd", killed, folder, step, n, kBatchNames);
    const UnfinishedRun found = FindUnfinishedRun(folder, JournalKind::BatchAdd, killed.root());
    QCOMPARE(found.state, UnfinishedRun::State::Found);
    QCOMPARE(found.run.content, kBatchContent);
    QCOMPARE(found.run.files, kBatchNames);
    QCOMPARE(found.remaining.size(), remaining);
    const BatchAddResult finished = FinishBatchAdd(found);
    // Appending twice would duplicate the block: each file has it once.
    QCOMPARE(snapshot(killed), snapshot(once));
    // Counts must match one run, so names handled before the kill are neither lost nor counted
    // twice.
    QCOMPARE(finished.total, expected.total);
    QCOMPARE(finished.successes, expected.successes);
    QCOMPARE(finished.failures, expected.failures);
    QCOMPARE(relative(finished.report, killed), relative(expected.report, once));
    QVERIFY(!QFile::exists(found.journalPath));
}

void TestRunJournal::writeThatFailedIsDoneAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusing");  // refuses writes until the run is killed
    QTest::addColumn<bool>(
        "fullDisk");  // the folder of that file is full, else the file is read-only
    // failedUnit is the index in the name list of the entry whose write was refused.
    QTest::addColumn<int>("n");  // killed when this write has ended
    QTest::addColumn<int>("failedUnit");
    QTest::addColumn<QStringList>("done");
    // Writes: common, 鹿 | (骷髅-王 fails) | Boss: the failure is journaled with Boss's write.
    const QStringList adjusted = {"common.txt", "鹿.txt", "Boss.txt"};
    QTest::newRow("adjust: a main file") << "adjust"
                                         << "骷髅-王.txt" << false << 3 << 1 << adjusted;
    QTest::newRow("adjust: an included file") << "adjust"
                                              << "sub/inner.txt" << false << 3 << 1 << adjusted;
    QTest::newRow("adjust: an included file on a full disk")
        << "adjust"
        << "sub/inner.txt" << true << 3 << 1 << adjusted;
    // Writes: 鹿, 新怪, Boss (fails) | 骷髅-王.
    QTest::newRow("batch add: a file")
        << "batchadd"
        << "Boss.txt" << false << 4 << 3 << QStringList {"鹿.txt", "新怪.txt", "骷髅-王.txt"};
}

void TestRunJournal::writeThatFailedIsDoneAgain()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusing);
    QFETCH(bool, fullDisk);
    QFETCH(int, n);
    QFETCH(int, failedUnit);
    QFETCH(QStringList, done);
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    // The helper kind string doubles as the switch between the adjustment and the batch add.
    const bool adjust = kind == "adjust";
    const QStringList names = adjust ? kMonsters : kBatchNames;

    ServerTree once = makeTree();
    if (adjust)
        AdjustDropFilesJournaled(once.root(), names, doubling(), true, folder);
    else
        BatchAddJournaled(once.root(), kBatchContent, names, BatchAddMode::Append, folder);

    // A file that cannot be written, then the run is killed.
    ServerTree killed = makeTree();
    const QByteArray original = killed.readFile(kMon + refusing);
    {
        const QString path = killed.monItems() + u'/' + refusing;
        // On a full disk the lock is put on the folder holding the file, else on the file itself;
        // the block scope releases it before finishing, so the retry can write.
        Unwritable lock(fullDisk ? QFileInfo(path).path() : path,
                        fullDisk ? Unwritable::Kind::FullFolder : Unwritable::Kind::File);
        if (!lock.ok())
            QSKIP("cannot make a file refuse writes here");
        runKilled(kind, killed, folder, "ended", n, names);
        // The refused write must have left the file's bytes as they were.
        QCOMPARE(killed.readFile(kMon + refusing), original);
    }
    const UnfinishedRun found = FindUnfinishedRun(
        folder, adjust ? JournalKind::Adjust : JournalKind::BatchAdd, killed.root());
    QCOMPARE(found.state, UnfinishedRun::State::Found);
    QCOMPARE(found.failedUnits, QList<int> {failedUnit});
    // A failed entry is marked for retry and counted among the remaining.
    QVERIFY(found.remaining.contains(failedUnit));
    QCOMPARE(found.doneFiles, done);
    QVERIFY(!found.errors.join('\n').contains("文件读写失败"));  // its failure is no longer the end

    // Finished once the file takes writes again: as one run without the failure.
    if (adjust) {
        const AdjustResult r = FinishAdjustment(found);
        // The retried write succeeds now, so no file counts as failed.
        QCOMPARE(r.filesFailed, 0);
    } else {
        const BatchAddResult r = FinishBatchAdd(found);
        QCOMPARE(r.failures, 2);  // the blank line and the bad name, as in one run
    }
    QCOMPARE(snapshot(killed), snapshot(once));
}

void TestRunJournal::staleTemporariesAreRemoved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("link");  // a link to 鹿.txt under that name
    QTest::addColumn<bool>("removed");
    // Rows trace the name rule: a .txt file name (any case, with something before it) followed by
    // six letters of mixed case is removed; a single-case or capitalised word, five letters, a
    // digit, another extension, a link or a file written after the run start are kept.
    QTest::newRow("a save's temporary file") << "鹿.txt.AbCdEf" << 7200 << false << true;
    QTest::newRow("in a subfolder") << "sub/inner.txt.qWeRty" << 7200 << false << true;
    QTest::newRow("extension in capitals") << "Boss.TXT.xYzabc" << 7200 << false << true;
    QTest::newRow("written during the run") << "鹿.txt.AbCdEf" << -5 << false << false;
    QTest::newRow("a word: the operator's copy") << "鹿.txt.backup" << 7200 << false << false;
    QTest::newRow("a word in capitals") << "鹿.txt.BACKUP" << 7200 << false << false;
    QTest::newRow("a capitalised word") << "鹿.txt.Before" << 7200 << false << false;
    QTest::newRow("five letters") << "鹿.txt.AbCdE" << 7200 << false << false;
    QTest::newRow("a digit") << "鹿.txt.AbCd3f" << 7200 << false << false;
    QTest::newRow("not a drop file's") << "鹿.ini.AbCdEf" << 7200 << false << false;
    QTest::newRow("no name before the extension") << ".txt.AbCdEf" << 7200 << false << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a link") << "Boss.txt.AbCdEf" << 7200 << true << false;
#endif
}

// The file's modification time is set ageSeconds before runStart; a negative age puts it after the
// run start, like a save from another window.
void TestRunJournal::staleTemporariesAreRemoved()
{
    QFETCH(QString, name);
    QFETCH(int, ageSeconds);
    QFETCH(bool, link);
    QFETCH(bool, removed);
    ServerTree tree = makeTree();
    const QString path = tree.monItems() + u'/' + name;
    if (link)
        QVERIFY(QFile::link(QStringLiteral("鹿.txt"), path));
    else
        tree.writeFile(kMon + name, "1/10 half a fi");
    // The run starts now; the file was last written ageSeconds before.
    const QDateTime runStart = QDateTime::currentDateTimeUtc();
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(runStart.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    auto expected = snapshot(tree);
    if (removed)
        expected.remove(u'/' + name);
    // The return value is the count of files removed, here 1 or 0.
    QCOMPARE(RemoveStaleTemporaries(tree.root(), runStart), removed ? 1 : 0);
    QCOMPARE(snapshot(tree), expected);
}

// A finished adjustment and a finished batch add, overwrite mode included, each leave the journal
// folder empty.
void TestRunJournal::finishedRunLeavesNoJournal()
{
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    ServerTree tree = makeTree();
    AdjustDropFilesJournaled(tree.root(), kMonsters, doubling(), false, folder);
    BatchAddJournaled(tree.root(), kBatchContent, kBatchNames, BatchAddMode::Overwrite, folder);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    QCOMPARE(FindUnfinishedRun(folder, JournalKind::Adjust, tree.root()).state,
             UnfinishedRun::State::None);
    // A refused run starts no journal.
    RateAdjustment zero;
    // A default RateAdjustment is refused with AppError, and the folder stays empty, so the
    // refusal comes before any journal is written.
    QVERIFY_THROWS_EXCEPTION(AppError,
                             AdjustDropFilesJournaled(tree.root(), kMonsters, zero, true, folder));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

void TestRunJournal::lineCutByTheKillIsDropped()
{
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    ServerTree tree = makeTree();
    // The third ended write is inner.txt's, after 鹿 is done, leaving 7 entries as in the data
    // rows.
    runKilled("adjust", tree, folder, "ended", 3, kMonsters);  // 鹿 done
    const QString path = RunJournal::pathFor(folder, JournalKind::Adjust, tree.root());
    // The kill came in the middle of an entry: half of a "begin".
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // No newline ends this half line, as a kill mid-write would leave it; the reader must drop
        // it with a note containing "不完整" and keep everything before it.
        f.write("begin\t1\tsub%5Cinn");
    }
    const UnfinishedRun found = FindUnfinishedRun(folder, JournalKind::Adjust, tree.root());
    QCOMPARE(found.state, UnfinishedRun::State::Found);
    QCOMPARE(found.remaining.size(), 7);
    QVERIFY(found.notes.first().contains("不完整"));
    FinishAdjustment(found);
    ServerTree once = makeTree();
    // The reference run is made afterwards in the same journal folder; it removes its journal when
    // it completes, so it cannot disturb the finished one.
    AdjustDropFilesJournaled(once.root(), kMonsters, doubling(), true, folder);
    QCOMPARE(snapshot(tree), snapshot(once));
}

void TestRunJournal::unsoundJournalsAreNotUsed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("why");
    // A sound header with the <ROOT> placeholder; each row breaks one thing, and why is the text
    // the reason must contain. File names in the journal are escaped, as the "%ZZ" row shows.
    const QByteArray head = "KORVEL-DROPRATE-JOURNAL\t1\nkind\tadjust\nroot\t<ROOT>\nscope\tall\n"
                            "rule\t2\t2\t2\t2\t0\t1\n";
    QTest::newRow("another program's file") << QByteArray("hello\nworld\n") << "不是本程序";
    QTest::newRow("empty") << QByteArray() << "不是本程序";
    QTest::newRow("garbled entry") << head + "file\t鹿.txt\nrun\nbegin\tzero\t鹿.txt\tab\tmain\n"
                                   << "无法识别";
    QTest::newRow("unit out of the list") << head + "file\t鹿.txt\nrun\nunit\t5\n"
                                          << "无法识别";
    QTest::newRow("more include lines than a file holds")
        << head + "file\t鹿.txt\nrun\nbegin\t0\tcommon.txt\tab\tcall\t2000000\n"
        << "无法识别";
    QTest::newRow("unknown keyword") << head + "file\t鹿.txt\nrun\nrm\t-rf\n"
                                     << "无法识别";
    QTest::newRow("bad escape") << head + "file\t%ZZ\nrun\n"
                                << "无法识别";
    QTest::newRow("header never finished") << head + "file\t鹿.txt\n"
                                           << "尚未开始";
    QTest::newRow("list names a file outside") << head + "file\t..%2F..%2Fpasswd\nrun\n"
                                               << "不在爆率目录内";
    QTest::newRow("list names a path") << head + "file\tsub/x.txt\nrun\n"
                                       << "不在爆率目录内";
    QTest::newRow("write outside the folder")
        << head + "file\t鹿.txt\nrun\nbegin\t0\t../../Mud2/x.txt\tab\tcall\n"
        << "不在爆率目录内";
    // out is the link that the test makes inside MonItems to a folder outside it.
    QTest::newRow("write through a link out of the folder")
        << head + "file\t鹿.txt\nrun\nbegin\t0\tout/x.txt\tab\tcall\n"
        << "不在爆率目录内";
    QTest::newRow("another server root")
        << QByteArray(head).replace("<ROOT>", "/elsewhere") + "run\n"
        << "另一个服务端目录";
}

void TestRunJournal::unsoundJournalsAreNotUsed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, why);
    QTemporaryDir journals, outside;
    const QString folder = journals.path() + u'/';
    ServerTree tree = makeTree();
    // The link lets a path that looks inside MonItems lead outside it.
    QVERIFY(QFile::link(outside.path(), tree.monItems() + "/out"));
    const QString path = RunJournal::pathFor(folder, JournalKind::Adjust, tree.root());
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(text).replace("<ROOT>", tree.root().toUtf8()));
    }
    const auto before = snapshot(tree);
    const UnfinishedRun found = FindUnfinishedRun(folder, JournalKind::Adjust, tree.root());
    // An unsound journal is Ignored with a reason and offers no entries, and the drop files are
    // left untouched throughout.
    QCOMPARE(found.state, UnfinishedRun::State::Ignored);
    QVERIFY2(found.ignoredWhy.contains(why), qPrintable(found.ignoredWhy));
    QVERIFY(found.remaining.isEmpty());
    // Setting aside renames the journal with ".ignored", after which no unfinished run is found.
    SetJournalAside(path);
    QVERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(path + ".ignored"));
    QCOMPARE(FindUnfinishedRun(folder, JournalKind::Adjust, tree.root()).state,
             UnfinishedRun::State::None);
    QCOMPARE(snapshot(tree), before);
}

void TestRunJournal::journalsAreKeptPerServerRoot()
{
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    // Both trees share one journal folder, so the journal must be chosen by kind and by root
    // together.
    ServerTree a = makeTree(), b = makeTree();
    runKilled("adjust", a, folder, "ended", 1, kMonsters);
    runKilled("batchadd", b, folder, "ended", 1, kBatchNames);
    QCOMPARE(FindUnfinishedRun(folder, JournalKind::Adjust, a.root()).state,
             UnfinishedRun::State::Found);
    QCOMPARE(FindUnfinishedRun(folder, JournalKind::BatchAdd, a.root()).state,
             UnfinishedRun::State::None);
    QCOMPARE(FindUnfinishedRun(folder, JournalKind::Adjust, b.root()).state,
             UnfinishedRun::State::None);
    QCOMPARE(FindUnfinishedRun(folder, JournalKind::BatchAdd, b.root()).state,
             UnfinishedRun::State::Found);
    // A trailing separator names the same root.
    QCOMPARE(FindUnfinishedRun(folder, JournalKind::Adjust, a.root() + "/").state,
             UnfinishedRun::State::Found);
    // The journal is plain text with tab-separated fields; the first write is recorded as unit 0
    // and the include's name.
    QVERIFY(journalText(RunJournal::pathFor(folder, JournalKind::Adjust, a.root()))
                .contains("begin\t0\tcommon.txt"));
}

// The hash the first journals gave the announced bytes: 64-bit FNV-1a.
QByteArray firstFormatHash(const QByteArray &bytes)
{
    // The FNV-1a offset basis; each byte is XORed in and then multiplied by the prime, and the
    // result reads "<size>-<hex>", so an empty input gives "0-cbf29ce484222325".
    quint64 h = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        h ^= quint8(c);
        h *= 0x100000001b3ULL;
    }
    return QByteArray::number(bytes.size()) + '-' + QByteArray::number(h, 16);
}

void TestRunJournal::journalOfTheFirstFormatIsFinished_data()
{
    // written decides whether 怪1.txt already holds the bytes its open "begin" line announces; done
    // must follow that.
    QTest::addColumn<bool>("written");  // whether the kill came after the file's replace
    QTest::addColumn<int>("againAt");  // kill the finishing run too at this "began" (0: no)
    QTest::addColumn<QStringList>("done");
    QTest::newRow("last file written") << true << 0 << QStringList {"怪0.txt", "怪1.txt"};
    QTest::newRow("last file not written") << false << 0 << QStringList {"怪0.txt"};
    // The finishing run goes on in the journal's own format.
    QTest::newRow("killed again while finishing")
        << false << 1 << QStringList {"怪0.txt", "怪1.txt"};
}

void TestRunJournal::journalOfTheFirstFormatIsFinished()
{
    QFETCH(bool, written);
    QFETCH(int, againAt);
    QFETCH(QStringList, done);
    QTemporaryDir journals;
    const QString folder = journals.path() + u'/';
    const QStringList monsters = {"怪0", "怪1", "怪2"};
    ServerTree once = makeTree();
    AdjustDropFilesJournaled(once.root(), monsters, doubling(), true, folder);

    // An earlier build doubled 怪0 and was killed around the write of 怪1.
    ServerTree killed = makeTree();
    // This is what doubling "1/10 x" gives in the reference run, so both kill points can reach the
    // same end.
    const QByteArray doubled = "1/20\tx\r\n";
    killed.writeFile(kMon + "怪0.txt", doubled);
    if (written)
        killed.writeFile(kMon + "怪1.txt", doubled);
    const QString path = RunJournal::pathFor(folder, JournalKind::Adjust, killed.root());
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A journal by hand: header, three files, unit 0 begun, done and confirmed, then an open
        // "begin" for unit 1 that never ended.
        f.write("KORVEL-DROPRATE-JOURNAL\t1\nkind\tadjust\nroot\t" + killed.root().toUtf8() +
                "\nscope\tall\nrule\t2\t2\t2\t2\t0\t1\nfile\t怪0.txt\nfile\t怪1.txt\n"
                "file\t怪2.txt\nrun\nbegin\t0\t怪0.txt\t" +
                firstFormatHash(doubled) +
                "\tmain\ndone\t0\t怪0.txt\nunit\t0\nbegin\t1\t怪1.txt\t" +
                firstFormatHash(doubled) + "\tmain\n");
    }
    UnfinishedRun found = FindUnfinishedRun(folder, JournalKind::Adjust, killed.root());
    QCOMPARE(found.state, UnfinishedRun::State::Found);
    QVERIFY(found.openWrite);
    QCOMPARE(found.openWriteHappened, written);
    if (againAt) {
        // Killed after its own write of 怪1.txt, so the open write must now read as having happened
        // in both rows.
        runKilled("finish-adjust", killed, folder, "written", againAt, {});
        found = FindUnfinishedRun(folder, JournalKind::Adjust, killed.root());
        QCOMPARE(found.state, UnfinishedRun::State::Found);
        QVERIFY(found.openWriteHappened);
    }
    QCOMPARE(found.doneFiles, done);
    FinishAdjustment(found);
    QCOMPARE(snapshot(killed), snapshot(once));
    QVERIFY(!QFile::exists(path));
}

// No widgets are needed, since the run functions are called directly.
QTEST_GUILESS_MAIN(TestRunJournal)
#include "test_runjournal.moc"
