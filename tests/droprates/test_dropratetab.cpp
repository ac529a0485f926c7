// The tab "爆率设置" driven offscreen: the real DropRateTab over a small server
// tree, controls found by name, clicks and keystrokes, files read back.
#include "datagrid.h"
#include "datamodule.h"
#include "datasetmodel.h"
#include "dropfile.h"
#include "dropratetab.h"
#include "fixture.h"
#include "form4.h"
#include "guard.h"
#include "messages.h"
#include "serverpaths.h"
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
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace {
const QString kMon = QStringLiteral("Mir200/Envir/MonItems/");

QByteArray gbk(const QString &s) { return TextFile::encodeCodePage(s); }
QByteArray utf8Bom(const QString &s) { return QByteArray("\xEF\xBB\xBF") + s.toUtf8(); }
QByteArray utf16Bom(const QString &s)
{
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

const QString kDeer = QStringLiteral(";鹿的爆率\r\n1/10 金币\r\n#call [common.txt]\r\n#CALL [\\common.txt] again\r\n"
                                     "#CALL [missing.txt]\r\n");

// One server tree, the data module over its database and the tab.
struct Session {
    TestSettings settings;
    ServerTree tree = ServerTree::empty();
    ScopedScriptedMessages messages;
    ScopedRecordingShell shell;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<DropRateTab> tab;

    explicit Session(int extraMonsters = 0)
    {
        SampleTree::createDatabase(tree.database());
        tree.writeFile(kMon + "鹿.txt", gbk(kDeer));
        tree.writeFile(kMon + "骷髅-王.txt", utf8Bom("1/20 祝福油\r\n"));
        tree.writeFile(kMon + "Boss.txt", utf16Bom("1/30 屠龙\r\n"));
        tree.writeFile(kMon + "common.txt", gbk("1/100 金条\r\n"));
        tree.writeFile(kMon + "orphan.txt", "1/1 x\r\n");
        Setup().Path = tree.root();
        dm = std::make_unique<TDataModule1>();
        dm->UniConnection1.open(tree.database());
        int id = 200000;
        QStringList names{"鹿", "骷髅\\王", "Boss", "NoFile", "MainDoor"};
        for (int i = 0; i < extraMonsters; ++i) {
            names << QStringLiteral("怪%1").arg(i);
            tree.writeFile(kMon + QStringLiteral("怪%1.txt").arg(i), "1/10 x\r\n");
        }
        Transaction t(dm->UniConnection1);
        for (const QString &n : names)
            dm->UniConnection1.execute("insert into monster(ClassID, Name) values(?, ?)", {id++, n});
        t.commit();
        dm->openMainViews();
        tab = std::make_unique<DropRateTab>(dm.get());
        tab->resize(1280, 760);
        tab->show();
        ErrorHook::clearLast();
    }
    ~Session()
    {
        tab.reset();
        dm.reset();
    }

    template <typename T>
    T *find(const char *name) const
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
        grid()->model()->setData(grid()->model()->index(row(name), nameColumn()), Qt::Checked,
                                 Qt::CheckStateRole);
    }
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
                QTest::sendKeyEvent(QTest::Click, memo(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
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
    bool exists(const QString &name) const { return QFile::exists(tree.monItems() + "/" + name); }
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
        for (QTreeWidgetItemIterator it(tree1()); *it; ++it)
            out << QString((*it)->parent() ? " " : "") + (*it)->text(0);
        return out;
    }
    void setAdjustment(double v, int op) const
    {
        find<QDoubleSpinBox>("RzSpinEdit1")->setValue(v);
        find<QComboBox>("ComboBox1")->setCurrentIndex(op);
    }
};
}  // namespace

class TestDropRateTab : public QObject {
    Q_OBJECT
private slots:
    void layoutHasTheNamedControls();
    void selectTypeAndTheFileChanges();
    void encodingsAreKeptWhileTyping_data();
    void encodingsAreKeptWhileTyping();
    void monsterWithoutFileTakesNoTyping();
    void unencodableCharacterIsRefused();
    void otherServerRootUnbindsTheEditor();
    void treeClickShowsIncludedFileAndTreeStays();
    void ctrlASelectsAll();
    void doubleClickCreatesTheFileOnRequest();
    void popupMenuChecksRows();
    void adjustCurrentRewritesCheckedMonstersAndReloads();
    void adjustRefusalsAndCancel();
    void adjustAllReportsErrorsAndClearsChecks();
    void adjustAllOverManyFiles();
    void createEmptyFiles();
    void deleteOrphansKeepsIncludedAndNeedsTheDatabase();
    void quickOpenButtons();
    void tabEnteredReadsTheListAgain();
    void batchAddDialog();
    void batchAddDialogOpensModallyAndEditorFollows();
};

void TestDropRateTab::layoutHasTheNamedControls()
{
    Session s;
    for (const char *name : {"GroupBox4", "GroupBox6", "GroupBox8", "GroupBox11"})
        QVERIFY(s.tab->findChild<QGroupBox *>(name));
    QCOMPARE(s.find<QGroupBox>("GroupBox6")->title(), QStringLiteral("批量调整（怪物名可右键全选、反选、取消）"));
    QCOMPARE(s.find<QPushButton>("Button20")->text(), QStringLiteral("QMapEvent文本"));
    QCOMPARE(s.find<QPushButton>("Button21")->text(), QStringLiteral("MonItems目录"));
    QCOMPARE(s.find<QComboBox>("ComboBox1")->currentText(), QStringLiteral("加"));
    QCOMPARE(s.find<QDoubleSpinBox>("RzSpinEdit1")->decimals(), 2);
    QCOMPARE(s.memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(s.memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The list shows Name only, read-only, with check boxes and its empty text.
    QTableView *v = s.grid()->view();
    int shown = 0;
    for (int c = 0; c < s.dm->UniMonster1.columnCount(); ++c)
        shown += v->isColumnHidden(c) ? 0 : 1;
    QCOMPARE(shown, 1);
    QVERIFY(!v->isColumnHidden(s.nameColumn()));
    QCOMPARE(v->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(s.grid()->model()->index(0, s.nameColumn()).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(s.grid()->emptyText(), QStringLiteral("暂无任何数据"));
    QVERIFY(s.memo()->isReadOnly());
}

void TestDropRateTab::selectTypeAndTheFileChanges()
{
    Session s;
    s.click("鹿");
    QCOMPARE(s.find<QGroupBox>("GroupBox4")->title(), QStringLiteral("鹿"));
    QCOMPARE(s.memo()->toPlainText(), QString(kDeer).replace("\r\n", "\n"));
    QCOMPARE(s.treeText(), QStringList({"鹿.txt", " common.txt", " common.txt", " missing.txt"}));
    QVERIFY(s.tree1()->topLevelItem(0)->isExpanded());

    s.typeAtEnd("1/5 x");
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer + "1/5 x"));
    s.typeAtEnd("\n#CALL [new.txt]");
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer + "1/5 x\r\n#CALL [new.txt]"));
    QCOMPARE(s.treeText().last(), QStringLiteral(" new.txt"));
    // Other files never change.
    QCOMPARE(s.file("common.txt"), gbk("1/100 金条\r\n"));
    // The user cannot fold the tree.
    s.tree1()->collapseItem(s.tree1()->topLevelItem(0));
    QVERIFY(s.tree1()->topLevelItem(0)->isExpanded());
}

void TestDropRateTab::encodingsAreKeptWhileTyping_data()
{
    QTest::addColumn<QString>("monster");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("UTF-8 with BOM") << "骷髅\\王" << "骷髅-王.txt" << utf8Bom("1/20 祝福油\r\n;改");
    QTest::newRow("UTF-16 LE") << "Boss" << "Boss.txt" << utf16Bom("1/30 屠龙\r\n;改");
}

void TestDropRateTab::encodingsAreKeptWhileTyping()
{
    QFETCH(QString, monster);
    QFETCH(QString, file);
    QFETCH(QByteArray, after);
    Session s;
    s.click(monster);
    QCOMPARE(s.find<QGroupBox>("GroupBox4")->title(), monster);
    QCOMPARE(s.treeText(), QStringList({file}));
    s.typeAtEnd(";改");
    QCOMPARE(s.file(file), after);
}

void TestDropRateTab::monsterWithoutFileTakesNoTyping()
{
    Session s;
    s.click("鹿");
    const auto before = s.snapshot();
    s.click("NoFile");
    QVERIFY(s.memo()->toPlainText().isEmpty());
    QVERIFY(s.memo()->isReadOnly());
    QCOMPARE(s.tree1()->topLevelItemCount(), 0);
    QVERIFY(!s.tab->editorState().isBound());
    s.typeAtEnd("1/1 typed");
    s.memo()->setPlainText("text put in by other means");
    QCOMPARE(s.snapshot(), before);
    QVERIFY(!s.exists("NoFile.txt"));
}

void TestDropRateTab::unencodableCharacterIsRefused()
{
    Session s;
    s.click("鹿");
    s.memo()->moveCursor(QTextCursor::End);
    s.memo()->insertPlainText(QStringLiteral("\U0001F600"));  // pasted
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
    QVERIFY(ErrorHook::last().contains("U+1F600"));
    QVERIFY(s.find<QLabel>("Memo1Status")->text().contains("U+1F600"));
    // Removing the character makes the next change store again.
    QTextCursor c = s.memo()->textCursor();
    c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    s.typeAtEnd("ok");
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer + "ok"));
}

