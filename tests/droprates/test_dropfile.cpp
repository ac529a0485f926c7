// The drop-rate file format: paths, include lines, the include tree, the
// exclusion set, and what the editor binds to and writes.
#include "dropfile.h"
#include "droprateeditor.h"
#include "errors.h"
#include "filestamp.h"
#include "fixture.h"
#include "serverpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

using DropFile::TreeNode;

// Qt Test runs each private slot as a test, and a slot with the _data suffix fills the table that
// its namesake reads row by row through QFETCH.
class TestDropFile : public QObject {
    Q_OBJECT
private slots:
    void mainFilePathKeepsNamesInTheFolder();
    void controlCharactersAreThoseOfUnicode();
    void includeTree_data();
    void includeTree();
    void elevenIncludesGiveKey101();
    void linksAreFollowedBeforeTheInsideCheck_data();
    void linksAreFollowedBeforeTheInsideCheck();
    void exclusionSet_data();
    void exclusionSet();

    void unchangedSaveIsByteExact_data();
    void unchangedSaveIsByteExact();
    void loneLineFeedsBecomeCrLf();
    void monsterWithoutFileUnbindsTheEditor();
    void undecodableFileUnbindsTheEditor();
    void includedFileShownAndStoredKeepsTheMainTree();
    void unencodableTextIsRefusedAndFileKept();
    void fileChangedOnDiskIsNotOverwritten_data();
    void fileChangedOnDiskIsNotOverwritten();
    void quickStampSeesSizeAndTime();
    void quickStampSeesAFilePutInItsPlace();
};

void TestDropFile::mainFilePathKeepsNamesInTheFolder()
{
    const QString root = QStringLiteral("/srv/mir");
    const QString folder = ServerPaths::monItemsFolder(root);
    // Both the backslash and, in the next check, the forward slash become "-", so a monster name
    // can never add a folder level: "../../etc/x" stays one file name, "..-..-etc-x.txt", inside
    // the MonItems folder.
    QCOMPARE(DropFile::mainFilePath(root, QStringLiteral("骷髅\\王")), folder + "骷髅-王.txt");
    QCOMPARE(DropFile::mainFilePath(root, QStringLiteral("../../etc/x")),
             folder + "..-..-etc-x.txt");
    // mainFileName applies the same replacement and adds ".txt", but returns the bare name without
    // any folder.
    QCOMPARE(DropFile::mainFileName(QStringLiteral("A\\B")), QStringLiteral("A-B.txt"));
    // A trailing separator on the root names the same file.
    QCOMPARE(DropFile::mainFilePath(root + "/", QStringLiteral("鹿")),
             DropFile::mainFilePath(root, QStringLiteral("鹿")));
}

// The check runs for every file of a bulk run without asking for categories;
// it must still name exactly the characters Unicode calls control characters.
void TestDropFile::controlCharactersAreThoseOfUnicode()
{
    // Walks every code point, over 1.1 million of them, and compares the result with Qt's own
    // category lookup, so any range table inside hasControlCharacter must agree with Unicode
    // everywhere.
    for (char32_t u = 0; u <= 0x10FFFF; ++u) {
        // Lone surrogates are skipped because they are not characters on their own and cannot
        // stand as a single code point in a QString.
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        // The tested character sits between a CJK character and "x", so a check that looks only at
        // the first or last character fails.
        const QString text = QStringLiteral("怪") + QString::fromUcs4(&u, 1) + u'x';
        QCOMPARE(DropFile::hasControlCharacter(text), QChar::category(u) == QChar::Other_Control);
    }
    QVERIFY(!DropFile::hasControlCharacter(QStringLiteral("骷髅王")));
}

