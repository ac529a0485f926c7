// The preview of a bulk drop-rate run: it shows exactly what the run then
// writes (file by file, byte by byte, with the same report), writes nothing
// itself, and the write of a preview leaves alone a file that changed since.
#include "dropfile.h"
#include "errors.h"
#include "ratecases.h"
#include "runpreview.h"
#include "runtrees.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace RunTrees;

// Registers both enums as metatypes so QTest::addColumn and QFETCH can carry them in the
// data-driven tests below.
Q_DECLARE_METATYPE(RateAdjustment)
Q_DECLARE_METATYPE(BatchAddMode)

class TestDropPreview : public QObject {
    Q_OBJECT
private slots:
    void rateLineShownAsWritten_data();
    void rateLineShownAsWritten();
    void sampleTreeShownAsWritten_data();
    void sampleTreeShownAsWritten();
    void batchAddShownAsWritten_data();
    void batchAddShownAsWritten();
    void previewWritesNothing();
    void cancelledPreviewEndsEarly();
    void fileChangedSincePreviewIsLeftAlone_data();
    void fileChangedSincePreviewIsLeftAlone();
    void sideBySideRowsMarkChangedRates();
    void chanceText_data();
    void chanceText();
};

namespace {

// The files a run changed (present before or not), relative to the drop-rate folder.
QStringList changedFiles(const QMap<QString, QByteArray> &before,
                         const QMap<QString, QByteArray> &after)
{
    // Only the after map is walked: a name counts as changed when before lacks it or holds other
    // bytes, so a file present only in before (removed by the run) is never listed. QMap iterates
    // in key order, so the list comes out sorted.
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            changed.append(it.key());
    }
    return changed;
}

// What the preview says of every file against what the run did to its twin.
void expectShownAsRun(const RunPreview &preview, const QMap<QString, QByteArray> &before,
                      const QMap<QString, QByteArray> &after)
{
    const QStringList changed = changedFiles(before, after);
    QStringList shown;
    // Only files whose outcome is Changes are collected; unchanged and refused entries must not
    // appear in the run's changed list.
    for (const PreviewFile &f : preview.files) {
        if (f.outcome() == PreviewFile::Outcome::Changes)
            shown.append(f.rel);
    }
    // Sorted to match the key order of changedFiles, so the order of preview.files does not matter
    // but each changed file must be shown exactly once.
    shown.sort();
    QCOMPARE(shown, changed);
    for (const QString &rel : changed)
        QCOMPARE(preview.find(rel)->newBytes, after.value(rel));
    QCOMPARE(preview.filesChanged, int(changed.size()));
}

}  // namespace

void TestDropPreview::rateLineShownAsWritten_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<RateAdjustment>("adjustment");
    QTest::addColumn<RateLineOutcome>("outcome");
    QTest::addColumn<QString>("result");
    // One row per shared rate case, named after it, so a failure points at the case.
    for (const RateCase &c : rateCases())
        QTest::newRow(c.name) << c.line << c.adjustment << c.outcome << c.result;
}

void TestDropPreview::rateLineShownAsWritten()
{
    QFETCH(QString, line);
    QFETCH(RateAdjustment, adjustment);
    QFETCH(RateLineOutcome, outcome);
    QFETCH(QString, result);
    const QByteArray bytes = "\xEF\xBB\xBF" + (line + "\r\n;end").toUtf8();
    // Two identical trees: one is previewed and later written from the preview, the other is run
    // directly, so both routes can be compared byte for byte.
    ServerTree shown = ServerTree::empty(), ran = ServerTree::empty();
    shown.writeFile(kMon + "A.txt", bytes);
    ran.writeFile(kMon + "A.txt", bytes);
    QTemporaryDir journals;

    const RunPreview preview = PreviewAdjustment(shown.root(), {"A"}, adjustment, true);
    const AdjustResult run =
        AdjustDropFilesJournaled(ran.root(), {"A"}, adjustment, true, journals.path() + "/a/");
    QCOMPARE(preview.files.size(), 1);
    const PreviewFile &f = preview.files.first();
    QCOMPARE(f.newBytes, ran.readFile(kMon + "A.txt"));
    // Both reports go through relative() because they name paths under two different roots.
    QCOMPARE(relative(preview.report, shown), relative(run.errors, ran));
    // A rewrite that yields the same text is no change: a Rewritten case whose result equals its
    // line expects linesChanged 0.
    const bool changes = outcome == RateLineOutcome::Rewritten && result != line;
    QCOMPARE(f.linesChanged, changes ? 1 : 0);
    QCOMPARE(f.linesRefused, outcome == RateLineOutcome::Error ? 1 : 0);
    QCOMPARE(preview.linesRefused, f.linesRefused);
    QCOMPARE(f.refusedLines, outcome == RateLineOutcome::Error ? QList<int> {1} : QList<int> {});
    // QList::value(0) gives a default row when PreviewRows is empty, so the check also holds for a
    // file with no rows.
    QCOMPARE(PreviewRows(f).value(0).refused, outcome == RateLineOutcome::Error);

    // Written, the preview gives the run's bytes and report.
    const AdjustResult written = WriteAdjustment(preview, journals.path() + "/b/");
    // Written from the preview, the shown tree must end with exactly the bytes the direct run left
    // in its twin.
    QCOMPARE(shown.readFile(kMon + "A.txt"), ran.readFile(kMon + "A.txt"));
    QCOMPARE(relative(written.errors, shown), relative(run.errors, ran));
}