void TestDropRateTab::otherServerRootUnbindsTheEditor()
{
    Session s;
    s.click("鹿");
    ServerTree other = ServerTree::empty();
    SampleTree::createDatabase(other.database());
    Setup().Path = other.root();
    s.dm->openDatabase(other.database());
    s.dm->openMainViews();
    QVERIFY(!s.tab->editorState().isBound());
    QVERIFY(s.memo()->isReadOnly());
    QCOMPARE(s.tree1()->topLevelItemCount(), 0);
    s.memo()->setPlainText("x");
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
}

void TestDropRateTab::treeClickShowsIncludedFileAndTreeStays()
{
    Session s;
    s.click("鹿");
    s.clickNode(s.node("missing.txt"));
    QCOMPARE(s.tab->editorState().boundPath(), DropFile::mainFilePath(s.tree.root(), "鹿"));
    s.clickNode(s.node("common.txt", 1));
    QCOMPARE(s.memo()->toPlainText(), QStringLiteral("1/100 金条\n"));
    QCOMPARE(s.tree1()->currentItem(), s.node("common.txt", 1));
    s.typeAtEnd("#CALL [deeper.txt]");
    QCOMPARE(s.file("common.txt"), gbk("1/100 金条\r\n#CALL [deeper.txt]"));
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
    QCOMPARE(s.treeText(), QStringList({"鹿.txt", " common.txt", " common.txt", " missing.txt"}));
    QCOMPARE(s.tree1()->currentItem(), s.node("common.txt", 1));

    s.clickNode(s.node("鹿.txt"), true);
    QCOMPARE(s.shell.calls.size(), 1);
    QCOMPARE(s.shell.calls.first().verb, QStringLiteral("editor"));
    QCOMPARE(s.shell.calls.first().path, DropFile::mainFilePath(s.tree.root(), "鹿"));
    QCOMPARE(s.memo()->toPlainText(), QString(kDeer).replace("\r\n", "\n"));
}

