/*
 * Checks that TreeGuard refuses a path when a write to it would land outside a root folder once
 * symbolic links and ".." are followed, and accepts paths that stay inside or are not under the
 * root at all. init builds one fixed tree of files and links in a temporary folder, and m_made
 * keeps later calls from rebuilding it. Each test then asks refusal(), which returns an empty
 * string to allow and a reason to refuse, or require(), which throws AppError on refusal.
 * runTreeGuardTests runs the class so that a shared main can call it.
 */
#include "treeguard.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The tree: root/a/plain.txt, root/a/sub/deep.txt; beside it, outside/x.txt.
// Links: root/in -> a, a/alias.txt -> plain.txt, a/out.txt -> outside/x.txt,
// a/hop.txt -> out.txt (inside, then out), root/outdir -> outside,
// a/dangling-out.txt -> outside/none/y.txt, a/dangling-in.txt -> a/later.txt,
// a/loop1 -> loop2 -> loop1.
class TestTreeGuard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void writesThatLeaveTheTreeAreRefused_data();
    void writesThatLeaveTheTreeAreRefused();
    void rootReachedThroughALink();
    void refusalNamesWhereTheWriteWouldLand();
    void emptyRootGuardsNothing();

private:
    bool makeTree();
    QString root() const { return m_base.path() + "/root"; }
    QString outside() const { return m_base.path() + "/outside"; }
    QTemporaryDir m_base;
    bool m_made = false;
};

bool TestTreeGuard::makeTree()
{
    // init runs before every test function and every data row, so the tree is built once and then
    // reused; m_made turns true only when every step succeeded.
    if (m_made)
        return true;
    // Parent folders are made first, so "sub/deep.txt" gets its folder; the lambda is true only
    // when the file opened and exactly one byte was written.
    auto write = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    const QString a = root() + "/a/";
    // Relative link targets such as "a", "plain.txt" and "loop2" resolve against the link's own
    // folder, so root/in points at root/a; the && chain stops at the first failure and leaves
    // m_made false.
    m_made = write(a + "plain.txt") && write(a + "sub/deep.txt") && write(outside() + "/x.txt") &&
             QFile::link("a", root() + "/in") && QFile::link("plain.txt", a + "alias.txt") &&
             QFile::link(outside() + "/x.txt", a + "out.txt") &&
             QFile::link("out.txt", a + "hop.txt") && QFile::link(outside(), root() + "/outdir") &&
             QFile::link(outside() + "/none/y.txt", a + "dangling-out.txt") &&
             QFile::link(a + "later.txt", a + "dangling-in.txt") &&
             QFile::link("loop2", a + "loop1") && QFile::link("loop1", a + "loop2");
    return m_made;
}

void TestTreeGuard::init()
{
#ifndef Q_OS_UNIX
    // QSKIP ends init here, so on other systems every test is skipped before any link is made.
    QSKIP("symbolic links need privileges on this system");
#endif
    QVERIFY(makeTree());
}

void TestTreeGuard::writesThatLeaveTheTreeAreRefused_data()
{
    // "@" stands for the folder outside the tree (a path that is not the tree's).
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain file") << "a/plain.txt" << false;
    QTest::newRow("missing file") << "a/new.txt" << false;
    QTest::newRow("missing file in a missing folder") << "a/newdir/new.txt" << false;
    QTest::newRow("folder link that stays inside") << "in/sub/deep.txt" << false;
    QTest::newRow("file link that stays inside") << "a/alias.txt" << false;
    QTest::newRow("dangling link that stays inside") << "a/dangling-in.txt" << false;
    QTest::newRow("up from a real folder") << "a/sub/../plain.txt" << false;
    QTest::newRow("file link out") << "a/out.txt" << true;
    QTest::newRow("link inside to a link out") << "a/hop.txt" << true;
    QTest::newRow("folder link out") << "outdir/x.txt" << true;
    QTest::newRow("missing file through a folder link out") << "outdir/new.txt" << true;
    QTest::newRow("missing folder through a folder link out") << "outdir/deeper/new.txt" << true;
    QTest::newRow("dangling link out") << "a/dangling-out.txt" << true;
    QTest::newRow("links in a circle") << "a/loop1" << true;
    // After a link ".." is the parent of its target, not the folder it sits in.
    QTest::newRow("up from a folder link out") << "outdir/../x.txt" << true;
    QTest::newRow("up out of the root") << "../outside/x.txt" << true;
    QTest::newRow("a file that is not the tree's") << "@/x.txt" << false;
}