// Each expected node: "key|caption|path relative to the drop-rate folder",
// where "-" stands for a node that opens no file and "MAIN" for the main file.
void TestDropFile::includeTree_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("nodes");

    // With no lines at all the tree still holds the root, with key "00", the file name as caption
    // and the main path.
    QTest::newRow("no lines: root alone") << QStringList {} << QStringList {"00|怪.txt|MAIN"};
    // A file whose lines are all comments or empty gives no node at all, not even the root, and a
    // commented-out include is not followed.
    QTest::newRow("only comments and empty lines: no node")
        << QStringList {";注释", "", ";#CALL [a.txt]"} << QStringList {};
    QTest::newRow("a rate line: root alone")
        << QStringList {"1/10 金币"} << QStringList {"00|怪.txt|MAIN"};
    // A line of only blanks is not empty, so the root appears just as it does for a rate line.
    QTest::newRow("a line of blanks counts as a line")
        << QStringList {"  "} << QStringList {"00|怪.txt|MAIN"};
    // Repeated includes stay separate children, and the rate line between them takes no key, so
    // keys run "01", "11" over include lines only.
    QTest::newRow("duplicates give two children")
        << QStringList {"#CALL [common.txt]", "1/10 金币", "#CALL [common.txt]"}
        << QStringList {"00|怪.txt|MAIN", "01|common.txt|common.txt", "11|common.txt|common.txt"};
    // The keyword matches in any case, the blank before the bracket may be missing, and text after
    // the closing bracket is ignored.
    QTest::newRow("lower and mixed case keyword")
        << QStringList {"#call [a.txt]", "#CaLl[b.txt] tail"}
        << QStringList {"00|怪.txt|MAIN", "01|a.txt|a.txt", "11|b.txt|b.txt"};
    // The keyword or semicolon must open the line: with a blank in front, both lines are ordinary
    // lines.
    QTest::newRow("blank before keyword or semicolon: plain lines")
        << QStringList {" #CALL [a.txt]", " ;x"} << QStringList {"00|怪.txt|MAIN"};
    // The bracket text is joined to the folder path as written, so a leading backslash gives two
    // separators in a row; the caption is the last path part.
    QTest::newRow("leading backslash doubles the separator")
        << QStringList {"#CALL [\\sub\\boss.txt]"}
        << QStringList {"00|怪.txt|MAIN", "01|boss.txt|/sub/boss.txt"};
    // Blanks inside the brackets stay in both the caption and the path.
    QTest::newRow("path not trimmed")
        << QStringList {"#CALL [ a.txt]"} << QStringList {"00|怪.txt|MAIN", "01| a.txt| a.txt"};
    // Without a complete pair of brackets the node still appears, but with an empty caption and no
    // path.
    QTest::newRow("no brackets: empty caption, no file")
        << QStringList {"#CALL common.txt"} << QStringList {"00|怪.txt|MAIN", "01||-"};
    QTest::newRow("open bracket only")
        << QStringList {"#CALL [common.txt"} << QStringList {"00|怪.txt|MAIN", "01||-"};
    // The caption is what follows the colon, while the path keeps the whole bracket text.
    QTest::newRow("drive colon cuts the caption")
        << QStringList {"#CALL [sub:x.txt]"}
        << QStringList {"00|怪.txt|MAIN", "01|x.txt|sub:x.txt"};
    // A path that resolves outside the drop-rate folder keeps its caption but gets no path, so the
    // node cannot be opened.
    QTest::newRow("outside the folder: node without a file")
        << QStringList {"#CALL [..\\..\\Config.ini]"}
        << QStringList {"00|怪.txt|MAIN", "01|Config.ini|-"};
}

void TestDropFile::includeTree()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, nodes);
    const QString root = QStringLiteral("/srv/mir");
    const QString folder = ServerPaths::monItemsFolder(root);
    const QString mainPath = DropFile::mainFilePath(root, QStringLiteral("怪"));
    QStringList got;
    for (const TreeNode &n :
         DropFile::buildIncludeTree(lines, QStringLiteral("怪.txt"), mainPath, root)) {
        // Turns each node's path into the short form used in the rows: "-" for none, "MAIN" for
        // the main file, otherwise the part after the folder prefix.
        QString path = n.path.isEmpty()     ? QStringLiteral("-")
                       : n.path == mainPath ? QStringLiteral("MAIN")
                                            : n.path.mid(folder.size());
        // Separators become forward slashes so the same expectations hold where the native
        // separator is a backslash.
        path.replace(QDir::separator(), u'/');
        got << n.key + "|" + n.caption + "|" + path;
        // Only the root sits at level 0; every include in these rows is a child of the main file
        // at level 1.
        QCOMPARE(n.level, n.key == "00" ? 0 : 1);
    }
    QCOMPARE(got, nodes);
}

