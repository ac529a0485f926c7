/*
 * Builds a complete test world for the drop-rate tab and gives tests short ways to drive it.
 * Session writes a sample database and drop files in three encodings into a fresh server tree, and
 * points Setup at that tree. It then opens GameData on the database, inserts the monsters in one
 * transaction, opens the views and builds the tab over them. Its helpers find controls by object
 * name, turn a monster name into a grid row or an on-screen point, and send real QTest mouse and
 * key events. WindowSession does the same for a whole window, going through the stored settings,
 * and on teardown deletes the kept runs filed under its tree's root.
 */
#pragma once
// The shared fixture of the drop-rate tab tests: a server tree with a few
// monsters and drop files in three encodings, the data module over its
// database, and the real DropRateTab shown offscreen.
#include "batchadddialog.h"
#include "datagrid.h"
#include "datasetmodel.h"
#include "dropfile.h"
#include "dropratetab.h"
#include "fixture.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "guard.h"
#include "messages.h"
#include "runundo.h"
#include "serverpaths.h"
#include "settingsstore.h"
#include "setup.h"
#include "shell.h"
#include "textfile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <optional>

namespace DropRateTest {
// Drop files are named relative to the tree root through this prefix. Both file() and writeFile
// calls prepend it.
inline const QString kMon = QStringLiteral("Mir200/Envir/MonItems/");

// Encodes with TextFile's code-page encoder and adds no byte-order mark. This is the third
// encoding, beside the two BOM forms below.
inline QByteArray gbk(const QString &s)
{
    return TextFile::encodeCodePage(s);
}
inline QByteArray utf8Bom(const QString &s)
{
    // EF BB BF is the UTF-8 byte-order mark, put in front of the plain UTF-8 bytes.
    return QByteArray("\xEF\xBB\xBF") + s.toUtf8();
}
inline QByteArray utf16Bom(const QString &s)
{
    // The explicit length 2 keeps the FF FE mark exact. The UTF-16 units are then copied in host
    // byte order, so the result is UTF-16 LE on little-endian machines. For example, "1/30 屠龙\r\n"
    // is 9 units, which gives 18 bytes plus the 2-byte mark.
    return QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// Holds one comment, one rate line and two includes of common.txt: one lowercase, one with a
// leading backslash and trailing text. It also includes missing.txt, which is never written.
inline const QString kDeer =
    QStringLiteral(";鹿的爆率\r\n1/10 金币\r\n#call [common.txt]\r\n#CALL [\\common.txt] again\r\n"
                   "#CALL [missing.txt]\r\n");

// One server tree, the data module over its database and the tab.
struct Session {
    TestSettings settings;
    ServerTree tree = ServerTree::empty();
    ScopedScriptedMessages messages;
    ScopedRecordingShell shell;
    // The tab is given a raw pointer to dm. tab is therefore declared after dm and reset before
    // it.
    std::unique_ptr<GameData> dm;
    std::unique_ptr<DropRateTab> tab;

    // extraMonsters adds monsters named 怪0, 怪1, and so on. Each gets a one-line drop file, for
    // tests that need more rows than the fixed five.
    explicit Session(int extraMonsters = 0)
    {
        // The database must exist before GameData opens it further down.
        SampleTree::createDatabase(tree.database());
        tree.writeFile(kMon + "鹿.txt", gbk(kDeer));
        // This is the drop file of the monster named 骷髅\王 in the names list below.
        tree.writeFile(kMon + "骷髅-王.txt", utf8Bom("1/20 祝福油\r\n"));
        tree.writeFile(kMon + "Boss.txt", utf16Bom("1/30 屠龙\r\n"));
        tree.writeFile(kMon + "common.txt", gbk("1/100 金条\r\n"));
        // This file has no monster row, and it is plain ASCII with no marker.
        tree.writeFile(kMon + "orphan.txt", "1/1 x\r\n");
        // Setup().Path is set in memory here. WindowSession instead writes the Path setting and
        // calls ResetSetup.
        Setup().Path = tree.root();
        // These sessions drive the runs without their preview (it has journeys of its own).
        SettingsStore::RegWriteBool(SettingsStore::keyPath(), QStringLiteral("DropPreview"), false);
        dm = std::make_unique<GameData>();
        dm->UniConnection1.open(tree.database());
        int id = 200000;
        // ClassIDs are 200000 to 200004 for these five names, and extras continue from 200005.
        // NoFile and MainDoor have no drop file.
        QStringList names {"鹿", "骷髅\\王", "Boss", "NoFile", "MainDoor"};
        for (int i = 0; i < extraMonsters; ++i) {
            names << QStringLiteral("怪%1").arg(i);
            tree.writeFile(kMon + QStringLiteral("怪%1.txt").arg(i), "1/10 x\r\n");
        }
        // All rows are committed before openMainViews, so the monster view sees every row, extras
        // included.
        Transaction t(dm->UniConnection1);
        for (const QString &n : names)
            dm->UniConnection1.execute("insert into monster(ClassID, Name) values(?, ?)",
                                       {id++, n});
        t.commit();
        dm->openMainViews();
        tab = std::make_unique<DropRateTab>(dm.get());
        // Gives a fixed size so that rows scrolled into view have real rectangles for mouse clicks
        // to hit.
        tab->resize(1280, 760);
        tab->show();
        // Clears anything recorded while building, so a test that checks the last error sees only
        // its own.
        ErrorHook::clearLast();
    }
    ~Session()
    {
        tab.reset();
        dm.reset();
    }

    // A missing control ends the run through qFatal, so callers never get null.
    template <typename T> T *find(const char *name) const
    {
        T *w = tab->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    DataGrid *grid() const { return find<DataGrid>("DBGridEh4"); }
    QPlainTextEdit *memo() const { return find<QPlainTextEdit>("Memo1"); }
    QTreeWidget *tree1() const { return find<QTreeWidget>("TreeView1"); }
    int nameColumn() const { return dm->UniMonster1.columnIndex("Name"); }
    // Scans the monster view linearly for an exact name match. An absent name is fatal, and the -1
    // is never reached.
    int row(const QString &name) const
    {
        for (int r = 0; r < dm->UniMonster1.recordCount(); ++r)
            if (dm->UniMonster1.textAt(r, nameColumn()) == name)
                return r;
        qFatal("no monster row");
        return -1;
    }
    QPoint cellCentre(const QString &name) const
    {
        // scrollTo comes first because visualRect of a row that is off screen does not lie inside
        // the viewport.
        QTableView *v = grid()->view();
        const QModelIndex i = grid()->model()->index(row(name), nameColumn());
        v->scrollTo(i);
        return v->visualRect(i).center();
    }
    void click(const QString &name) const
    {
        QTest::mouseClick(grid()->view()->viewport(), Qt::LeftButton, {}, cellCentre(name));
    }
    void doubleClick(const QString &name) const
    {
        click(name);
        QTest::mouseDClick(grid()->view()->viewport(), Qt::LeftButton, {}, cellCentre(name));
    }
    void check(const QString &name) const
    {
        // Ticks the row through the model's CheckStateRole instead of clicking the check box.
        grid()->model()->setData(grid()->model()->index(row(name), nameColumn()), Qt::Checked,
                                 Qt::CheckStateRole);
    }
    // Keys are sent one at a time at the end of the text. A newline becomes Return, ASCII goes as
    // its own key, and anything else goes as a key event that carries the character.
    void typeAtEnd(const QString &text) const
    {
        memo()->setFocus();
        memo()->moveCursor(QTextCursor::End);
        for (QChar c : text) {
            if (c == u'\n')
                QTest::keyClick(memo(), Qt::Key_Return);
            else if (c.unicode() < 0x80)
                QTest::keyClick(memo(), char(c.unicode()));
            else  // keys the test keyboard does not know: a key event carrying the text
                QTest::sendKeyEvent(QTest::Click, memo(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
    // Walks the tree in iterator order; nth counts matches. For example, nth 1 returns the second
    // item with that caption, and nullptr comes back when there are fewer.
    QTreeWidgetItem *node(const QString &caption, int nth = 0) const
    {
        for (QTreeWidgetItemIterator it(tree1()); *it; ++it)
            if ((*it)->text(0) == caption && nth-- == 0)
                return *it;
        return nullptr;
    }
    void clickNode(QTreeWidgetItem *item, bool dbl = false) const
    {
        const QPoint p = tree1()->visualItemRect(item).center();
        QTest::mouseClick(tree1()->viewport(), Qt::LeftButton, {}, p);
        if (dbl)
            QTest::mouseDClick(tree1()->viewport(), Qt::LeftButton, {}, p);
    }
    QByteArray file(const QString &name) const { return tree.readFile(kMon + name); }
    // Checks on disk under monItems(), so names here carry no kMon prefix.
    bool exists(const QString &name) const { return QFile::exists(tree.monItems() + "/" + name); }
    // Maps file name to bytes for the top level of the folder only; subfolders are not listed.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> all;
        for (const QString &f : QDir(tree.monItems()).entryList(QDir::Files))
            all.insert(f, file(f));
        return all;
    }
    QStringList treeText() const
    {
        QStringList out;
        // Children at any depth get one leading space, and top-level items get none.
        for (QTreeWidgetItemIterator it(tree1()); *it; ++it)
            out << QString((*it)->parent() ? " " : "") + (*it)->text(0);
        return out;
    }
    // op is a combo-box index, not a RateOp value.
    void setAdjustment(double v, int op) const
    {
        find<QDoubleSpinBox>("RzSpinEdit1")->setValue(v);
        find<QComboBox>("ComboBox1")->setCurrentIndex(op);
    }
};

// The journeys through the real main window on the drop-rate tab: a server
// tree with the given drop files and monsters (ClassID from 200000) and its
// root in the settings, then the window at 1366x768 with the tab chosen.
// preview, when given, is written as the choice to preview runs. Window is
// MainWindow: a template, so the tests of the tab alone need not link the
// whole program.
template <typename Window> struct WindowSession {
    TestSettings settings;
    ServerTree tree = ServerTree::empty();
    ScopedScriptedMessages messages;
    ScopedRecordingShell shell;
    std::unique_ptr<GameData> dm;
    std::unique_ptr<Window> form;
    DropRateTab *tab = nullptr;

    // Keys of files are paths under the drop-rate folder. Monsters get ClassIDs from 200000 in
    // list order.
    WindowSession(const QMap<QString, QByteArray> &files, const QStringList &monsters,
                  std::optional<bool> preview = std::nullopt)
    {
        SampleTree::createDatabase(tree.database());
        for (auto it = files.begin(); it != files.end(); ++it)
            tree.writeFile(kMon + it.key(), it.value());
        {
            // This connection is a local of the block, so it goes away before the window builds
            // its own data module.
            GameDatabase db;
            db.open(tree.database());
            int id = 200000;
            for (const QString &name : monsters)
                db.execute("insert into monster(ClassID, Name) values(?, ?)", {id++, name});
        }
        // The settings are written before ResetSetup and before the window exists, so both read
        // them.
        SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                      tree.root());
        // When preview is not given, DropPreview is left as it stands in the settings.
        if (preview)
            SettingsStore::RegWriteBool(SettingsStore::keyPath(), QStringLiteral("DropPreview"),
                                        *preview);
        ResetSetup();
        dm = std::make_unique<GameData>();
        form = std::make_unique<Window>(dm.get());
        // The hook captures this. The destructor therefore clears it before form is destroyed.
        ErrorHook::install([this](const QString &t) { form->ApplicationEvents1Exception(t); });
        form->resize(1366, 768);
        form->show();
        // The template keyword is needed because form's type depends on Window.
        tab = form->template findChild<DropRateTab *>();
        form->pageControl()->setCurrentWidget(tab);
    }
    ~WindowSession()
    {
        ErrorHook::install({});
        form.reset();
        dm.reset();
        // The kept runs of this tree go with it.
        for (const KeptRun &run : ListKeptRuns(ServerPaths::reportFolder(), tree.root())) {
            QFile::remove(run.journalPath);
            for (const QString &archive : run.archives)
                QFile::remove(archive);
        }
    }
    QByteArray file(const QString &name) const { return tree.readFile(kMon + name); }
};
}  // namespace DropRateTest