void TestDropPreview::sampleTreeShownAsWritten_data()
{
    QTest::addColumn<RateAdjustment>("adjustment");
    QTest::addColumn<bool>("all");
    // Three adjustments: multiply with includes over every monster, set within a 1-50 range over
    // half the monsters, and divide with includes.
    RateAdjustment twice = rateAdjustment(RateOp::Multiply, 2);
    twice.includeCalls = true;
    RateAdjustment range = rateAdjustment(RateOp::Set, 5, true, 1, 50);
    RateAdjustment divided = rateAdjustment(RateOp::Divide, 3);
    divided.includeCalls = true;
    QTest::newRow("乘 2, includes, every monster") << twice << true;
    QTest::newRow("等于 5 in 1-50, checked monsters") << range << false;
    QTest::newRow("除 3, includes") << divided << true;
}

void TestDropPreview::sampleTreeShownAsWritten()
{
    QFETCH(RateAdjustment, adjustment);
    QFETCH(bool, all);
    SampleTreeOptions options = ServerTree::smallOptions();
    // Sixty monsters, enough that the checks below can demand more than ten changed files.
    options.monsters = 60;
    ServerTree shown(options), ran(options);
    writeTree(shown);  // the hand-made files too: encodings, includes, error lines
    writeTree(ran);
    QStringList names = kMonsters;
    // Every .txt in the monster folder is added as a name by chopping its four-character ".txt"
    // suffix.
    for (const QString &file : QDir(shown.monItems()).entryList({"*.txt"}, QDir::Files))
        names.append(file.chopped(4));
    if (!all)
        names = names.mid(0, names.size() / 2);
    const auto before = snapshot(shown);
    // Both trees start equal, so any later difference can only come from the two routes.
    QCOMPARE(snapshot(ran), before);
    QTemporaryDir journals;

    const RunPreview preview = PreviewAdjustment(shown.root(), names, adjustment, all);
    const AdjustResult run =
        AdjustDropFilesJournaled(ran.root(), names, adjustment, all, journals.path() + "/a/");
    // The preview itself must leave the tree it read untouched.
    QCOMPARE(snapshot(shown), before);
    expectShownAsRun(preview, before, snapshot(ran));
    QCOMPARE(relative(preview.report, shown), relative(run.errors, ran));
    // Guards that the sample really exercises many files and that some file changes more than one
    // line.
    QVERIFY(preview.filesChanged > 10);
    QVERIFY(preview.linesChanged > preview.filesChanged);
    // Every previewed file falls in exactly one of the three counts.
    QCOMPARE(preview.filesChanged + preview.filesUnchanged + preview.filesRefused,
             int(preview.files.size()));

    const AdjustResult written = WriteAdjustment(preview, journals.path() + "/b/");
    QCOMPARE(snapshot(shown), snapshot(ran));
    QCOMPARE(relative(written.errors, shown), relative(run.errors, ran));
    QCOMPARE(written.filesWritten, run.filesWritten);
}

void TestDropPreview::batchAddShownAsWritten_data()
{
    QTest::addColumn<BatchAddMode>("mode");
    QTest::newRow("追加") << BatchAddMode::Append;
    QTest::newRow("覆盖") << BatchAddMode::Overwrite;
    QTest::newRow("新增") << BatchAddMode::CreateOnly;
}