void TestDropFile::elevenIncludesGiveKey101()
{
    QStringList lines;
    for (int i = 0; i < 11; ++i)
        lines << QStringLiteral("#CALL [f%1.txt]").arg(i);
    const auto nodes = DropFile::buildIncludeTree(lines, "m.txt", "/m.txt", "/srv");
    // Eleven includes plus the root give twelve nodes.
    QCOMPARE(nodes.size(), 12);
    // A child's key is its index among the includes, counting from zero, followed by "1": the
    // second include gets "11", and the eleventh, index 10, gets "101", so keys can grow past two
    // characters.
    QCOMPARE(nodes.at(2).key, QStringLiteral("11"));
    QCOMPARE(nodes.at(11).key, QStringLiteral("101"));
    QCOMPARE(nodes.at(11).caption, QStringLiteral("f10.txt"));
}

// The tree: MonItems/plain.txt and sub/B.txt inside; Mir200/Config.ini and
// outside/x.txt beside it; links MonItems/out -> outside (a folder),
// MonItems/evil.txt -> Config.ini, MonItems/good -> sub, MonItems/dangling ->
// outside/none.txt, MonItems/loop -> loop2 -> loop.
void TestDropFile::linksAreFollowedBeforeTheInsideCheck_data()
{
    QTest::addColumn<QString>("include");
    QTest::addColumn<bool>("inside");
    QTest::newRow("plain file") << "plain.txt" << true;
    // A file that does not exist yet still counts as inside, so existence plays no part in the
    // check.
    QTest::newRow("missing plain file") << "new.txt" << true;
    QTest::newRow("link to a folder inside") << "good\\B.txt" << true;
    QTest::newRow("link to a file outside") << "evil.txt" << false;
    QTest::newRow("through a folder link") << "out\\x.txt" << false;
    // The folder link is resolved even when the file under it is missing, so a new file cannot be
    // placed outside through the link.
    QTest::newRow("missing file through a folder link") << "out\\new.txt" << false;
    // A link to a missing target and a circle of links both count as outside.
    QTest::newRow("dangling link") << "dangling" << false;
    QTest::newRow("links in a circle") << "loop" << false;
    // After a link ".." is the parent of its target, not the drop-rate folder.
    QTest::newRow("up from a folder link") << "out\\..\\plain.txt" << false;
    QTest::newRow("up from a real folder") << "sub\\..\\plain.txt" << true;
}

void TestDropFile::linksAreFollowedBeforeTheInsideCheck()
{
#ifndef Q_OS_UNIX
    // Skipped where symbolic links cannot be made without extra rights.
    QSKIP("symbolic links need privileges on this system");
#else
    QFETCH(QString, include);
    QFETCH(bool, inside);
    ServerTree tree = ServerTree::empty();
    tree.writeFile("Mir200/Envir/MonItems/plain.txt", "1/10 p\r\n");
    tree.writeFile("Mir200/Envir/MonItems/sub/B.txt", "1/10 b\r\n");
    tree.writeFile("Mir200/Config.ini", "1/10 c\r\n");
    tree.writeFile("outside/x.txt", "1/10 x\r\n");
    const QString mon = tree.monItems() + "/";
    QVERIFY(QFile::link(tree.path("outside"), mon + "out"));
    // A relative link target is read from the link's own folder, MonItems, so "../../Config.ini"
    // lands on Mir200/Config.ini beside the drop-rate folder.
    QVERIFY(QFile::link("../../Config.ini", mon + "evil.txt"));
    QVERIFY(QFile::link("sub", mon + "good"));
    QVERIFY(QFile::link(tree.path("outside/none.txt"), mon + "dangling"));
    // loop and loop2 point at each other, so resolving either one never reaches a file.
    QVERIFY(QFile::link("loop2", mon + "loop"));
    QVERIFY(QFile::link("loop", mon + "loop2"));

    // The two-step check and the tree builder must agree: the child node's path is empty exactly
    // when the resolved path lies outside.
    const QString resolved = DropFile::resolveInclude(tree.root(), include);
    QCOMPARE(DropFile::isInsideDropFolder(tree.root(), resolved), inside);
    const auto nodes = DropFile::buildIncludeTree({"#CALL [" + include + "]"}, "m.txt",
                                                  mon + "m.txt", tree.root());
    QCOMPARE(nodes.size(), 2);
    QCOMPARE(nodes.at(1).path.isEmpty(), !inside);
#endif
}

