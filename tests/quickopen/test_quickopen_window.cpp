// The tab "快速打开" in the real main window offscreen: drop buttons that keep
// their targets across a restart, the version chooser, the fixed buttons, the
// calculator and the about box.
#include "MyButton.h"
#include "about.h"
#include "fixture.h"
#include "messages.h"
#include "quickopentab.h"
#include "settingsstore.h"
#include "setup.h"
#include "shell.h"
#include "textfile.h"

#include "../app/appsession.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

namespace {

// The native separator, appended to roots below because the window reports version folders with a
// trailing one; on Unix "/tmp/x" becomes "/tmp/x/".
const QString sep = QDir::separator();

// Turns slashes into the platform's separators, which is the form in which buttons, shell calls
// and message boxes report paths.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Reads one value under the program's key, falling back to an empty string, so an unwritten slot
// compares as empty.
QString stored(const QString &name)
{
    return SettingsStore::RegReadString(SettingsStore::keyPath(), name, QString());
}

// Drags the given files from a file manager onto the button and drops them;
// returns whether the button took the drop.
bool dropOn(QWidget *button, const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls.append(QUrl::fromLocalFile(p));
    QMimeData mime;
    mime.setUrls(urls);
    // Both events are aimed at the button's centre. The drop is sent only when the enter event was
    // accepted, as in a real drag, where a refused enter gets no drop.
    const QPointF at = QRectF(button->rect()).center();
    // QDragEnterEvent takes an integer point while QDropEvent takes a QPointF, hence the
    // conversion.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &drop);
    return drop.isAccepted();
}

// A long path: more than 260 characters, no component over 255 bytes.
QString longRelative()
{
    // Each Chinese character is three UTF-8 bytes, so a component of 80 of them is 240 bytes,
    // under 255. The whole path is 80+1+80+1+80+1+34 = 277 characters, over 260.
    return QString(80, u'长') + "/" + QString(80, u'路') + "/" + QString(80, u'径') + "/" +
           QString(30, u'y') + ".txt";
}

// Declares the settings before the tree so that the store exists when the constructor writes the
// tree's root as Path. A Session created afterwards therefore starts on this tree.
struct QuickTree {
    TestSettings settings;
    ServerTree tree;
    QuickTree()
    {
        SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                      tree.root());
    }
};

}  // namespace

class TestQuickOpenWindow : public QObject {
    Q_OBJECT
private slots:
    // A fresh scripted message sink per case, so shown holds only the boxes raised by that case;
    // cleanup drops it before the next init.
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    void cleanup() { m_messages.reset(); }

