// Rate adjustment: the rewritten form of every kind of line, and whole runs
// over files in the three encodings with includes, errors and failures.
#include "changerate.h"
#include "dropfile.h"
#include "errors.h"
#include "fixture.h"
#include "ratecases.h"
#include "runjournal.h"
#include "serverpaths.h"
#include "unwritable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// Lets RateLineOutcome serve as a QTest data column that QFETCH can read.
Q_DECLARE_METATYPE(RateLineOutcome)

class TestChangeRate : public QObject {
    Q_OBJECT
private slots:
    void rateLine_data();
    void rateLine();

    void fileKeepsEverythingButRateLines();
    void encodingsSurviveARun_data();
    void encodingsSurviveARun();
    void includesAreAdjustedOncePerIncludeLine();
    void includesAreNotFollowedWhenSwitchedOff();
    void selfIncludeIsNotFollowed_data();
    void selfIncludeIsNotFollowed();
    void errorLinesNameLabelLineAndPath();
    void includeThroughALinkStaysInside();
    void longLinesAreCutInTheReport();
    void undecodableFileIsReportedAndOthersGoOn();
    void unwritableFileIsReportedAndOthersGoOn();
    void mainFileAndIncludesChangeTogether_data();
    void mainFileAndIncludesChangeTogether();
    void writtenIncludeIsPutBackWhenItsMainFileFails();
    void fullDiskSaysSo();
    void runsAreRefused();
    void wholeFolderAndProgress();
};

namespace {
// includeCalls is left at its default here. Tests that follow includes set it on the result
// afterwards.
RateAdjustment adj(RateOp op, double v, bool rangeOnly = false, int lo = 2, int hi = 2)
{
    RateAdjustment a;
    a.op = op;
    a.operand = v;
    a.rangeOnly = rangeOnly;
    a.lower = lo;
    a.upper = hi;
    return a;
}

const QString kMon = QStringLiteral("Mir200/Envir/MonItems/");
}  // namespace

void TestChangeRate::rateLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<RateAdjustment>("a");
    QTest::addColumn<RateLineOutcome>("outcome");
    QTest::addColumn<QString>("result");
    // Each RateCase becomes one data row named by its case name.
    for (const RateCase &c : rateCases())
        QTest::newRow(c.name) << c.line << c.adjustment << c.outcome << c.result;
}

void TestChangeRate::rateLine()
{
    QFETCH(QString, line);
    QFETCH(RateAdjustment, a);
    QFETCH(RateLineOutcome, outcome);
    QFETCH(QString, result);
    // out is compared only for Rewritten rows, so what other outcomes leave in it is not checked.
    QString out = QStringLiteral("untouched");
    QCOMPARE(AdjustRateLine(line, a, out), outcome);
    if (outcome == RateLineOutcome::Rewritten)
        QCOMPARE(out, result);
}

// Only the two rate lines change: 2/100 becomes 1/101 and 1/50 becomes 1/51. Comments, blank and
// whitespace-only lines, the include line and the marker line stay as they are, and every line
// ends in CR LF, the last one included. The code-page item bytes pass through unchanged.
void TestChangeRate::fileKeepsEverythingButRateLines()
{
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "A.txt", "; comment 1/100 x\n\n   \n#CALL [B.txt]\n1/99999999 "
                                   "keep\n2/100 \xBD\xF0\xB1\xD2\r\n1/50\titem");
    tree.writeFile(kMon + "B.txt", "1/100 b\r\n");
    AdjustResult r;
    // ChangeRate adjusts one named file directly and adds its counts and errors into r. The same r
    // is reused for E and C below.
    ChangeRate(tree.root(), "A.txt", DropFile::mainFilePath(tree.root(), "A"), adj(RateOp::Add, 1),
               r);
    QCOMPARE(tree.readFile(kMon + "A.txt"),
             QByteArray("; comment 1/100 x\r\n\r\n   \r\n#CALL [B.txt]\r\n1/99999999 keep\r\n"
                        "1/101\t\xBD\xF0\xB1\xD2\r\n1/51\titem\r\n"));
    // includeCalls is off, so B.txt keeps its original bytes.
    QCOMPARE(tree.readFile(kMon + "B.txt"), QByteArray("1/100 b\r\n"));
    QVERIFY(r.errors.isEmpty());
    QCOMPARE(r.filesWritten, 1);

    // An empty file stays empty; a file with nothing to adjust is still rewritten with CR LF.
    tree.writeFile(kMon + "E.txt", "");
    tree.writeFile(kMon + "C.txt", ";x");
    ChangeRate(tree.root(), "E.txt", DropFile::mainFilePath(tree.root(), "E"), adj(RateOp::Add, 1),
               r);
    ChangeRate(tree.root(), "C.txt", DropFile::mainFilePath(tree.root(), "C"), adj(RateOp::Add, 1),
               r);
    QCOMPARE(tree.readFile(kMon + "E.txt"), QByteArray());
    QCOMPARE(tree.readFile(kMon + "C.txt"), QByteArray(";x\r\n"));
}