void TestDropRateTab::ctrlASelectsAll()
{
    Session s;
    s.click("鹿");
    QTest::keyClick(s.memo(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(s.memo()->textCursor().selectedText().size(), s.memo()->toPlainText().size());
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
}

void TestDropRateTab::doubleClickCreatesTheFileOnRequest()
{
    Session s;
    s.messages.setNextAnswer(Messages::No);
    s.doubleClick("NoFile");
    QVERIFY(!s.exists("NoFile.txt"));
    QCOMPARE(s.messages.shown.last().title, QStringLiteral("爆率文件创建"));
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("爆率文件不存在是否创建？"));
    QVERIFY(s.shell.calls.isEmpty());

    s.messages.setNextAnswer(Messages::Yes);
    s.doubleClick("NoFile");
    QCOMPARE(s.file("NoFile.txt"), QByteArray());
    QCOMPARE(s.shell.calls.size(), 1);
    QCOMPARE(s.shell.calls.first().path, DropFile::mainFilePath(s.tree.root(), "NoFile"));
    // The new file is the one the editor now edits.
    QCOMPARE(s.treeText(), QStringList({"NoFile.txt"}));
    s.typeAtEnd("1/9 y");
    QCOMPARE(s.file("NoFile.txt"), QByteArray("1/9 y"));

    // A monster with a file opens without a question.
    const int questions = s.messages.shown.size();
    s.doubleClick("鹿");
    QCOMPARE(s.messages.shown.size(), questions);
    QCOMPARE(s.shell.calls.last().path, DropFile::mainFilePath(s.tree.root(), "鹿"));
}

void TestDropRateTab::popupMenuChecksRows()
{
    Session s;
    DatasetModel *m = s.grid()->model();
    auto checked = [&] {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->isRowChecked(r))
                out << s.dm->UniMonster1.textAt(r, s.nameColumn());
        return out;
    };
    s.find<QAction>("q1")->trigger();
    QCOMPARE(checked().size(), 5);
    s.find<QAction>("N6")->trigger();
    QVERIFY(checked().isEmpty());
    s.check("Boss");
    s.find<QAction>("N4")->trigger();
    QCOMPARE(checked(), QStringList({"鹿", "骷髅\\王", "NoFile", "MainDoor"}));
    QCOMPARE(s.find<QAction>("q1")->text(), QStringLiteral("全  选"));
    QCOMPARE(s.find<QAction>("N4")->text(), QStringLiteral("反  选"));
    QCOMPARE(s.find<QAction>("N6")->text(), QStringLiteral("取  消"));
}