    void dropOnDrapButton5SurvivesARestart_data();
    void dropOnDrapButton5SurvivesARestart();
    void dropThatIsNoLocalFileIsRefused();
    void startShowsTheServerRootAsVersion();
    void chosenVersionAndButton24();
    void searchOfADriveThatCannotBeListedIsReported();
    void searchReadsConfigIniInAnyCaseAndNamesOversizedOnes();
    void fixedButtonsOpenUnderTheVersionFolder();
    void calculatorAboutBoxAndUpdateLog();

private:
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

void TestQuickOpenWindow::dropOnDrapButton5SurvivesARestart_data()
{
    // Relative paths that the test turns into absolute ones under the tree before dropping them.
    QTest::addColumn<QStringList>("dropped");  // below the tree, first one counts
    QTest::addColumn<QString>("caption");
    // When true, the target is deleted between the two sessions, so the click after the restart
    // finds it gone.
    QTest::addColumn<bool>("removeBeforeClick");
    QTest::addColumn<QString>("verb");  // shell call of the click after the restart
    QTest::addColumn<QString>("reason");  // or the box's second line
    QTest::newRow("folder Mir200") << QStringList {"Mir200"} << "Mir200" << false << "explore"
                                   << "";
    // Two items are dropped and only the first is kept. Its caption loses the extension, so
    // "!Setup.txt" shows as "!Setup".
    QTest::newRow("several, first kept")
        << QStringList {"Mir200/!Setup.txt", "Mir200"} << "!Setup" << false << "editor"
        << "";
    // The caption stops at the first dot, so a doubled extension gives "a", not "a.txt".
    QTest::newRow("a.txt.txt") << QStringList {"a.txt.txt"} << "a" << false << "editor"
                               << "";
    // An upper-case ".EXE" is still run with the open verb.
    QTest::newRow("program") << QStringList {"Tools/GameCenter.EXE"} << "GameCenter" << false
                             << "open"
                             << "";
    // A file without an extension gets neither a shell call nor a message box when clicked.
    QTest::newRow("no extension") << QStringList {"Tools/mirtool"} << "mirtool" << false << ""
                                  << "";
    // For the long path, the caption is the file name without ".txt", i.e. the 30 y's.
    QTest::newRow("long path") << QStringList {longRelative()} << QString(30, u'y') << false
                               << "editor"
                               << "";
    // Tools holds files, so it is removed recursively below. The click then makes no shell call
    // and raises one box.
    QTest::newRow("folder gone") << QStringList {"Tools"} << "Tools" << true << ""
                                 << "目录不存在，打开失败！";
    QTest::newRow("file gone") << QStringList {"a.txt.txt"} << "a" << true << ""
                               << "文件不存在，打开失败！";
}

void TestQuickOpenWindow::dropOnDrapButton5SurvivesARestart()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, caption);
    QFETCH(bool, removeBeforeClick);
    QFETCH(QString, verb);
    QFETCH(QString, reason);
    // Creates the files named in the rows, so that every dropped path exists when it is dropped.
    QuickTree t;
    for (const char *file : {"a.txt.txt", "Tools/GameCenter.EXE", "Tools/mirtool"})
        t.tree.writeFile(QString::fromUtf8(file), "x");
    t.tree.writeFile(longRelative(), "x");
    QStringList paths;
    for (const QString &d : dropped)
        paths.append(t.tree.path(d));
    const QString target = native(paths.front());

    // The recorder spans both sessions, so it also sees any call the first one makes; none is
    // expected there.
    ScopedRecordingShell shell;
    {
        // This scope ends the first session before the second is built, standing in for a restart
        // of the program.
        Session s;
        s.page(5);
        auto *b5 = s.find<TMyButton>(QStringLiteral("DrapButton5"));
        QVERIFY(b5);
        QCOMPARE(b5->Tag(), 5);
        QVERIFY(b5->text().isEmpty());
        QVERIFY(dropOn(b5, paths));
        QCOMPARE(b5->text(), caption);
        QCOMPARE(b5->FilesPath(), target);
        // Written at once, and only for button 5.
        QCOMPARE(stored(QStringLiteral("CustomFile5")), target);
        QCOMPARE(stored(QStringLiteral("CustomName5")), caption);
        // A sample of other slots, including the first and the last, must have stayed unwritten.
        for (int n : {1, 4, 6, 16})
            QVERIFY(stored(QStringLiteral("CustomFile%1").arg(n)).isEmpty());
        QVERIFY(shell.calls.isEmpty());
    }
    // Deleting a folder needs removeRecursively; a file is deleted with QFile::remove.
    if (removeBeforeClick)
        QVERIFY(QFileInfo(paths.front()).isDir() ? QDir(paths.front()).removeRecursively()
                                                 : QFile::remove(paths.front()));

    // The new session must restore caption, path and name for button 5 from the stored values
    // alone.
    Session again;
    again.page(5);
    auto *b5 = again.find<TMyButton>(QStringLiteral("DrapButton5"));
    QCOMPARE(b5->text(), caption);
    QCOMPARE(b5->FilesPath(), target);
    QCOMPARE(b5->FilesName(), caption);
    QTest::mouseClick(b5, Qt::LeftButton);
    // An empty verb expects no shell call; this covers the row without an extension and both
    // "gone" rows.
    if (verb.isEmpty()) {
        QVERIFY(shell.calls.isEmpty());
    } else {
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls.front().verb, verb);
        QCOMPARE(shell.calls.front().path, target);
    }
    if (reason.isEmpty()) {
        QVERIFY(m_messages->shown.isEmpty());
    } else {
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown.front().kind, QStringLiteral("openError"));
        // The box text is the native target, a CRLF, then the row's reason.
        QCOMPARE(m_messages->shown.front().text, target + "\r\n" + reason);
    }
}