void TestChangeRate::encodingsSurviveARun_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    auto u16 = [](const QString &s) {
        return QByteArray("\xFF\xFE", 2) +
               QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    };
    // Multiplying by 2 turns 10 into 20 in every encoding. The GBK row has no mark and already
    // ends in CR LF.
    QTest::newRow("GBK") << QByteArray("1/10 \xD7\xA3\xB8\xA3\xD3\xCD\r\n")
                         << QByteArray("1/20\t\xD7\xA3\xB8\xA3\xD3\xCD\r\n");
    // The input has no final line end. The output keeps the BOM and gains CR LF.
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + QString("1/10 祝福油").toUtf8()
                               << QByteArray("\xEF\xBB\xBF") + QString("1/20\t祝福油\r\n").toUtf8();
    // The last line ";注" also gains CR LF in UTF-16.
    QTest::newRow("UTF-16 LE") << u16("1/10 祝福油\r\n;注") << u16("1/20\t祝福油\r\n;注\r\n");
}

void TestChangeRate::encodingsSurviveARun()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "怪.txt", before);
    const AdjustResult r = AdjustDropFiles(tree.root(), {"怪"}, adj(RateOp::Multiply, 2));
    QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors.join('\n')));
    QCOMPARE(tree.readFile(kMon + "怪.txt"), after);
}

void TestChangeRate::includesAreAdjustedOncePerIncludeLine()
{
    ServerTree tree = ServerTree::empty();
    // A holds two include lines for common.txt, B holds one, and common.txt itself includes
    // deeper.txt.
    tree.writeFile(kMon + "A.txt",
                   "#CALL [common.txt]\r\n1/10 a\r\n#call [\\common.txt] second\r\n");
    tree.writeFile(kMon + "B.txt", "#CALL [common.txt]\r\n");
    tree.writeFile(kMon + "common.txt", "1/10 c\r\n#CALL [deeper.txt]\r\n");
    tree.writeFile(kMon + "deeper.txt", "1/10 d\r\n");
    RateAdjustment a = adj(RateOp::Multiply, 2);
    a.includeCalls = true;
    AdjustResult r = AdjustDropFiles(tree.root(), {"A", "B"}, a);
    QVERIFY(r.errors.isEmpty());
    // Five writes are made: A, B, and common.txt once per include line that reaches it. common.txt
    // is doubled three times, 10 to 20 to 40 to 80. deeper.txt is named only from inside an
    // include and stays as it was.
    QCOMPARE(r.filesWritten, 5);
    QCOMPARE(tree.readFile(kMon + "A.txt"),
             QByteArray("#CALL [common.txt]\r\n1/20\ta\r\n#call [\\common.txt] second\r\n"));
    QCOMPARE(tree.readFile(kMon + "common.txt"), QByteArray("1/80\tc\r\n#CALL [deeper.txt]\r\n"));
    QCOMPARE(tree.readFile(kMon + "deeper.txt"), QByteArray("1/10 d\r\n"));
}

void TestChangeRate::includesAreNotFollowedWhenSwitchedOff()
{
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "A.txt", "#CALL [common.txt]\r\n");
    tree.writeFile(kMon + "common.txt", "1/10 c\r\n");
    // includeCalls defaults to off here, so the include line is not followed.
    AdjustDropFiles(tree.root(), {"A"}, adj(RateOp::Multiply, 2));
    QCOMPARE(tree.readFile(kMon + "common.txt"), QByteArray("1/10 c\r\n"));
}

void TestChangeRate::selfIncludeIsNotFollowed_data()
{
    QTest::addColumn<QString>("include");
    QTest::newRow("by its name") << "A.txt";
    QTest::newRow("leading backslash") << "\\A.txt";
    // "sub\\..\\A.txt" needs the sub folder that sub/B.txt creates below.
    QTest::newRow("through a subfolder") << "sub\\..\\A.txt";
#ifdef Q_OS_UNIX
    QTest::newRow("through a link") << "alias.txt";
#endif
}