void TestTreeGuard::writesThatLeaveTheTreeAreRefused()
{
    QFETCH(QString, relative);
    QFETCH(bool, refused);
    // Rows starting with "@" are rebased onto outside(), so "@/x.txt" becomes
    // <base>/outside/x.txt; every other row is joined to root() with a slash.
    const QString path =
        relative.startsWith(u'@') ? outside() + relative.mid(1) : root() + u'/' + relative;
    TreeGuard guard(root());
    // A run asks about many files of one folder: what it learnt of the folder
    // from a sibling must not decide for a link.
    guard.refusal(QFileInfo(path).absolutePath() + "/plain.txt");
    QCOMPARE(!guard.refusal(path).isEmpty(), refused);
    // A fresh guard must give the same answer as the warmed one, so earlier queries cannot change
    // a verdict.
    QCOMPARE(!TreeGuard(root()).refusal(path).isEmpty(), refused);
    // Native separators name the same file.
    QCOMPARE(!TreeGuard(QDir::toNativeSeparators(root()))
                  .refusal(QDir::toNativeSeparators(path))
                  .isEmpty(),
             refused);
    // require must throw AppError exactly when refusal is non-empty; in the else branch an
    // unexpected throw fails the row.
    if (refused)
        QVERIFY_THROWS_EXCEPTION(AppError, TreeGuard::require(root(), path));
    else
        TreeGuard::require(root(), path);
}

void TestTreeGuard::rootReachedThroughALink()
{
    const QString alias = m_base.path() + "/alias-root";
    QVERIFY(QFile::link(root(), alias));
    // The trailing slash and the link in the root itself must not change how paths under the alias
    // are judged.
    TreeGuard guard(alias + "/");
    QVERIFY(guard.refusal(alias + "/a/plain.txt").isEmpty());
    QVERIFY(guard.refusal(alias + "/in/new.txt").isEmpty());
    QVERIFY(!guard.refusal(alias + "/a/out.txt").isEmpty());
    QVERIFY(!guard.refusal(alias + "/outdir/new.txt").isEmpty());
    // m_base lives as long as the test object, so the alias is removed here rather than left for
    // later tests.
    QFile::remove(alias);
}

void TestTreeGuard::refusalNamesWhereTheWriteWouldLand()
{
    const QString why = TreeGuard(root()).refusal(root() + "/outdir/new.txt");
    QVERIFY2(why.contains(QDir::toNativeSeparators(root() + "/outdir/new.txt")), qPrintable(why));
    // canonicalFilePath resolves any links in the temporary folder too, so the expected target
    // matches the fully resolved place the write would reach.
    const QString target = QFileInfo(outside()).canonicalFilePath() + "/new.txt";
    QVERIFY2(why.contains(QDir::toNativeSeparators(target)), qPrintable(why));
    // The reason must also carry this fixed phrase.
    QVERIFY2(why.contains(QStringLiteral("服务端目录之外")), qPrintable(why));
}

void TestTreeGuard::emptyRootGuardsNothing()
{
    // With an empty root no path is refused, even a link that leads outside.
    QVERIFY(TreeGuard(QString()).refusal(root() + "/a/out.txt").isEmpty());
}

int runTreeGuardTests(int argc, char **argv)
{
    TestTreeGuard t;
    // qExec returns the number of failed tests, which the caller adds up.
    return QTest::qExec(&t, argc, argv);
}

#include "test_treeguard.moc"