void TestDropPreview::batchAddShownAsWritten()
{
    QFETCH(BatchAddMode, mode);
    ServerTree shown = ServerTree::empty(), ran = ServerTree::empty();
    // Both trees get the same files, including Bad.txt, whose byte does not decode.
    for (const ServerTree *t : {&shown, &ran}) {
        writeTree(*t);
        t->writeFile(kMon + "Bad.txt", "1/10 \x81\r\n");  // does not decode
    }
    // A name twice (the second add goes on from the first), a blank line, a
    // name with a control character, a file that does not exist yet.
    const QStringList names {"鹿", "Boss", "鹿", " ", "新怪", "A\tB", "Bad", "新怪"};
    // Two lines of content: a rate line and an include line, each added to every name.
    const QStringList content {"1/5 金币", "#CALL [common.txt]"};
    const auto before = snapshot(shown);
    QTemporaryDir journals;

    const RunPreview preview = PreviewBatchAdd(shown.root(), content, names, mode);
    const BatchAddResult run =
        BatchAddJournaled(ran.root(), content, names, mode, journals.path() + "/a/");
    QCOMPARE(snapshot(shown), before);
    expectShownAsRun(preview, before, snapshot(ran));
    // The batch add's report and its success and failure counts must match the run's, including
    // the blank, duplicate and control-character names.
    QCOMPARE(relative(preview.report, shown), relative(run.report, ran));
    QCOMPARE(preview.batchAdd.successes, run.successes);
    QCOMPARE(preview.batchAdd.failures, run.failures);
    const PreviewFile *created = preview.find("新怪.txt");
    // The name with no file yet must appear as a file that did not exist before.
    QVERIFY(created && !created->existed);

    const BatchAddResult written = WriteBatchAdd(preview, journals.path() + "/b/");
    QCOMPARE(snapshot(shown), snapshot(ran));
    QCOMPARE(written.successes, run.successes);
}

void TestDropPreview::previewWritesNothing()
{
    ServerTree tree = ServerTree::empty();
    writeTree(tree);
    const auto before = snapshot(tree);
    QTemporaryDir journals;
    RateAdjustment a = rateAdjustment(RateOp::Multiply, 2);
    a.includeCalls = true;
    const RunPreview preview = PreviewAdjustment(tree.root(), kMonsters, a, true);
    // The result of this second preview is dropped; it is called only so the snapshot below proves
    // it wrote nothing either.
    PreviewBatchAdd(tree.root(), {"1/5 x"}, kMonsters, BatchAddMode::Overwrite);
    QCOMPARE(snapshot(tree), before);
    // The operator cancels: the preview is dropped, no journal was ever started.
    QCOMPARE(QDir(journals.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    // Included twice by 鹿 and once by 怪1: the preview goes on from what the
    // run left in it, as the run does.
    QCOMPARE(preview.find("common.txt")->writes, 3);
    // The bytes are those after all three writes, not after the first.
    QCOMPARE(preview.find("common.txt")->newBytes, gbk("1/800\t金条\r\n"));
    // A default-constructed adjustment is refused with AppError instead of yielding a preview.
    QVERIFY_THROWS_EXCEPTION(AppError,
                             PreviewAdjustment(tree.root(), kMonsters, RateAdjustment(), true));
}

void TestDropPreview::cancelledPreviewEndsEarly()
{
    ServerTree tree = ServerTree::empty();
    writeTree(tree);
    std::atomic<bool> cancel {false};
    QList<int> seen;
    const RunPreview preview = PreviewAdjustment(
        tree.root(), kMonsters, rateAdjustment(RateOp::Add, 1), true,
        [&](int done, int) {
            seen.append(done);
            if (done == 2)
                cancel = true;
        },
        &cancel);
    QVERIFY(preview.cancelled);
    // Exactly two progress calls: the preview stopped right after the flag was set.
    QCOMPARE(seen, QList<int>({1, 2}));
    const RunPreview whole =
        PreviewAdjustment(tree.root(), kMonsters, rateAdjustment(RateOp::Add, 1), true);
    QVERIFY(!whole.cancelled);
}

void TestDropPreview::fileChangedSincePreviewIsLeftAlone_data()
{
    QTest::addColumn<QString>("file");  // changed after the preview ("" : none)
    QTest::addColumn<QByteArray>("bytes");  // what it holds then (empty: removed)
    QTest::addColumn<QStringList>("leftAlone");  // files the write leaves as they are
    QTest::newRow("a main file edited")
        << "Boss.txt" << QByteArray("1/1 外部\r\n") << QStringList {"Boss.txt"};
    // The group of 鹿 changes together: its include changed, 鹿 waits too;
    // 怪1 includes it as well.
    QTest::newRow("an include edited")
        << "common.txt" << gbk("1/3 外部\r\n") << QStringList {"common.txt", "鹿.txt", "怪1.txt"};
    QTest::newRow("a file created meanwhile")
        << "NoFile.txt" << gbk("1/4 新\r\n") << QStringList {"NoFile.txt"};
    QTest::newRow("touched, same bytes")
        << "怪0.txt" << QByteArray("1/10 x\n1/20 y") << QStringList();
}

void TestDropPreview::fileChangedSincePreviewIsLeftAlone()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, leftAlone);
    ServerTree tree = ServerTree::empty(), ran = ServerTree::empty();
    writeTree(tree);
    writeTree(ran);
    RateAdjustment a = rateAdjustment(RateOp::Multiply, 2);
    a.includeCalls = true;
    const RunPreview preview = PreviewAdjustment(tree.root(), kMonsters, a, true);
    QTemporaryDir journals;
    AdjustDropFilesJournaled(ran.root(), kMonsters, a, true, journals.path() + "/a/");

    tree.writeFile(kMon + file, bytes);
    // Expected: what the direct run produced, except that each left-alone file keeps the bytes the
    // tree holds after the outside change.
    auto expected = snapshot(ran);
    const auto before = snapshot(tree);
    for (const QString &rel : leftAlone)
        expected.insert(rel, before.value(rel));
    const AdjustResult r = WriteAdjustment(preview, journals.path() + "/b/");
    QCOMPARE(snapshot(tree), expected);
    const QString changed = QString::fromUtf16(kChangedSincePreview);
    // Once for every group that needed it.
    const QStringList reported = r.errors.filter(changed);
    // A report line appears exactly when some file was left alone; rewriting the same bytes
    // produces none.
    QCOMPARE(reported.isEmpty(), leftAlone.isEmpty());
    for (const QString &line : reported)
        QVERIFY2(line.startsWith(file + ": "), qPrintable(line));
}