void TestChangeRate::selfIncludeIsNotFollowed()
{
    QFETCH(QString, include);
    ServerTree tree = ServerTree::empty();
    const QString call = "#CALL [" + include + "]";
    tree.writeFile(kMon + "A.txt", ("1/100 a\r\n" + call + "\r\n").toUtf8());
    tree.writeFile(kMon + "sub/B.txt", "1/100 b\r\n");
#ifdef Q_OS_UNIX
    // The link target is relative, so alias.txt resolves to A.txt in the same folder.
    QVERIFY(QFile::link("A.txt", tree.monItems() + "/alias.txt"));
#endif
    RateAdjustment a = adj(RateOp::Multiply, 2);
    a.includeCalls = true;
    const AdjustResult r = AdjustDropFiles(tree.root(), {"A"}, a);
    QCOMPARE(tree.readFile(kMon + "A.txt"), ("1/200\ta\r\n" + call + "\r\n").toUtf8());
    QCOMPARE(r.errors, QStringList({"A.txt: 第2行 Call引用自身，未调整  " + call + "  所在路径：" +
                                    DropFile::mainFilePath(tree.root(), "A")}));
    QCOMPARE(r.filesWritten, 1);
}

void TestChangeRate::errorLinesNameLabelLineAndPath()
{
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "A-B.txt", ";c\r\n1/x bad\r\n#CALL [inc.txt]\r\n#CALL "
                                     "[..\\..\\Config.ini]\r\n#CALL [nowhere.txt]\r\n");
    tree.writeFile(kMon + "inc.txt", "\r\n\r\n\xBD\xF0\xB1\xD2\r\n");  // 金币 in GBK
    tree.writeFile("Mir200/Config.ini", "1/10 x\r\n");
    RateAdjustment a = adj(RateOp::Set, 3);
    a.includeCalls = true;
    const AdjustResult r = AdjustDropFiles(tree.root(), {"A\\B"}, a);
    const QString mainPath = DropFile::mainFilePath(tree.root(), "A\\B");
    const QString incPath = DropFile::resolveInclude(tree.root(), "inc.txt");
    // The errors arrive in line order. The error from inside the include names inc.txt and its own
    // path. The missing nowhere.txt produces no line at all.
    QCOMPARE(r.errors,
             QStringList({
                 "A-B.txt: 第2行 爆率错误  1/x bad  所在路径：" + mainPath,
                 "inc.txt: 第3行 Call爆率错误  金币  所在路径：" + incPath,
                 "A-B.txt: 第4行 Call路径超出爆率目录  #CALL [..\\..\\Config.ini]  所在路径：" +
                     mainPath,
             }));
    QCOMPARE(tree.readFile("Mir200/Config.ini"), QByteArray("1/10 x\r\n"));
    QCOMPARE(tree.readFile(kMon + "inc.txt"), QByteArray("\r\n\r\n\xBD\xF0\xB1\xD2\r\n"));
    // Error lines are reported but do not count as failed files.
    QCOMPARE(r.filesFailed, 0);
}

void TestChangeRate::includeThroughALinkStaysInside()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need privileges on this system");
#else
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "A.txt",
                   "#CALL [cfg.txt]\r\n#CALL [up\\Config.ini]\r\n#CALL [mine.txt]\r\n");
    tree.writeFile(kMon + "sub/B.txt", "1/10 b\r\n");
    tree.writeFile("Mir200/Config.ini", "1/10 x\r\n");
    // Three links are set up: cfg.txt and up lead outside the drop-rate folder, and mine.txt leads
    // to sub/B.txt inside it. Only the target decides whether an include is followed.
    QVERIFY(QFile::link("../../Config.ini", tree.monItems() + "/cfg.txt"));
    QVERIFY(QFile::link(tree.path("Mir200"), tree.monItems() + "/up"));
    QVERIFY(QFile::link("sub/B.txt", tree.monItems() + "/mine.txt"));
    RateAdjustment a = adj(RateOp::Set, 3);
    a.includeCalls = true;
    const AdjustResult r = AdjustDropFiles(tree.root(), {"A"}, a);
    const QString mainPath = DropFile::mainFilePath(tree.root(), "A");
    QCOMPARE(tree.readFile("Mir200/Config.ini"), QByteArray("1/10 x\r\n"));
    QCOMPARE(tree.readFile(kMon + "sub/B.txt"),
             QByteArray("1/3\tb\r\n"));  // a link within the folder is followed
    QCOMPARE(r.errors,
             QStringList({
                 "A.txt: 第1行 Call路径超出爆率目录  #CALL [cfg.txt]  所在路径：" + mainPath,
                 "A.txt: 第2行 Call路径超出爆率目录  #CALL [up\\Config.ini]  所在路径：" + mainPath,
             }));