void TestQuickOpenWindow::dropThatIsNoLocalFileIsRefused()
{
    QuickTree t;
    Session s;
    auto *b1 = s.find<TMyButton>(QStringLiteral("DrapButton1"));
    // An https URL is not a local file, so the enter event alone must be refused.
    QList<QUrl> web {QUrl(QStringLiteral("https://example.org/a.txt"))};
    QMimeData mime;
    mime.setUrls(web);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b1, &enter);
    QVERIFY(!enter.isAccepted());
    // A button that no longer accepts files refuses a local one too.
    b1->setAcceptFiles(false);
    // sendEvent ignores acceptDrops, so dropOn returning false shows that the button's own handler
    // refuses the local drop too.
    QVERIFY(!b1->acceptDrops());
    QVERIFY(!dropOn(b1, {t.tree.path("Mir200")}));
    QVERIFY(b1->FilesPath().isEmpty());
    QVERIFY(stored(QStringLiteral("CustomFile1")).isEmpty());
}

void TestQuickOpenWindow::startShowsTheServerRootAsVersion()
{
    QuickTree t;
    Session s;
    // Takes the second line of Config.ini and skips nine characters, the length of a "GameName="
    // prefix such as those written in the next test.
    const QString gameName = TextFile::read(t.tree.path("Config.ini")).lines.at(1).mid(9);
    QVERIFY(!gameName.isEmpty());
    QCOMPARE(Setup().MirPath, t.tree.root() + sep);
    // The texts show the loaded version, while the tool tips keep the hint text used for a version
    // that is not chosen.
    QCOMPARE(s.find<QLabel>("Label52")->text(), "当前版本：" + gameName);
    QCOMPARE(s.find<QLabel>("Label53")->text(), "版本路径：" + t.tree.root() + sep);
    QCOMPARE(s.find<QLabel>("Label52")->toolTip(), QStringLiteral("当前版本：未选择"));
    QCOMPARE(s.find<QLabel>("Label53")->toolTip(), QStringLiteral("版本路径：未选择"));
    QCOMPARE(s.find<QLabel>("Label51")->text(), QStringLiteral("磁盘："));
    // The drive list holds what this machine can search, the second entry chosen when there is one.
    auto *drives = s.find<QComboBox>("ComboBox2");
    // With 2 to 24 entries the second one is chosen; with more than 24 the first one is; with
    // fewer than 2 none is. For example, 3 drives give 1, 30 give 0 and 1 gives -1.
    QCOMPARE(drives->currentIndex(),
             drives->count() >= 2 && drives->count() <= 24 ? 1 : (drives->count() > 24 ? 0 : -1));
    // No search has run yet, so the version list starts empty.
    QVERIFY(s.find<QListWidget>("CheckListBox1")->count() == 0);
}