void TestDropFile::exclusionSet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("excluded");
    // Matching ignores case for Latin letters, so three spellings of MainDoor are all excluded.
    for (const char *n : {"MainDoor", "maindoor", "MAINDOOR", "LeftWall", "centerwall", "RightWall",
                          "城门", "左城墙", "中城墙", "右城墙", "带刀护卫", "卫士"})
        QTest::newRow(n) << QString::fromUtf8(n) << true;
    // Only whole, exact names match: there is no trimming and no prefix match, and an empty name
    // is not excluded.
    for (const char *n : {"Maindoor2", " MainDoor", "城门 ", "卫士1", "", "Wall"})
        QTest::newRow(n) << QString::fromUtf8(n) << false;
}

void TestDropFile::exclusionSet()
{
    QFETCH(QString, name);
    QFETCH(bool, excluded);
    QCOMPARE(DropFile::IsDropFileExcluded(name), excluded);
    // Twelve names pass above, but the set holds ten entries because MainDoor, maindoor and
    // MAINDOOR are one entry under case-insensitive comparison.
    QCOMPARE(DropFile::dropFileExclusionSet().size(), 10);
}

namespace {
// Three CRLF-terminated lines (a rate line, a comment and an include) whose non-ASCII bytes are in
// the code page that the rows call GBK.
const QByteArray kGbkLines =
    QByteArray("1/10 \xBD\xF0\xB1\xD2\r\n;\xB9\xD6\xCE\xEF\r\n#CALL [common.txt]\r\n");

// Copies the string's UTF-16 code units as raw bytes, two per unit, in the host's byte order and
// with no byte order mark.
QByteArray utf16le(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// Writes the bytes to a file of the given name under the drop-rate folder of the test tree.
void writeDrop(const ServerTree &tree, const QString &file, const QByteArray &bytes)
{
    tree.writeFile(QStringLiteral("Mir200/Envir/MonItems/") + file, bytes);
}
}  // namespace

void TestDropFile::unchangedSaveIsByteExact_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("GBK") << kGbkLines;
    // The same bytes without the final CRLF, so a save must not add a line break that the file
    // lacked.
    QTest::newRow("GBK without final break") << kGbkLines.chopped(2);
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xEF\xBB\xBF") + QString("1/10 金币\r\n;怪物\r\n\r\n").toUtf8();
    QTest::newRow("UTF-16 LE with BOM")
        << QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("1/10 金币\r\n#call [a.txt]"));
    // An empty file and a file holding a single break test the edges where there is no line text
    // at all.
    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("one line break") << QByteArray("\r\n");
}

void TestDropFile::unchangedSaveIsByteExact()
{
    QFETCH(QByteArray, bytes);
    ServerTree tree = ServerTree::empty();
    writeDrop(tree, "怪物.txt", bytes);
    DropRateEditor ed;
    ed.setRoot(tree.root());
    QString text;
    QVERIFY(ed.selectMonster(QStringLiteral("怪物"), text));
    QVERIFY(ed.boundToMainFile());
    // The text goes back unchanged, so the bytes must match exactly: encoding, byte order mark,
    // CRLF breaks and the presence or absence of a final break all return as they were read.
    ed.store(text);
    QCOMPARE(tree.readFile("Mir200/Envir/MonItems/怪物.txt"), bytes);
}