void TestDropPreview::sideBySideRowsMarkChangedRates()
{
    PreviewFile f;
    // The old bytes lack a final CRLF and the new ones end with one; both still give five rows, so
    // a trailing line break adds no row.
    f.oldBytes = gbk(";注\r\n2/100 金币\r\n1/99999999 标记\r\n#CALL [a.txt]\r\n1/x 坏");
    f.newBytes = gbk(";注\r\n1/150\t金币\r\n1/99999999 标记\r\n#CALL [a.txt]\r\n1/x 坏\r\n");
    f.writes = 1;
    f.refusedLines = {5};
    const QList<PreviewRow> rows = PreviewRows(f);
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(rows[i].refused, i == 4);
    QVERIFY(!rows[0].changed && rows[0].oldRate.isEmpty());
    QVERIFY(rows[1].changed && rows[1].rateChanged);
    // The old rate keeps its numerator: 2/100 is 2%; the new 1/150 is 0.6667%.
    QCOMPARE(rows[1].oldRate, QStringLiteral("2/100（2%）"));
    QCOMPARE(rows[1].newRate, QStringLiteral("1/150（0.6667%）"));
    QCOMPARE(rows[1].newText, QStringLiteral("1/150\t金币"));
    QVERIFY(!rows[2].changed && !rows[3].changed && !rows[4].changed);
    // The unchanged refused line keeps its own number on the old side.
    QCOMPARE(rows[4].oldNumber, 5);

    // A file the batch add creates: every line is new, the old side is empty.
    PreviewFile created;
    created.existed = false;
    created.newBytes = gbk("1/5 金币\r\n");
    created.writes = 1;
    const QList<PreviewRow> added = PreviewRows(created);
    QCOMPARE(added.size(), 1);
    // oldNumber 0 marks a row with no old line.
    QVERIFY(added[0].changed && added[0].oldNumber == 0 && added[0].newNumber == 1);
    QCOMPARE(added[0].newRate, QStringLiteral("1/5（20%）"));
}

void TestDropPreview::chanceText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    // Percentages keep four significant digits with trailing zeros dropped, as the cases show: 1/3
    // is 33.33%, 3/7 is 42.86%, 1/100 is 1%.
    QTest::newRow("one in a hundred") << "1/100 金币"
                                      << "1/100（1%）";
    QTest::newRow("thirds") << "1/3\tx"
                            << "1/3（33.33%）";
    QTest::newRow("certain") << "1/1 x"
                             << "1/1（100%）";
    QTest::newRow("the rarest rate") << "1/1000000 x"
                                     << "1/1000000（0.0001%）";
    QTest::newRow("numerator kept") << "3/7 x"
                                    << "3/7（42.86%）";
    // A zero denominator shows the fraction with no percentage; a line with no rate, or a comment,
    // shows nothing.
    QTest::newRow("no rate at all") << "1/0 x"
                                    << "1/0";
    QTest::newRow("not a rate line") << "金币"
                                     << "";
    QTest::newRow("comment") << ";1/100 x"
                             << "";
}

void TestDropPreview::chanceText()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QCOMPARE(RateChanceText(line), text);
}

QTEST_GUILESS_MAIN(TestDropPreview)
#include "test_droppreview.moc"