void TestQuickOpenWindow::chosenVersionAndButton24()
{
    QuickTree t;
    ServerTree drive = ServerTree::empty();
    // Config.ini is written in the code-page encoding the search reads, one game name per version
    // folder.
    drive.writeFile("MirA/Config.ini", TextFile::encodeCodePage("[GameConf]\r\nGameName=甲区\r\n"));
    drive.writeFile("MirB/Config.ini", TextFile::encodeCodePage("[GameConf]\r\nGameName=乙区\r\n"));
    // Only MirB gets the MonItems folder, which Dir3 is expected to open later.
    QVERIFY(QDir().mkpath(drive.path("MirB/Mir200/Envir/MonItems")));
    ScopedRecordingShell shell;
    Session s;
    s.page(5);
    auto *drives = s.find<QComboBox>("ComboBox2");
    auto *list = s.find<QListWidget>("CheckListBox1");
    auto *label52 = s.find<QLabel>("Label52");
    auto *label53 = s.find<QLabel>("Label53");
    const QString rootLabel = label52->text();
    // The record count is taken now to show later that choosing a version does not reload the
    // tables.
    const int items = s.dm->UniStdItems.recordCount();

    // The folder stands in for a drive of the list.
    drives->addItem(drive.root());
    drives->setCurrentIndex(drives->count() - 1);
    // Button23 searches the chosen entry; each folder holding a Config.ini is listed with a
    // trailing separator, MirA before MirB.
    QTest::mouseClick(s.find<QPushButton>("Button23"), Qt::LeftButton);
    const QString a = drive.root() + sep + "MirA" + sep;
    const QString b = drive.root() + sep + "MirB" + sep;
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), a);
    QCOMPARE(list->item(1)->text(), b);

    list->item(1)->setCheckState(Qt::Checked);  // the user ticks MirB
    QCOMPARE(Setup().MirPath, b);
    QCOMPARE(label52->text(), QStringLiteral("当前版本：乙区"));
    QCOMPARE(label53->text(), "版本路径：" + b);
    list->item(0)->setCheckState(Qt::Checked);  // then MirA: one check mark at most
    QCOMPARE(list->item(1)->checkState(), Qt::Unchecked);
    list->item(0)->setCheckState(Qt::Unchecked);  // unticking the ticked one keeps it
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    // MirA stays the chosen version, because unticking the ticked item changed nothing.
    QCOMPARE(Setup().MirPath, a);
    // A double click on MirB's row chooses it just as ticking does, and clears MirA's mark.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualItemRect(list->item(1)).center());
    QCOMPARE(Setup().MirPath, b);
    QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(list->item(1)->checkState(), Qt::Checked);

    // Only the panel follows the version: root, tables and stored Path stay.
    QCOMPARE(s.rootField()->text(), t.tree.root());
    QCOMPARE(Setup().Path, t.tree.root());
    QCOMPARE(s.dm->UniStdItems.recordCount(), items);
    // Dir3 opens Mir200/Envir/MonItems under the chosen version, here MirB, not under the server
    // root.
    QTest::mouseClick(s.find<QPushButton>("Dir3"), Qt::LeftButton);
    QCOMPARE(shell.calls.back().path, native(b + "Mir200/Envir/MonItems"));

    // Button24 goes back to the server root, restoring MirPath and the labels that were shown at
    // start.
    QTest::mouseClick(s.find<QPushButton>("Button24"), Qt::LeftButton);
    QCOMPARE(Setup().MirPath, t.tree.root() + sep);
    QCOMPARE(label52->text(), rootLabel);
    QCOMPARE(label53->text(), "版本路径：" + t.tree.root() + sep);
    QCOMPARE(list->item(1)->checkState(), Qt::Checked);  // the list keeps its mark
    QTest::mouseClick(s.find<QPushButton>("Dir3"), Qt::LeftButton);
    // Once back on the root, Dir3 explores the root's MonItems folder.
    QCOMPARE(shell.calls.back().verb, QStringLiteral("explore"));
    QCOMPARE(shell.calls.back().path, native(t.tree.root() + "/Mir200/Envir/MonItems"));

    // A server root whose folder has gone: the labels fall back to their hints.
    Setup().Path = drive.root() + sep + "gone";
    QTest::mouseClick(s.find<QPushButton>("Button24"), Qt::LeftButton);
    QCOMPARE(label52->text(), QStringLiteral("当前版本：未选择"));
    QCOMPARE(label53->text(), QStringLiteral("版本路径：未选择"));
    // Falling back to the hints raises no box.
    QVERIFY(m_messages->shown.isEmpty());
}

