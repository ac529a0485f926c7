// Every writer of drop-rate files against a file that leads out of the server
// tree: the editor, the adjustment (plain and journaled), the batch add in its
// three modes (plain and journaled) and the creation of empty files. A write
// that stays in the tree goes ahead; one that would land outside is refused,
// reported, and the outside is left as it was.
#include "changerate.h"
#include "dropfile.h"
#include "droprateeditor.h"
#include "errors.h"
#include "fixture.h"
#include "linkcases.h"
#include "maintenance.h"
#include "runjournal.h"
#include "textfile.h"

#include <QTemporaryDir>
#include <QTest>

using LinkCases::Case;

class TestDropTreeWrites : public QObject {
    Q_OBJECT
private slots:
    void writersStayInTheTree_data();
    void writersStayInTheTree();
    void adjustmentGoesOnAfterARefusedFile();
    void deletionDoesNotReachThroughAFolderLink();
};

namespace {

const QString kMon = QStringLiteral("Mir200/Envir/MonItems/");
const QString kMonster = QStringLiteral("鹿");

enum class Writer {
    Editor,
    Adjust,
    AdjustAll,
    AdjustJournaled,
    Append,
    Overwrite,
    CreateOnly,
    BatchAddJournaled,
    CreateEmpty,
};

QByteArray gbk(const QString &s)
{
    return TextFile::encodeCodePage(s);
}

const QStringList kContent {QStringLiteral("1/5 新")};

// Whether the writer only makes files that are not there (the file is then
// missing before it runs).
bool createsOnly(Writer w)
{
    return w == Writer::CreateOnly || w == Writer::CreateEmpty;
}

// What the file holds after a write that was let through.
QByteArray expectedBytes(Writer w)
{
    switch (w) {
    case Writer::Editor: return gbk("1/10 金币\r\n1/5 新");
    case Writer::Adjust:
    case Writer::AdjustAll:
    case Writer::AdjustJournaled: return gbk("1/11\t金币\r\n");
    case Writer::Append:
    case Writer::BatchAddJournaled: return gbk("1/10 金币\r\n1/5 新\r\n");
    case Writer::Overwrite:
    case Writer::CreateOnly: return gbk("1/5 新\r\n");
    case Writer::CreateEmpty: return QByteArray();
    }
    return QByteArray();
}

RateAdjustment addOne()
{
    RateAdjustment a;
    a.op = RateOp::Add;
    a.operand = 1;
    return a;
}

// Runs the writer on the monster's file; returns what it reported.
QString runWriter(Writer w, const QString &root)
{
    QTemporaryDir journals;
    const QString journalFolder = journals.path() + u'/';
    switch (w) {
    case Writer::Editor: {
        DropRateEditor editor;
        editor.setRoot(root);
        QString text;
        if (!editor.selectMonster(kMonster, text))
            return QString();  // no file to edit, nothing written
        try {
            editor.store(text + QStringLiteral("1/5 新"));
        } catch (const AppError &e) {
            return editor.writeRefusal() + u'\n' + e.text();
        }
        return editor.writeRefusal();
    }
    case Writer::Adjust: return AdjustDropFiles(root, {kMonster}, addOne()).errors.join(u'\n');
    case Writer::AdjustAll: return AdjustAllFiles(root, addOne()).errors.join(u'\n');
    case Writer::AdjustJournaled:
        return AdjustDropFilesJournaled(root, {kMonster}, addOne(), false, journalFolder)
            .errors.join(u'\n');
    case Writer::Append:
        return BatchAddDropLines(root, kContent, {kMonster}, BatchAddMode::Append)
            .report.join(u'\n');
    case Writer::Overwrite:
        return BatchAddDropLines(root, kContent, {kMonster}, BatchAddMode::Overwrite)
            .report.join(u'\n');
    case Writer::CreateOnly:
        return BatchAddDropLines(root, kContent, {kMonster}, BatchAddMode::CreateOnly)
            .report.join(u'\n');
    case Writer::BatchAddJournaled:
        return BatchAddJournaled(root, kContent, {kMonster}, BatchAddMode::Append, journalFolder)
            .report.join(u'\n');
    case Writer::CreateEmpty: return CreateEmptyDropFiles(root, {kMonster}).report.join(u'\n');
    }
    return QString();
}

}  // namespace