void TestDropRateTab::adjustCurrentRewritesCheckedMonstersAndReloads()
{
    Session s;
    s.click("鹿");
    s.setAdjustment(2, 2);  // 乘 2
    s.find<QCheckBox>("CheckBox33")->setChecked(true);
    s.check("鹿");
    s.check("Boss");
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button5"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.at(0).title, QStringLiteral("爆率调整提示"));
    QCOMPARE(s.messages.shown.at(0).text, QStringLiteral("是否开始调整当前选择的怪物爆率？"));
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    const QString deerAfter = QStringLiteral(";鹿的爆率\r\n1/20\t金币\r\n#call [common.txt]\r\n"
                                             "#CALL [\\common.txt] again\r\n#CALL [missing.txt]\r\n");
    QCOMPARE(s.file("鹿.txt"), gbk(deerAfter));
    QCOMPARE(s.file("common.txt"), gbk("1/400\t金条\r\n"));  // included twice
    QCOMPARE(s.file("Boss.txt"), utf16Bom("1/60\t屠龙\r\n"));
    QCOMPARE(s.file("骷髅-王.txt"), utf8Bom("1/20 祝福油\r\n"));
    QCOMPARE(s.memo()->toPlainText(), QString(deerAfter).replace("\r\n", "\n"));
    QVERIFY(s.shell.calls.isEmpty());  // no error report
    QVERIFY(s.grid()->model()->isRowChecked(s.row("Boss")));  // "调整当前" keeps the checks
    // Typing after the run continues from the adjusted text.
    s.typeAtEnd(";");
    QCOMPARE(s.file("鹿.txt"), gbk(deerAfter + ";"));
}