void TestDropFile::loneLineFeedsBecomeCrLf()
{
    ServerTree tree = ServerTree::empty();
    writeDrop(tree, "m.txt", "a\nb\rc");
    DropRateEditor ed;
    ed.setRoot(tree.root());
    QString text;
    QVERIFY(ed.selectMonster("m", text));
    // The lone LF and the lone CR both appear as "\n" in the text.
    QCOMPARE(text, QStringLiteral("a\nb\nc"));
    ed.store(text + "d");
    // Once the text changes, every break is written as CRLF, and no final break is added after
    // "cd".
    QCOMPARE(tree.readFile("Mir200/Envir/MonItems/m.txt"), QByteArray("a\r\nb\r\ncd"));
}

void TestDropFile::monsterWithoutFileUnbindsTheEditor()
{
    ServerTree tree = ServerTree::empty();
    writeDrop(tree, "A.txt", "1/10 x\r\n");
    DropRateEditor ed;
    ed.setRoot(tree.root());
    QString text;
    QVERIFY(ed.selectMonster("A", text));
    QVERIFY(ed.isBound());
    // Selecting a monster that has no file returns false and drops the binding, so later
    // keystrokes cannot reach the previous file.
    QVERIFY(!ed.selectMonster("B", text));
    QVERIFY(!ed.isBound());
    QVERIFY(ed.shownMonster().isEmpty());
    QVERIFY(ed.nodes().isEmpty());
    // With nothing bound, store refuses, A.txt keeps its bytes and no B.txt is created.
    QVERIFY(!ed.store("typed"));
    QCOMPARE(tree.readFile("Mir200/Envir/MonItems/A.txt"), QByteArray("1/10 x\r\n"));
    QVERIFY(!QFile::exists(tree.monItems() + "/B.txt"));
}

void TestDropFile::undecodableFileUnbindsTheEditor()
{
    ServerTree tree = ServerTree::empty();
    writeDrop(tree, "A.txt", "1/10 x\r\n");
    writeDrop(tree, "Bad.txt", "1/10 \x81\r\n");  // a lead byte without its trail byte
    DropRateEditor ed;
    ed.setRoot(tree.root());
    QString text;
    QVERIFY(ed.selectMonster("A", text));
    // Selecting a file that cannot be decoded throws AppError, and even then the editor is left
    // unbound rather than still pointing at A.txt.
    QVERIFY_THROWS_EXCEPTION(AppError, ed.selectMonster("Bad", text));
    QVERIFY(!ed.isBound());
    QVERIFY(!ed.store("typed"));
    QCOMPARE(tree.readFile("Mir200/Envir/MonItems/A.txt"), QByteArray("1/10 x\r\n"));
}

void TestDropFile::includedFileShownAndStoredKeepsTheMainTree()
{
    ServerTree tree = ServerTree::empty();
    writeDrop(tree, "A.txt", "#CALL [common.txt]\r\n#CALL [gone.txt]\r\n");
    writeDrop(tree, "common.txt", "1/5 x\r\n");
    DropRateEditor ed;
    ed.setRoot(tree.root());
    QString text;
    QVERIFY(ed.selectMonster("A", text));
    // Root plus two children: "01" for common.txt and "11" for the missing gone.txt.
    QCOMPARE(ed.nodes().size(), 3);
    QVERIFY(!ed.showNode("11", text));  // missing file: nothing changes
    QVERIFY(ed.boundToMainFile());
    // Showing an include binds the editor to that file, and its CRLF breaks become "\n".
    QVERIFY(ed.showNode("01", text));
    QCOMPARE(text, QStringLiteral("1/5 x\n"));
    QVERIFY(!ed.boundToMainFile());
    // Storing into the included file returns false here yet writes it with CRLF breaks; the
    // include line in the stored text does not enter the tree.
    QVERIFY(!ed.store("#CALL [other.txt]\n1/6 x\n"));
    QCOMPARE(tree.readFile("Mir200/Envir/MonItems/common.txt"),
             QByteArray("#CALL [other.txt]\r\n1/6 x\r\n"));
    // The tree still comes from the main file: three nodes, and the second is still common.txt.
    QCOMPARE(ed.nodes().size(), 3);
    QCOMPARE(ed.nodes().at(1).caption, QStringLiteral("common.txt"));
    QVERIFY(ed.showNode("00", text));
    // Storing into the main file returns true and rebuilds the tree from the new text, which has
    // no include, so only the root remains in both nodes and nodeMap.
    QVERIFY(ed.store("1/1 y"));
    QCOMPARE(ed.nodes().size(), 1);
    QVERIFY(ed.nodeMap().contains("00") && !ed.nodeMap().contains("01"));
}