#endif
}

void TestChangeRate::longLinesAreCutInTheReport()
{
    ServerTree tree = ServerTree::empty();
    // A line of "1/x " plus 496 characters is 500 long and is reported whole. The 30004-character
    // line is cut to its first 500 characters plus "…".
    const QString shortBad = "1/x " + QString(496, u'y');  // exactly the limit
    const QString longBad = "1/x " + QString(30000, u'z');
    const QByteArray bytes = (shortBad + "\r\n" + longBad + "\r\n").toLatin1();
    tree.writeFile(kMon + "A.txt", bytes);
    const AdjustResult r = AdjustDropFiles(tree.root(), {"A"}, adj(RateOp::Add, 1));
    const QString tail = "  所在路径：" + DropFile::mainFilePath(tree.root(), "A");
    QCOMPARE(r.errors, QStringList({"A.txt: 第1行 爆率错误  " + shortBad + tail,
                                    "A.txt: 第2行 爆率错误  " + longBad.left(500) + "…" + tail}));
    // Both lines are errors, so the file bytes are the same after the run.
    QCOMPARE(tree.readFile(kMon + "A.txt"), bytes);
}

void TestChangeRate::undecodableFileIsReportedAndOthersGoOn()
{
    ServerTree tree = ServerTree::empty();
    const QByteArray bad("1/10 \x81\r\n");  // a GBK lead byte without its trail byte
    tree.writeFile(kMon + "A.txt", bad);
    tree.writeFile(kMon + "B.txt", "1/10 b\r\n");
    const AdjustResult r = AdjustDropFiles(tree.root(), {"A", "B"}, adj(RateOp::Add, 1));
    // A fails to decode and is left byte for byte. B is still adjusted from 10 to 11, one failure
    // with one report.
    QCOMPARE(tree.readFile(kMon + "A.txt"), bad);
    QCOMPARE(tree.readFile(kMon + "B.txt"), QByteArray("1/11\tb\r\n"));
    QCOMPARE(r.filesFailed, 1);
    QCOMPARE(r.errors.size(), 1);
    QVERIFY(r.errors.first().startsWith("A.txt: 文件读写失败  "));
    QVERIFY(r.errors.first().endsWith("所在路径：" + DropFile::mainFilePath(tree.root(), "A")));
}

void TestChangeRate::unwritableFileIsReportedAndOthersGoOn()
{
#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        QSKIP("file permissions do not bind the superuser");
#endif
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "B.txt", "1/10 b\r\n");
    tree.writeFile("Mir200/Envir/MonItems/sub/A.txt", "1/10 a\r\n");
    tree.writeFile(kMon + "main.txt", "#CALL [sub\\A.txt]\r\n");
    const QString sub = tree.monItems() + "/sub";
    // The sub folder becomes read and execute only, so sub/A.txt cannot be replaced.
    QVERIFY(QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner));
    RateAdjustment a = adj(RateOp::Add, 1);
    a.includeCalls = true;
    const AdjustResult r = AdjustDropFiles(tree.root(), {"main", "B"}, a);
    // Permissions are restored before any check, so a failing QCOMPARE still leaves a tree that
    // can be deleted.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(r.filesFailed, 1);
    QCOMPARE(tree.readFile("Mir200/Envir/MonItems/sub/A.txt"), QByteArray("1/10 a\r\n"));
    QCOMPARE(tree.readFile(kMon + "B.txt"), QByteArray("1/11\tb\r\n"));
}

void TestChangeRate::mainFileAndIncludesChangeTogether_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("failing");  // the file named by the failure line
    // heldBack counts main files not written because one of their includes failed. In the folder
    // row the failing file is A.txt itself, so nothing is held back.
    QTest::addColumn<int>("heldBack");
    QTest::newRow("the drop-rate folder takes no new file") << "folder"
                                                            << "A.txt" << 0;
    QTest::newRow("an included file refuses writes") << "include"
                                                     << "inc.txt" << 1;
    QTest::newRow("an included file does not decode") << "undecodable"
                                                      << "inc.txt" << 1;
}

