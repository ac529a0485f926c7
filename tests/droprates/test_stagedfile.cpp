// The bulk runs' own replacement of a file: the new content appears whole, in
// a new file that keeps the old one's permissions (or through a link, in the
// file it names), and nothing is left beside it, committed or not.
#include "stagedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestStagedFile : public QObject {
    Q_OBJECT
private slots:
    void replacesWholeKeepingPermissions_data();
    void replacesWholeKeepingPermissions();
    void uncommittedLeavesTheFileAlone();
    void linkIsWrittenThrough();
};

namespace {

const QByteArray kOld = QByteArrayLiteral("1/10 金币\r\n");
const QByteArray kNew = QByteArrayLiteral("1/5 金币\r\n1/20 木剑\r\n");

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

#ifdef Q_OS_UNIX
mode_t modeOf(const QString &path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

}  // namespace

void TestStagedFile::replacesWholeKeepingPermissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("owner reads and writes") << 0600;
    QTest::newRow("everyone reads") << 0644;
    QTest::newRow("group reads, others nothing") << 0640;
    QTest::newRow("executable") << 0755;
}

void TestStagedFile::replacesWholeKeepingPermissions()
{
#ifndef Q_OS_UNIX
    QSKIP("permission bits are a Unix matter");
#else
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("怪物.txt"));
    writeBytes(path, kOld);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    struct stat before { };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    auto staged = StagedFile::stage(path, kNew);
    // Nothing shows before the commit: the file holds its old bytes.
    QCOMPARE(contentOf(path), kOld);
    QVERIFY2(staged->commit(), qPrintable(staged->errorString()));
    staged.reset();

    QCOMPARE(contentOf(path), kNew);
    QCOMPARE(int(modeOf(path)), mode);
    struct stat after { };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A new file put in the old one's place, not the old one written over.
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("怪物.txt")});
#endif
}

void TestStagedFile::uncommittedLeavesTheFileAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("A.txt"));
    writeBytes(path, kOld);
    {
        auto staged = StagedFile::stage(path, kNew);
        QCOMPARE(contentOf(path), kOld);
    }
    QCOMPARE(contentOf(path), kOld);
    QCOMPARE(entries(dir.path()), QStringList {QStringLiteral("A.txt")});
}

void TestStagedFile::linkIsWrittenThrough()
{
#ifndef Q_OS_UNIX
    QSKIP("links are set up the Unix way here");
#else
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("B.txt"));
    const QString link = dir.filePath(QStringLiteral("alias.txt"));
    writeBytes(target, kOld);
    QVERIFY(QFile::link(QStringLiteral("B.txt"), link));
    auto staged = StagedFile::stage(link, kNew);
    QVERIFY2(staged->commit(), qPrintable(staged->errorString()));
    staged.reset();
    // The link stays a link, and the file it names holds the new bytes.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(target), kNew);
    QCOMPARE(entries(dir.path()),
             (QStringList {QStringLiteral("alias.txt"), QStringLiteral("B.txt")}));
#endif
}

QTEST_GUILESS_MAIN(TestStagedFile)
#include "test_stagedfile.moc"