void TestDropFile::unencodableTextIsRefusedAndFileKept()
{
    ServerTree tree = ServerTree::empty();
    writeDrop(tree, "A.txt", kGbkLines);
    DropRateEditor ed;
    ed.setRoot(tree.root());
    QString text;
    QVERIFY(ed.selectMonster("A", text));
    // A character that the file's encoding cannot hold makes store throw AppError before anything
    // is written.
    QVERIFY_THROWS_EXCEPTION(AppError, ed.store(text + QStringLiteral("1/2 \U0001F600")));
    QCOMPARE(tree.readFile("Mir200/Envir/MonItems/A.txt"), kGbkLines);
    QVERIFY(ed.isBound());  // still the same file: the next keystroke may succeed
}

// What another program does to the bound file between two keystrokes.
enum class Outside { Rewrite, RewriteSameSizeAndTime, Remove, TouchOnly, SaveUnchanged };
// Registers the enum with Qt's meta-type system so it can serve as a test data column.
Q_DECLARE_METATYPE(Outside)

void TestDropFile::fileChangedOnDiskIsNotOverwritten_data()
{
    QTest::addColumn<Outside>("outside");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("other content") << Outside::Rewrite << true;
    // Different bytes count as a change even with size and time restored, so the check compares
    // content and not only size and time.
    QTest::newRow("same size and time, other bytes") << Outside::RewriteSameSizeAndTime << true;
    QTest::newRow("removed") << Outside::Remove << true;
    // A newer time over the same bytes is not a change, and neither is a rewrite with the same
    // bytes.
    QTest::newRow("only touched") << Outside::TouchOnly << false;
    QTest::newRow("saved again unchanged") << Outside::SaveUnchanged << false;
}

void TestDropFile::fileChangedOnDiskIsNotOverwritten()
{
    QFETCH(Outside, outside);
    QFETCH(bool, conflict);
    ServerTree tree = ServerTree::empty();
    const QString rel = QStringLiteral("Mir200/Envir/MonItems/A.txt");
    const QString path = tree.path(rel);
    writeDrop(tree, "A.txt", "1/10 x\r\n");
    DropRateEditor ed;
    ed.setRoot(tree.root());
    QString text;
    QVERIFY(ed.selectMonster("A", text));
    ed.store(text + "1");  // the editor's own writes never count as a change
    const QByteArray mine("1/10 x\r\n1");
    QCOMPARE(tree.readFile(rel), mine);

    // The time of the editor's own write; the outside cases set the file back to it or five
    // seconds past it.
    const QDateTime written = QFileInfo(path).lastModified();
    // Same length as mine, nine bytes each, differing in one byte, for the case that keeps size
    // and time.
    QByteArray theirs = "1/10 y\r\n1";
    switch (outside) {
    case Outside::Rewrite:
        theirs = "1/10 x\r\n1/20 outside\r\n";
        tree.writeFile(rel, theirs);
        break;
    // Writes the same-size bytes, then sets the modification time back to that of the editor's
    // write, so only the content differs.
    case Outside::RewriteSameSizeAndTime: {
        tree.writeFile(rel, theirs);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
        break;
    }
    case Outside::Remove: QVERIFY(QFile::remove(path)); break;
    // Only the time moves, five seconds later, and the bytes stay as the editor wrote them.
    case Outside::TouchOnly: {
        theirs = mine;
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(written.addSecs(5), QFileDevice::FileModificationTime));
        break;
    }
    // Writes the editor's bytes again, which gives a new time but the same content.
    case Outside::SaveUnchanged:
        theirs = mine;
        tree.writeFile(rel, mine);
        break;
    }
    QCOMPARE(ed.changedOnDisk(), conflict);
    // Without a conflict, the next store goes through as usual.
    if (!conflict) {
        ed.store(text + "12");
        QCOMPARE(tree.readFile(rel), QByteArray("1/10 x\r\n12"));
        return;
    }
    // With a conflict, store must throw DropFileChanged naming the file; reaching QFAIL means it
    // wrote or returned without throwing.
    try {
        ed.store(text + "12");
        QFAIL("a file changed on disk must not be written over");
    } catch (const DropFileChanged &e) {
        QCOMPARE(e.path(), path);
    }
    // The other program's result stays on disk: a removed file is not recreated, and rewritten
    // bytes are kept.
    if (outside == Outside::Remove)
        QVERIFY(!QFile::exists(path));
    else
        QCOMPARE(tree.readFile(rel), theirs);
    QVERIFY(ed.isBound());
    // With the user's word the text goes to disk, and the next keystroke stores again.
    ed.store(text + "12", true);
    // The forced write replaces whatever the other program left, and recreates a removed file.
    QCOMPARE(tree.readFile(rel), QByteArray("1/10 x\r\n12"));
    // After the forced write the editor takes the file's new state as its own, so a plain store
    // succeeds again with no conflict.
    ed.store(text + "123");
    QCOMPARE(tree.readFile(rel), QByteArray("1/10 x\r\n123"));
}