void TestChangeRate::mainFileAndIncludesChangeTogether()
{
    QFETCH(QString, refusal);
    QFETCH(QString, failing);
    QFETCH(int, heldBack);
    ServerTree tree = ServerTree::empty();
    const QByteArray main = "#CALL [sub\\inc.txt]\r\n1/10 a\r\n";
    const QByteArray include = "1/10 i\r\n";
    tree.writeFile(kMon + "A.txt", main);
    tree.writeFile(kMon + "sub/inc.txt", refusal == "undecodable" ? "1/10 \x81\r\n" : include);
    std::unique_ptr<Unwritable> lock;
    if (refusal == "folder")
        lock = std::make_unique<Unwritable>(tree.monItems(), Unwritable::Kind::Folder,
                                            QStringList {"sub"});
    else if (refusal == "include")
        lock =
            std::make_unique<Unwritable>(tree.monItems() + "/sub/inc.txt", Unwritable::Kind::File);
    // A platform that cannot make the file or folder refuse writes skips the row.
    if (lock && !lock->ok())
        QSKIP("cannot make a file or folder refuse writes here");
    RateAdjustment a = adj(RateOp::Multiply, 2);
    a.includeCalls = true;

    const AdjustResult r = AdjustDropFiles(tree.root(), {"A"}, a);
    // A.txt is unchanged in every row: a main file and its includes are written together or not at
    // all.
    QCOMPARE(tree.readFile(kMon + "A.txt"), main);
    if (refusal != "undecodable")
        QCOMPARE(tree.readFile(kMon + "sub/inc.txt"), include);
    QCOMPARE(r.filesFailed, 1);
    QCOMPARE(r.filesHeldBack, heldBack);
    QCOMPARE(r.filesWritten, 0);
    // There is one failure line, plus one held-back line for A when an include was the cause.
    QCOMPARE(r.errors.size(), 1 + heldBack);
    QVERIFY2(r.errors.first().startsWith(failing + ": 文件读写失败  "),
             qPrintable(r.errors.first()));
    if (heldBack)
        QVERIFY2(r.errors.last().startsWith("A.txt: 未调整：其包含的文件无法读取或写入"),
                 qPrintable(r.errors.last()));

    // Mended, the same run adjusts each file once.
    if (lock)
        lock->release();
    tree.writeFile(kMon + "sub/inc.txt", include);
    const AdjustResult again = AdjustDropFiles(tree.root(), {"A"}, a);
    QCOMPARE(again.filesFailed, 0);
    QCOMPARE(tree.readFile(kMon + "A.txt"), QByteArray("#CALL [sub\\inc.txt]\r\n1/20\ta\r\n"));
    QCOMPARE(tree.readFile(kMon + "sub/inc.txt"), QByteArray("1/20\ti\r\n"));
}

void TestChangeRate::writtenIncludeIsPutBackWhenItsMainFileFails()
{
    // The main file is replaced last; when that fails (here its path has
    // turned into a folder meanwhile), the include already replaced goes back.
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "A.txt", "#CALL [inc.txt]\r\n1/10 a\r\n");
    tree.writeFile(kMon + "inc.txt", "1/10 i\r\n");
    const QString mainPath = DropFile::mainFilePath(tree.root(), "A");
    int begins = 0;
    RunJournal::setStepHook([&](JournalStep step) {
        // The second Began is the main file's write. Turning its path into a folder makes that
        // replacement fail.
        if (step == JournalStep::Began && ++begins == 2) {
            QFile::remove(mainPath);
            QDir().mkdir(mainPath);
        }
    });
    QTemporaryDir journals;
    RateAdjustment a = adj(RateOp::Multiply, 2);
    a.includeCalls = true;
    const AdjustResult r =
        AdjustDropFilesJournaled(tree.root(), {"A"}, a, true, journals.path() + u'/');
    // The hook is set globally, so it is cleared before the checks so that no later run sees it.
    RunJournal::setStepHook({});
    QCOMPARE(begins, 3);  // the include, the main file, the include put back
    QCOMPARE(tree.readFile(kMon + "inc.txt"), QByteArray("1/10 i\r\n"));
    QCOMPARE(r.filesWritten, 0);
    QCOMPARE(r.filesFailed, 1);
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().startsWith("A.txt: 文件读写失败  "), qPrintable(r.errors.first()));
    // Removes the folder created at the main file's path.
    QVERIFY(QDir(mainPath).removeRecursively());
}

