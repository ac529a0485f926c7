/*
 * Checks how ServerPaths builds locations under a server root typed by the user. join appends a
 * relative path written with backslashes to the root using native separators, and the fixed folder
 * and file helpers are derived the same way. safeFileName keeps a supplied name from leaving its
 * folder. Two tests use real temporary files: one confirms that every spelling of the root reaches
 * the same file, and one confirms that the report folder accepts a new file.
 */
#include "serverpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestServerPaths : public QObject {
    Q_OBJECT

private slots:
    void join_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected");
        // Expected values are built with the platform separator, so the rows hold everywhere. For
        // example, root "/srv/mir/" with "\Mud2\x.db" gives "/srv/mir", separator, "Mud2",
        // separator, "x.db": the root's trailing separator and the leading backslash collapse into
        // one.
        const QString s = QDir::separator();
        QTest::newRow("plain root") << "/srv/mir"
                                    << "\\Mud2\\DB\\x.db"
                                    << "/srv/mir" + s + "Mud2" + s + "DB" + s + "x.db";
        QTest::newRow("root with slash") << "/srv/mir/"
                                         << "\\Mud2\\x.db"
                                         << "/srv/mir" + s + "Mud2" + s + "x.db";
        QTest::newRow("root with backslash") << "/srv/mir\\"
                                             << "\\Mud2\\x.db"
                                             << "/srv/mir" + s + "Mud2" + s + "x.db";
        QTest::newRow("relative without separator") << "/srv/mir\\"
                                                    << "Config.ini"
                                                    << "/srv/mir" + s + "Config.ini";
        // A trailing backslash on the relative part survives as a trailing native separator.
        QTest::newRow("trailing separator kept") << "/srv/mir"
                                                 << "\\Mud2\\DB\\"
                                                 << "/srv/mir" + s + "Mud2" + s + "DB" + s;
        // A root of "/" alone yields just the separator followed by "Mud2", so the separator is
        // not doubled.
        QTest::newRow("file-system root") << "/"
                                          << "\\Mud2" << s + "Mud2";
        // An empty relative part returns the root unchanged, without a separator added.
        QTest::newRow("empty relative") << "/srv/mir"
                                        << ""
                                        << "/srv/mir";
    }
    void join()
    {
        QFETCH(QString, root);
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        QCOMPARE(ServerPaths::join(root, relative), expected);
    }

    // The root as the user types it, with or without a trailing separator,
    // reaches the same files.
    void rootWithTrailingSeparatorNamesSameFiles()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QVERIFY(QDir().mkpath(root + "/Mud2/DB"));
        QFile db(root + "/Mud2/DB/DataTable_HeroDB.db");
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.close();
        // The root is tried bare, with "/", with the native separator and with a backslash. Each
        // spelling must name the created file, compared by canonical path.
        for (const QString &typed : {root, root + "/", root + QDir::separator(), root + "\\"}) {
            const QString path = ServerPaths::gameDatabase(typed);
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(db).canonicalFilePath());
        }
    }

    void fixedPaths()
    {
        const QString r = "/srv/mir";
        // n turns native separators into "/" so the expectations read alike on every platform.
        // Folder helpers end with a separator; the two file helpers do not.
        const auto n = [](const QString &p) { return QDir::fromNativeSeparators(p); };
        QCOMPARE(n(ServerPaths::gameDatabase(r)), r + "/Mud2/DB/DataTable_HeroDB.db");
        QCOMPARE(n(ServerPaths::databaseFolder(r)), r + "/Mud2/DB/");
        QCOMPARE(n(ServerPaths::backupArea(r)), r + "/Mud2/DB/Back/");
        QCOMPARE(n(ServerPaths::monItemsFolder(r)), r + "/Mir200/Envir/MonItems/");
        QCOMPARE(n(ServerPaths::suiteList(r)), r + "/Mir200/Envir/SuiteItemsList.txt");
        QCOMPARE(n(ServerPaths::qFunction(r)), r + "/Mir200/Envir/Market_Def/QFunction-0.txt");
        QCOMPARE(n(ServerPaths::monUseItemsFolder(r)), r + "/Mir200/Envir/MonUseItems/");
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "鸡"
                               << "鸡";
        QTest::newRow("slash") << "a/b"
                               << "a-b";
        QTest::newRow("backslash") << "a\\b"
                                   << "a-b";
        // Both separators become "-", so the result is a single path component. The dots are kept,
        // since ".." glued to other text no longer climbs.
        QTest::newRow("climbing out") << "..\\..\\Mud2/x"
                                      << "..-..-Mud2-x";
    }
    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(ServerPaths::safeFileName(name), safe);
    }

    void dropRateFileStaysInFolder()
    {
        QTemporaryDir dir;
        // dropRateFile puts the made-safe name plus ".txt" inside monItemsFolder. The second
        // comparison proves the file's parent is that same folder.
        const QString folder = QDir::fromNativeSeparators(ServerPaths::monItemsFolder(dir.path()));
        const QString file =
            QDir::fromNativeSeparators(ServerPaths::dropRateFile(dir.path(), "../../Mud2\\x"));
        QCOMPARE(file, folder + "..-..-Mud2-x.txt");
        QCOMPARE(QFileInfo(file).absolutePath() + "/", folder);
    }

    void reportFolderIsWritable()
    {
        // The folder must end with the native separator, and a probe file created in it must open
        // for writing. The probe is removed right after.
        const QString folder = ServerPaths::reportFolder();
        QVERIFY(folder.endsWith(QDir::separator()));
        QFile probe(folder + "korvel-report-probe.txt");
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.remove();
    }
};

// Runs every slot of TestServerPaths with the given arguments and returns qExec's result.
int runServerPathsTests(int argc, char **argv)
{
    TestServerPaths t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_serverpaths.moc"