void TestDropRateTab::adjustRefusalsAndCancel()
{
    Session s;
    s.check("鹿");
    const auto before = s.snapshot();
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QCOMPARE(s.messages.texts(), QStringList({"调整爆率为0，无法进行调整"}));
    s.setAdjustment(5, 0);
    s.messages.setNextAnswer(Messages::Cancel);
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("是否开始调整全部怪物的爆率？"));
    QCOMPARE(s.snapshot(), before);
    // A server root without a drop-rate folder: refused, said in the status line.
    QDir(s.tree.monItems()).removeRecursively();
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button5"), Qt::LeftButton);
    QVERIFY(ErrorHook::last().contains("爆率目录不存在"));
    QVERIFY(!s.messages.texts().contains("调整爆率完成!"));
}

void TestDropRateTab::adjustAllReportsErrorsAndClearsChecks()
{
    Session s;
    s.tree.writeFile(kMon + "鹿.txt", gbk("1/10 金币\r\n1/abc 坏\r\n"));
    s.setAdjustment(3, 4);  // 等于 3
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    QCOMPARE(s.file("鹿.txt"), gbk("1/3\t金币\r\n1/abc 坏\r\n"));
    QCOMPARE(s.file("Boss.txt"), utf16Bom("1/3\t屠龙\r\n"));
    QCOMPARE(s.file("骷髅-王.txt"), utf8Bom("1/3\t祝福油\r\n"));
    QCOMPARE(s.file("common.txt"), gbk("1/100 金条\r\n"));  // "包含Call" is off
    QCOMPARE(s.shell.calls.size(), 1);
    const QString report = s.shell.calls.first().path;
    QCOMPARE(report, ServerPaths::reportFolder() + "爆率错误.txt");
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), gbk("鹿.txt: 第2行 爆率错误  1/abc 坏  所在路径：" +
                              DropFile::mainFilePath(s.tree.root(), "鹿") + "\r\n"));
    f.close();
    QFile::remove(report);
    for (int r = 0; r < s.grid()->model()->rowCount(); ++r)
        QVERIFY(!s.grid()->model()->isRowChecked(r));
}

void TestDropRateTab::adjustAllOverManyFiles()
{
    Session s(240);
    s.setAdjustment(1, 0);
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    for (int i = 0; i < 240; i += 37)
        QCOMPARE(s.file(QStringLiteral("怪%1.txt").arg(i)), QByteArray("1/11\tx\r\n"));
    QVERIFY(!s.tab->findChild<QWidget *>("AdjustProgress"));
}

void TestDropRateTab::createEmptyFiles()
{
    Session s;
    QTest::mouseClick(s.find<QPushButton>("Button8"), Qt::LeftButton);
    QCOMPARE(s.messages.texts(), QStringList({"创建完成！本次共生成1个空爆率文件"}));
    QCOMPARE(s.file("NoFile.txt"), QByteArray());
    QVERIFY(!s.exists("MainDoor.txt"));
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
    QTest::mouseClick(s.find<QPushButton>("Button8"), Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("创建完成！本次共生成0个空爆率文件"));
    // Only the rows the list shows.
    s.grid()->setSearchText("zzz");
    QFile::remove(s.tree.monItems() + "/NoFile.txt");
    QTest::mouseClick(s.find<QPushButton>("Button8"), Qt::LeftButton);
    QVERIFY(!s.exists("NoFile.txt"));
    QVERIFY(s.shell.calls.isEmpty());
}