void TestQuickOpenWindow::searchOfADriveThatCannotBeListedIsReported()
{
    QuickTree t;
    Session s;
    auto *drives = s.find<QComboBox>("ComboBox2");
    auto *list = s.find<QListWidget>("CheckListBox1");
    // A path under the tree that was never created, so listing it fails.
    const QString missing = t.tree.root() + sep + "no-such-drive";
    drives->addItem(missing);
    drives->setCurrentIndex(drives->count() - 1);
    // A stale entry, which must be cleared even though the search fails.
    list->addItem(QStringLiteral("earlier result"));
    QTest::mouseClick(s.find<QPushButton>("Button23"), Qt::LeftButton);
    QCOMPARE(list->count(), 0);
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown.front().kind, QStringLiteral("openError"));
    // The message names the drive in native form with a trailing separator, then a CRLF and the
    // failure text.
    QCOMPARE(m_messages->shown.front().text,
             native(missing + sep) + "\r\n磁盘目录无法读取，搜索失败！");

    // With no drive selected, the search raises a different box instead of listing anything.
    drives->setCurrentIndex(-1);
    QTest::mouseClick(s.find<QPushButton>("Button23"), Qt::LeftButton);
    QCOMPARE(m_messages->shown.size(), 2);
    QCOMPARE(m_messages->shown.back().text, QStringLiteral("请先选择要搜索的磁盘！"));
}

// A server copied from Windows with its file named "CONFIG.INI" is found and
// chosen like any other; a Config.ini too large to be one is not read, and the
// operator is told which, instead of the folder just missing from the list.
void TestQuickOpenWindow::searchReadsConfigIniInAnyCaseAndNamesOversizedOnes()
{
    QuickTree t;
    ServerTree drive = ServerTree::empty();
    // The section and key are lower case as well, so the file name, section and key are all
    // matched without regard to case.
    drive.writeFile("MirUpper/CONFIG.INI",
                    TextFile::encodeCodePage("[gameconf]\r\ngamename=丙区\r\n"));
    drive.writeFile("MirHuge/Config.ini",
                    TextFile::encodeCodePage("[GameConf]\r\nGameName=丁区\r\n"));
    // Growing the file to 2 MiB pads it with zero bytes past the 1 MB limit, even though its start
    // is still a valid file.
    QVERIFY(QFile(drive.path("MirHuge/Config.ini")).resize(2 * 1024 * 1024));
    Session s;
    s.page(5);
    auto *drives = s.find<QComboBox>("ComboBox2");
    auto *list = s.find<QListWidget>("CheckListBox1");
    drives->addItem(drive.root());
    drives->setCurrentIndex(drives->count() - 1);
    QTest::mouseClick(s.find<QPushButton>("Button23"), Qt::LeftButton);
    const QString upper = drive.root() + sep + "MirUpper" + sep;
    // Only MirUpper is listed. MirHuge is named in a single information box that gives its native
    // path.
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), upper);
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown.front().kind, QStringLiteral("information"));
    QCOMPARE(m_messages->shown.front().text, "以下 Config.ini 超过 1 MB，已跳过未读：\r\n" +
                                                 native(drive.root() + "/MirHuge/Config.ini"));

    // Ticking the found folder chooses it, and the label shows the name read from the lower-case
    // key.
    list->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(Setup().MirPath, upper);
    QCOMPARE(s.find<QLabel>("Label52")->text(), QStringLiteral("当前版本：丙区"));
}