void TestChangeRate::fullDiskSaysSo()
{
#ifndef Q_OS_LINUX
    QSKIP("a small full file system is set up with tmpfs only");
#else
    // A 64 KiB tmpfs: the rewritten file (twice the size) and its temporary copy do not fit.
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint.path()}) !=
        0)
        QSKIP("cannot mount a small tmpfs here (needs root)");
    // The destructor unmounts on every exit, including the early returns of failed QVERIFY and
    // QCOMPARE.
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute("umount", {path}); }
    } unmount {mountPoint.path()};
    const QString root = mountPoint.path();
    QVERIFY(QDir().mkpath(ServerPaths::monItemsFolder(root)));
    QByteArray bytes;
    // Writes 3511 lines of "1/1 a\r\n", which is 24577 bytes. Set 1000000 makes each line
    // "1/1000000\ta\r\n", 13 bytes, for 45643 in all. Together with the original, that exceeds
    // 65536.
    while (bytes.size() < 24 * 1024)
        bytes += "1/1 a\r\n";
    const QString path = DropFile::mainFilePath(root, "A");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    const AdjustResult r = AdjustDropFiles(root, {"A"}, adj(RateOp::Set, 1000000));
    QCOMPARE(r.filesFailed, 1);
    QCOMPARE(r.errors.size(), 1);
    // The report carries the system's own error text.
    QVERIFY2(r.errors.first().contains("No space left on device"), qPrintable(r.errors.first()));
    QVERIFY(!r.errors.first().contains("Unknown error"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The failed write leaves the original bytes in place.
    QCOMPARE(f.readAll(), bytes);
#endif
}

void TestChangeRate::runsAreRefused()
{
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "A.txt", "1/10 a\r\n");
    // An operand of 0 or below raises AppError before any file is touched.
    for (double v : {0.0, -1.0}) {
        try {
            AdjustDropFiles(tree.root(), {"A"}, adj(RateOp::Add, v));
            QFAIL("a run without an operand above 0 must be refused");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("调整爆率为0，无法进行调整"));
        }
    }
    QCOMPARE(tree.readFile(kMon + "A.txt"), QByteArray("1/10 a\r\n"));
    ServerTree empty = ServerTree::empty();
    // Both entry points raise AppError for a tree where no drop file was ever written.
    QVERIFY_THROWS_EXCEPTION(AppError, AdjustDropFiles(empty.root(), {"A"}, adj(RateOp::Add, 1)));
    QVERIFY_THROWS_EXCEPTION(AppError, AdjustAllFiles(empty.root(), adj(RateOp::Add, 1)));
}

void TestChangeRate::wholeFolderAndProgress()
{
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "A.txt", "1/10 a\r\n");
    tree.writeFile(kMon + "B.txt", "1/20 b\r\n");
    tree.writeFile("Mir200/Envir/MonItems/sub/C.txt", "1/30 c\r\n");
    QList<int> seen;
    const AdjustResult r = AdjustAllFiles(tree.root(), adj(RateOp::Divide, 10),
                                          [&](int done, int total) { seen << done * 10 + total; });
    QCOMPARE(seen, QList<int>({12, 22}));
    QCOMPARE(r.filesWritten, 2);
    QCOMPARE(tree.readFile(kMon + "A.txt"), QByteArray("1/1\ta\r\n"));
    QCOMPARE(tree.readFile(kMon + "B.txt"), QByteArray("1/2\tb\r\n"));
    QCOMPARE(tree.readFile("Mir200/Envir/MonItems/sub/C.txt"), QByteArray("1/30 c\r\n"));

    // Monsters without a file are skipped without a report.
    seen.clear();
    const AdjustResult r2 =
        AdjustDropFiles(tree.root(), {"nobody", "A"}, adj(RateOp::Add, 1),
                        [&](int done, int total) { seen << done * 10 + total; });
    QCOMPARE(seen, QList<int>({12, 22}));
    QVERIFY(r2.errors.isEmpty());
    QCOMPARE(r2.filesWritten, 1);
}

// The tests build no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestChangeRate)
#include "test_changerate.moc"