void TestDropTreeWrites::writersStayInTheTree_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<int>("link");
    const std::pair<Writer, const char *> writers[] = {
        {Writer::Editor, "editor"},
        {Writer::Adjust, "adjust"},
        {Writer::AdjustAll, "adjust all files"},
        {Writer::AdjustJournaled, "adjust with journal"},
        {Writer::Append, "batch add append"},
        {Writer::Overwrite, "batch add overwrite"},
        {Writer::CreateOnly, "batch add create"},
        {Writer::BatchAddJournaled, "batch add with journal"},
        {Writer::CreateEmpty, "create empty"},
    };
    for (const auto &[writer, name] : writers) {
        for (const auto &[c, caseName] : LinkCases::cases())
            QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(", ") + caseName))
                << int(writer) << int(c);
    }
}

void TestDropTreeWrites::writersStayInTheTree()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need privileges on this system");
#else
    QFETCH(int, writer);
    QFETCH(int, link);
    const Writer w = Writer(writer);
    const Case c = Case(link);
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "other.txt", gbk("1/3 别的\r\n"));
    if (!createsOnly(w))
        tree.writeFile(kMon + kMonster + ".txt", gbk("1/10 金币\r\n"));
    LinkCases::Setup setup;
    QVERIFY(LinkCases::prepare(setup, tree, kMon + kMonster + ".txt", c));
    const QStringList outsideBefore = setup.outsideListing();
    const QByteArray outsideBytes = setup.outsideBytes();

    const QString report = runWriter(w, tree.root());

    QCOMPARE(setup.outsideListing(), outsideBefore);
    QCOMPARE(setup.outsideBytes(), outsideBytes);
    if (LinkCases::refused(c)) {
        // A link to a file that is there is a file: the creating writers leave it alone.
        // (The editor does not open a link that leads nowhere.)
        if (!(createsOnly(w) && c == Case::FileLinkOut) &&
            !(w == Writer::Editor && c == Case::DanglingLinkOut))
            QVERIFY2(report.contains(QStringLiteral("服务端目录之外")), qPrintable(report));
    } else {
        QVERIFY2(report.isEmpty(), qPrintable(report));
        QCOMPARE(setup.insideBytes(), expectedBytes(w));
    }
    // The monster's file alone is written (every file, for "调整全部").
    if (w != Writer::AdjustAll)
        QCOMPARE(tree.readFile(kMon + "other.txt"), gbk("1/3 别的\r\n"));
#endif
}

void TestDropTreeWrites::adjustmentGoesOnAfterARefusedFile()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need privileges on this system");
#else
    // Of three files in one folder the middle one leads out: the run reports it
    // and adjusts the two others.
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "A.txt", gbk("1/10 a\r\n"));
    tree.writeFile(kMon + "C.txt", gbk("1/10 c\r\n"));
    QTemporaryDir outside;
    const QString outFile = outside.path() + "/B.txt";
    {
        QFile f(outFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1/10 b\r\n");
    }
    QVERIFY(QFile::link(outFile, tree.monItems() + "/B.txt"));
    const AdjustResult r = AdjustDropFiles(tree.root(), {"A", "B", "C"}, addOne());
    QCOMPARE(r.filesWritten, 2);
    QCOMPARE(r.filesFailed, 1);
    QCOMPARE(r.errors.size(), 1);
    QVERIFY2(r.errors.first().startsWith("B.txt: "), qPrintable(r.errors.first()));
    QCOMPARE(tree.readFile(kMon + "A.txt"), gbk("1/11\ta\r\n"));
    QCOMPARE(tree.readFile(kMon + "C.txt"), gbk("1/11\tc\r\n"));
    QFile f(outFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("1/10 b\r\n"));
#endif
}

void TestDropTreeWrites::deletionDoesNotReachThroughAFolderLink()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need privileges on this system");
#else
    // The drop-rate folder is a link to a folder outside holding a file of no
    // monster: nothing there is deleted.
    ServerTree tree = ServerTree::empty();
    tree.writeFile(kMon + "orphan.txt", "1/1 x\r\n");
    LinkCases::Setup setup;
    QVERIFY(LinkCases::prepare(setup, tree, kMon + "orphan.txt", Case::FolderLinkOut));
    QVERIFY(setup.outsideExists());
    QString why;
    try {
        DeleteOrphanDropFiles(tree.root(), {kMonster});
    } catch (const AppError &e) {
        why = e.text();
    }
    QVERIFY2(why.contains(QStringLiteral("服务端目录之外")), qPrintable(why));
    QVERIFY(setup.outsideExists());
#endif
}

QTEST_GUILESS_MAIN(TestDropTreeWrites)
#include "test_droptreewrites.moc"