void TestQuickOpenWindow::fixedButtonsOpenUnderTheVersionFolder()
{
    QuickTree t;
    // The Pellmark folder is given a file so that it exists for Pellmark1.
    t.tree.writeFile("Mir200/Envir/Market_Def/Pellmark_游戏功能/a.txt", "x");
    // !Setup.txt is deleted so that File20 has a missing file to report.
    QVERIFY(QFile::remove(t.tree.path("Mir200/!Setup.txt")));
    ScopedRecordingShell shell;
    Session s;
    s.page(5);
    const QString root = t.tree.root();
    // Two clicks, two calls in click order: the folder is explored, then the text file is opened
    // in the editor.
    QTest::mouseClick(s.find<QPushButton>("Pellmark1"), Qt::LeftButton);
    QTest::mouseClick(s.find<QPushButton>("File3"), Qt::LeftButton);
    QCOMPARE(shell.calls.size(), 2);
    QCOMPARE(shell.calls.at(0).verb, QStringLiteral("explore"));
    QCOMPARE(shell.calls.at(0).path, native(root + "/Mir200/Envir/Market_Def/Pellmark_游戏功能"));
    QCOMPARE(shell.calls.at(1).verb, QStringLiteral("editor"));
    QCOMPARE(shell.calls.at(1).path, native(root + "/Mir200/Envir/Market_Def/QFunction-0.txt"));

    QTest::mouseClick(s.find<QPushButton>("File20"), Qt::LeftButton);
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown.back().text,
             native(root + "/Mir200/!Setup.txt") + "\r\n文件不存在，打开失败！");
    // The tool tip shows the path relative to the version folder with a backslash, on every
    // platform.
    QCOMPARE(s.find<QPushButton>("File20")->toolTip(), QStringLiteral("Mir200\\!Setup.txt"));

    // Pellmark4 looks at the root of the drive that holds the version folder.
    QTest::mouseClick(s.find<QPushButton>("Pellmark4"), Qt::LeftButton);
    // rootPath is the mount point of the volume holding the tree, such as "/" or "C:/".
    const QString drive = QStorageInfo(root).rootPath();
    const QString expected = native(QDir(drive).filePath("Pellmark_跨服数据"));
    // Whether the folder exists depends on the machine, so both outcomes are accepted.
    if (QFileInfo(expected).isDir()) {
        QCOMPARE(shell.calls.back().path, expected);
    } else {
        QCOMPARE(m_messages->shown.size(), 2);
        QCOMPARE(m_messages->shown.back().text, expected + "\r\n目录不存在，打开失败！");
    }
}

void TestQuickOpenWindow::calculatorAboutBoxAndUpdateLog()
{
    QuickTree t;
    ScopedRecordingShell shell;
    Session s;
    // Button25 makes a single shell call with the calc verb.
    QTest::mouseClick(s.find<QPushButton>("Button25"), Qt::LeftButton);
    QCOMPARE(shell.calls.size(), 1);
    QCOMPARE(shell.calls.front().verb, QStringLiteral("calc"));

    auto *about = s.find<QAction>("N31");
    QVERIFY(about);
    QCOMPARE(about->text(), QStringLiteral("关于本工具"));
    about->trigger();
    auto *form6 = s.find<AboutDialog>("Form6");
    QVERIFY(form6 && form6->isVisible());
    QCOMPARE(form6->windowTitle(), QStringLiteral("关于"));
    // The program label repeats the main window's title, which must contain the version that the
    // build passes in.
    QCOMPARE(s.find<QLabel>("LabelProgram")->text(), s.form->windowTitle());
    QVERIFY(s.form->windowTitle().contains(QStringLiteral(KORVEL_EXPECTED_VERSION)));
    const QString libraries = s.find<QLabel>("LabelLibraries")->text();
    // qVersion is the Qt version in use at run time, which the libraries label must name.
    QVERIFY(libraries.contains(QString::fromLatin1(qVersion())));
    QVERIFY(libraries.contains(QRegularExpression(QStringLiteral("SQLite 3\\.\\d+"))));
    const QString licences = s.find<QLabel>("LabelLicences")->text();
    QVERIFY(licences.contains(QStringLiteral("LGPL-3.0")));
    QVERIFY(licences.contains(QStringLiteral("公有领域")));
    // Closes the dialog before the tab checks below.
    form6->accept();

    auto *log = s.find<QWidget>("TabSheet7");
    // The tab is found by its widget, so the check holds wherever the tab sits in the page
    // control.
    QCOMPARE(s.form->pageControl()->tabText(s.form->pageControl()->indexOf(log)),
             QStringLiteral("更新日志"));
    QVERIFY(s.find<QTextBrowser>("WebBrowser1")->toPlainText().contains(QStringLiteral("git log")));
    // None of these actions may raise a box.
    QVERIFY(m_messages->shown.isEmpty());
}

// QTEST_MAIN supplies main; including the moc output is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestQuickOpenWindow)
#include "test_quickopen_window.moc"