void TestDropFile::quickStampSeesSizeAndTime()
{
    ServerTree tree = ServerTree::empty();
    writeDrop(tree, "A.txt", "1/10 x\r\n");
    const QString path = tree.monItems() + "/A.txt";
    const FileStamp before = FileStamp::quick(path);
    // A quick stamp records existence, size and time, but no hash.
    QVERIFY(before.exists && before.hash.isEmpty());
    QVERIFY(before.sameAs(FileStamp::quick(path)));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Moving the time by a single millisecond is enough for sameAs to see a difference.
    QVERIFY(f.setFileTime(before.modified.addMSecs(1), QFileDevice::FileModificationTime));
    f.close();
    QVERIFY(!before.sameAs(FileStamp::quick(path)));
    // An existing file and a missing path differ, while two stamps of the same missing path are
    // equal.
    QVERIFY(!before.sameAs(FileStamp::quick(path + "-gone")));
    QVERIFY(FileStamp::quick(path + "-gone").sameAs(FileStamp::quick(path + "-gone")));
}

void TestDropFile::quickStampSeesAFilePutInItsPlace()
{
#ifndef Q_OS_UNIX
    QSKIP("times to the nanosecond are set through the POSIX calls");
#else
    // Another program saves over the file the way careful programs do (a new
    // file renamed into its place), at the same size and, within the file
    // system's time resolution, the same time: it is another file all the same.
    ServerTree tree = ServerTree::empty();
    writeDrop(tree, "A.txt", "1/10 x\r\n");
    writeDrop(tree, "B.txt", "1/10 y\r\n");
    // Both files hold eight bytes, so the size stays the same after the rename.
    const QString path = tree.monItems() + "/A.txt", other = tree.monItems() + "/B.txt";
    const FileStamp before = FileStamp::quick(path);
    struct stat st { };
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // Copies A's access and modification times, to the nanosecond, onto B.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0) == 0);
    // Renaming B over A puts a different file at the same path.
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) ==
            0);
    const FileStamp now = FileStamp::quick(path);
    // Size and nanosecond time both match the old stamp, yet sameAs must report a difference, so
    // the stamp holds more than these two values.
    QCOMPARE(now.size, before.size);
    QCOMPARE(now.modifiedNs, before.modifiedNs);
    QVERIFY(!before.sameAs(now));
    QVERIFY(now.sameAs(FileStamp::quick(path)));
#endif
}

// Builds main without a GUI application object.
QTEST_GUILESS_MAIN(TestDropFile)
#include "test_dropfile.moc"