void TestDropRateTab::deleteOrphansKeepsIncludedAndNeedsTheDatabase()
{
    Session s;
    s.tree.writeFile(kMon + "BOSS.TXT.txt", "x");  // no monster of that name
    s.tree.writeFile(kMon + "boss.txt.bak", "x");  // not a ".txt"
    s.click("鹿");
    s.clickNode(s.node("common.txt"));

    s.dm->UniConnection1.close();
    QTest::mouseClick(s.find<QPushButton>("Button7"), Qt::LeftButton);
    QVERIFY(s.exists("orphan.txt"));
    QCOMPARE(s.messages.shown.size(), 1);

    s.dm->UniConnection1.open(s.tree.database());
    QTest::mouseClick(s.find<QPushButton>("Button7"), Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("删除完成！共计删除2个无怪爆率文件！！"));
    QVERIFY(!s.exists("orphan.txt"));
    QVERIFY(!s.exists("BOSS.TXT.txt"));
    for (const char *kept : {"鹿.txt", "骷髅-王.txt", "Boss.txt", "common.txt", "boss.txt.bak"})
        QVERIFY2(s.exists(QString::fromUtf8(kept)), kept);
    QVERIFY(s.tab->editorState().isBound());  // common.txt is still there
}

void TestDropRateTab::quickOpenButtons()
{
    Session s;
    QTest::mouseClick(s.find<QPushButton>("Button20"), Qt::LeftButton);
    const QString qmap = ServerPaths::join(s.tree.root(), "\\Mir200\\Envir\\Market_Def\\QMapEvent-0.txt");
    QCOMPARE(s.messages.shown.last().kind, QStringLiteral("openError"));
    QCOMPARE(s.messages.shown.last().text, QDir::toNativeSeparators(qmap) + "\r\n文件不存在，打开失败！");
    s.tree.writeFile("Mir200/Envir/Market_Def/QMapEvent-0.txt", "x");
    QTest::mouseClick(s.find<QPushButton>("Button20"), Qt::LeftButton);
    QCOMPARE(s.shell.calls.last().verb, QStringLiteral("editor"));
    QCOMPARE(s.shell.calls.last().path, qmap);

    QTest::mouseClick(s.find<QPushButton>("Button21"), Qt::LeftButton);
    QCOMPARE(s.shell.calls.last().verb, QStringLiteral("explore"));
    QCOMPARE(s.shell.calls.last().path, ServerPaths::monItemsFolder(s.tree.root()));
    QDir(s.tree.monItems()).removeRecursively();
    QTest::mouseClick(s.find<QPushButton>("Button21"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text,
             QDir::toNativeSeparators(ServerPaths::monItemsFolder(s.tree.root())) + "\r\n目录不存在，打开失败！");
}

void TestDropRateTab::tabEnteredReadsTheListAgain()
{
    Session s;
    s.dm->UniConnection1.execute("update monster set Name = '新鹿' where Name = '鹿'");
    QCOMPARE(s.grid()->model()->rowCount(), 5);
    s.tab->tabEntered();
    QCOMPARE(s.dm->UniMonster1.textAt(s.row("新鹿"), s.nameColumn()), QStringLiteral("新鹿"));
    QVERIFY(!s.grid()->view()->isColumnHidden(s.nameColumn()));
    QCOMPARE(s.grid()->model()->checkColumn(), s.nameColumn());
}

void TestDropRateTab::batchAddDialog()
{
    Session s;
    TForm4 *f = s.tab->form4();
    f->show();
    auto *memo1 = f->findChild<QPlainTextEdit *>("Memo1");
    auto *memo2 = f->findChild<QPlainTextEdit *>("Memo2");
    auto *grid = f->findChild<DataGrid *>("DBGridEh4");
    QVERIFY(f->findChild<QRadioButton *>("RadioButton1")->isChecked());
    QCOMPARE(f->windowTitle(), QStringLiteral("爆率添加"));

    QTest::mouseClick(f->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    QCOMPARE(s.messages.texts(), QStringList({"怪物名字为空"}));

    // Names from the list: checked rows, no duplicates without regard to ASCII case.
    memo2->setPlainText("boss");
    QTest::mouseClick(f->findChild<QPushButton *>("Button3"), Qt::LeftButton);  // 全选
    QTest::mouseClick(f->findChild<QPushButton *>("Button4"), Qt::LeftButton);  // 反选: none
    grid->model()->setData(grid->model()->index(s.row("Boss"), s.nameColumn()), Qt::Checked, Qt::CheckStateRole);
    grid->model()->setData(grid->model()->index(s.row("NoFile"), s.nameColumn()), Qt::Checked, Qt::CheckStateRole);
    QTest::mouseClick(f->findChild<QPushButton *>("Button2"), Qt::LeftButton);
    QCOMPARE(memo2->toPlainText(), QStringLiteral("boss\nNoFile"));
    QVERIFY(!s.grid()->model()->isRowChecked(s.row("Boss")));  // the tab's list has its own checks
    QTest::mouseClick(f->findChild<QPushButton *>("Button5"), Qt::LeftButton);  // 取消
    QVERIFY(!grid->model()->isRowChecked(s.row("Boss")));

    memo2->setPlainText("鹿\n\nNoFile");
    memo1->setPlainText("1/7 新");
    f->findChild<QRadioButton *>("RadioButton3")->setChecked(true);  // 新增
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(f->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.at(1).title, QStringLiteral("提示"));
    QCOMPARE(s.messages.shown.at(1).text, QStringLiteral("当前即将执行！新增操作，是否继续执行?"));
    QCOMPARE(s.messages.texts().last(), QStringLiteral("完成！修改总数:3 修改成功数:1 失败数：2"));
    QCOMPARE(s.file("NoFile.txt"), gbk("1/7 新\r\n"));
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));

    f->findChild<QRadioButton *>("RadioButton1")->setChecked(true);  // 追加
    memo2->setPlainText("NoFile");
    memo1->setPlainText("1/8 \U0001F600");  // GBK cannot hold it: refused and reported
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(f->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("完成！修改总数:1 修改成功数:0 失败数：1"));
    QCOMPARE(s.file("NoFile.txt"), gbk("1/7 新\r\n"));
    QCOMPARE(s.shell.calls.size(), 1);
    QCOMPARE(s.shell.calls.first().path, ServerPaths::reportFolder() + "批量添加爆率错误.txt");
    QFile::remove(s.shell.calls.first().path);

    // Showing again starts afresh.
    f->findChild<QRadioButton *>("RadioButton2")->setChecked(true);
    f->hide();
    f->show();
    QVERIFY(memo1->toPlainText().isEmpty() && memo2->toPlainText().isEmpty());
    QVERIFY(f->findChild<QRadioButton *>("RadioButton1")->isChecked());
    QTest::keyClicks(memo1, "abc");
    QTest::keyClick(memo1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo1->textCursor().selectedText(), QStringLiteral("abc"));
    f->hide();
}

void TestDropRateTab::batchAddDialogOpensModallyAndEditorFollows()
{
    Session s;
    s.click("鹿");
    s.grid()->setSearchText("Bo");
    // Something else writes the edited file while the dialog is open.
    QTimer::singleShot(0, s.tab->form4(), [&] {
        s.tree.writeFile(kMon + "鹿.txt", gbk("1/1 外部\r\n"));
        s.tab->form4()->reject();
    });
    QTest::mouseClick(s.find<QPushButton>("Button6"), Qt::LeftButton);
    QCOMPARE(s.memo()->toPlainText(), QStringLiteral("1/1 外部\n"));
    QCOMPARE(s.grid()->searchText(), QStringLiteral("Bo"));
    QCOMPARE(s.grid()->model()->rowCount(), 1);
}

QTEST_MAIN(TestDropRateTab)
#include "test_dropratetab.moc"
