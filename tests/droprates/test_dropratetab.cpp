// The tab "爆率设置" driven offscreen: selecting monsters, the include tree,
// the editor that stores every change, the list's menu and quick-open buttons.
#include "droprate_session.h"
#include "linkcases.h"

using namespace DropRateTest;

// Offscreen tests of the tab's single-file editing. Clicking a monster binds the editor to its
// drop file, every change is written at once in the file's own encoding, and the include tree
// follows the text.
class TestDropRateTab : public QObject {
    Q_OBJECT
private slots:
    void layoutHasTheNamedControls();
    void selectTypeAndTheFileChanges();
    void encodingsAreKeptWhileTyping_data();
    void encodingsAreKeptWhileTyping();
    void monsterWithoutFileTakesNoTyping();
    void unencodableCharacterIsRefused();
    void noBreakSpacesSurviveTyping_data();
    void noBreakSpacesSurviveTyping();
    void fileChangedOutsideIsNotOverwritten_data();
    void fileChangedOutsideIsNotOverwritten();
    void otherServerRootUnbindsTheEditor();
    void treeClickShowsIncludedFileAndTreeStays();
    void ctrlASelectsAll();
    void doubleClickCreatesTheFileOnRequest();
    void popupMenuChecksRows();
    void quickOpenButtons();
    void tabEnteredReadsTheListAgain();
    void fileLeadingOutOfTheTreeIsShownNotWritten_data();
    void fileLeadingOutOfTheTreeIsShownNotWritten();
};

void TestDropRateTab::layoutHasTheNamedControls()
{
    Session s;
    // Each group box is found by its object name.
    for (const char *name : {"GroupBox4", "GroupBox6", "GroupBox8", "GroupBox11"})
        QVERIFY(s.tab->findChild<QGroupBox *>(name));
    QCOMPARE(s.find<QGroupBox>("GroupBox6")->title(),
             QStringLiteral("批量调整（怪物名可右键全选、反选、取消）"));
    QCOMPARE(s.find<QPushButton>("Button20")->text(), QStringLiteral("QMapEvent文本"));
    QCOMPARE(s.find<QPushButton>("Button21")->text(), QStringLiteral("MonItems目录"));
    QCOMPARE(s.find<QComboBox>("ComboBox1")->currentText(), QStringLiteral("加"));
    QCOMPARE(s.find<QDoubleSpinBox>("RzSpinEdit1")->decimals(), 2);
    QCOMPARE(s.memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(s.memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The list shows Name only, read-only, with check boxes and its empty text.
    QTableView *v = s.grid()->view();
    // Of all UniMonster1 columns, exactly one, the name column, is visible.
    int shown = 0;
    for (int c = 0; c < s.dm->UniMonster1.columnCount(); ++c)
        shown += v->isColumnHidden(c) ? 0 : 1;
    QCOMPARE(shown, 1);
    QVERIFY(!v->isColumnHidden(s.nameColumn()));
    QCOMPARE(v->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The first row's check box in the name column starts unchecked.
    QCOMPARE(s.grid()->model()->index(0, s.nameColumn()).data(Qt::CheckStateRole).toInt(),
             int(Qt::Unchecked));
    QCOMPARE(s.grid()->emptyText(), QStringLiteral("暂无任何数据"));
    // The editor stays read-only until a file is bound.
    QVERIFY(s.memo()->isReadOnly());
}

void TestDropRateTab::selectTypeAndTheFileChanges()
{
    Session s;
    s.click("鹿");
    QCOMPARE(s.find<QGroupBox>("GroupBox4")->title(), QStringLiteral("鹿"));
    QCOMPARE(s.memo()->toPlainText(), QString(kDeer).replace("\r\n", "\n"));
    // The tree lists the main file first, then each include indented by one space. common.txt
    // appears twice because two calls name it, and missing.txt appears even though it is absent.
    QCOMPARE(s.treeText(), QStringList({"鹿.txt", " common.txt", " common.txt", " missing.txt"}));
    QVERIFY(s.tree1()->topLevelItem(0)->isExpanded());

    // Each keystroke stores the file as GBK. A typed line break is saved as CRLF.
    s.typeAtEnd("1/5 x");
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer + "1/5 x"));
    s.typeAtEnd("\n#CALL [new.txt]");
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer + "1/5 x\r\n#CALL [new.txt]"));
    // Typing a #CALL line adds its node to the tree at once.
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
    // 骷髅\王 maps to 骷髅-王.txt. Each file here has no includes, so the tree holds only the main file.
    QTest::newRow("UTF-8 with BOM") << "骷髅\\王"
                                    << "骷髅-王.txt" << utf8Bom("1/20 祝福油\r\n;改");
    QTest::newRow("UTF-16 LE") << "Boss"
                               << "Boss.txt" << utf16Bom("1/30 屠龙\r\n;改");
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
    // NoFile has no drop file, so the editor becomes empty, read-only and unbound, and the tree is
    // empty.
    s.click("NoFile");
    QVERIFY(s.memo()->toPlainText().isEmpty());
    QVERIFY(s.memo()->isReadOnly());
    QCOMPARE(s.tree1()->topLevelItemCount(), 0);
    QVERIFY(!s.tab->editorState().isBound());
    // Neither typing nor setPlainText writes anything or creates NoFile.txt; the snapshot taken
    // while 鹿 was bound is unchanged.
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
    // insertPlainText puts the emoji in as a paste, with no key events. GBK cannot hold it, so
    // 鹿.txt is left as it was.
    s.memo()->insertPlainText(QStringLiteral("\U0001F600"));  // pasted
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
    // The refused code point is named both in the status hook and in the Memo1Status label.
    QVERIFY(ErrorHook::last().contains("U+1F600"));
    QVERIFY(s.find<QLabel>("Memo1Status")->text().contains("U+1F600"));
    // Removing the character makes the next change store again.
    QTextCursor c = s.memo()->textCursor();
    c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    s.typeAtEnd("ok");
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer + "ok"));
}

void TestDropRateTab::noBreakSpacesSurviveTyping_data()
{
    QTest::addColumn<QString>("monster");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("utf16");
    QTest::newRow("UTF-8 with BOM") << "骷髅\\王"
                                    << "骷髅-王.txt" << false;
    QTest::newRow("UTF-16 LE") << "Boss"
                               << "Boss.txt" << true;
}

void TestDropRateTab::noBreakSpacesSurviveTyping()
{
    QFETCH(QString, monster);
    QFETCH(QString, file);
    QFETCH(bool, utf16);
    Session s;
    const QString text = QStringLiteral("1/20\u00A0祝福油\u00A0+1\r\n;\u00A0注");
    // Every U+00A0 must be written back as U+00A0, not as an ordinary space, in both UTF-8 and
    // UTF-16.
    s.tree.writeFile(kMon + file, utf16 ? utf16Bom(text) : utf8Bom(text));
    s.click(monster);
    s.typeAtEnd("x");
    QCOMPARE(s.file(file), utf16 ? utf16Bom(text + "x") : utf8Bom(text + "x"));
}

void TestDropRateTab::fileChangedOutsideIsNotOverwritten_data()
{
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("answer");
    // Yes means read the file again, No means overwrite it with the editor's text.
    QTest::addColumn<QByteArray>("after");  // the file after the keystroke and one more
    QTest::addColumn<QString>("memo");
    const QByteArray outside = gbk("1/1 外部\r\n");
    // Reading again drops the pending "y". Only "z", typed after the reload, is appended to the
    // outside text.
    QTest::newRow("read again") << false << int(Messages::Yes) << gbk("1/1 外部\r\nz")
                                << QStringLiteral("1/1 外部\nz");
    // Overwriting writes the editor's text, with both keystrokes, over the outside change.
    QTest::newRow("overwrite") << false << int(Messages::No) << gbk(kDeer + "yz")
                               << QString(kDeer + "yz").replace("\r\n", "\n");
    // A null array marks this row. Reading a removed file again unbinds the editor and empties it,
    // and no file is recreated.
    QTest::newRow("removed, read again") << true << int(Messages::Yes) << QByteArray() << QString();
    // Overwriting a removed file recreates it from the editor's text.
    QTest::newRow("removed, overwrite") << true << int(Messages::No) << gbk(kDeer + "yz")
                                        << QString(kDeer + "yz").replace("\r\n", "\n");
}

void TestDropRateTab::fileChangedOutsideIsNotOverwritten()
{
    QFETCH(bool, removed);
    QFETCH(int, answer);
    QFETCH(QByteArray, after);
    QFETCH(QString, memo);
    Session s;
    s.click("鹿");
    // The system's text editor (tree double-click) saves the same file.
    if (removed)
        QVERIFY(QFile::remove(s.tree.monItems() + "/鹿.txt"));
    else
        s.tree.writeFile(kMon + "鹿.txt", gbk("1/1 外部\r\n"));
    // The _data table stores the answer as int, so it is cast back to Messages::Button here.
    s.messages.setNextAnswer(Messages::Button(answer));
    s.typeAtEnd("y");
    QCOMPARE(s.messages.shown.size(), 1);
    QCOMPARE(s.messages.shown.last().kind, QStringLiteral("question"));
    QCOMPARE(s.messages.shown.last().title, QStringLiteral("爆率文件已更改"));
    // The question starts with the file's native path.
    QVERIFY(s.messages.shown.last().text.startsWith(
        QDir::toNativeSeparators(DropFile::mainFilePath(s.tree.root(), "鹿"))));
    s.typeAtEnd("z");
    // The second keystroke raises no new question.
    QCOMPARE(s.messages.shown.size(), 1);  // asked once
    if (after.isNull()) {
        QVERIFY(!s.exists("鹿.txt"));
        QVERIFY(!s.tab->editorState().isBound());
        QVERIFY(s.memo()->isReadOnly());
    } else {
        QCOMPARE(s.file("鹿.txt"), after);
    }
    QCOMPARE(s.memo()->toPlainText(), memo);
}

void TestDropRateTab::otherServerRootUnbindsTheEditor()
{
    Session s;
    s.click("鹿");
    ServerTree other = ServerTree::empty();
    SampleTree::createDatabase(other.database());
    // Pointing Setup().Path and the database at another server root unbinds the editor, so later
    // edits cannot reach the old 鹿.txt.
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
    // Clicking the node of the absent missing.txt keeps the editor bound to 鹿.txt.
    s.clickNode(s.node("missing.txt"));
    QCOMPARE(s.tab->editorState().boundPath(), DropFile::mainFilePath(s.tree.root(), "鹿"));
    // The second common.txt node binds the editor to common.txt. Typing there writes only that
    // file.
    s.clickNode(s.node("common.txt", 1));
    QCOMPARE(s.memo()->toPlainText(), QStringLiteral("1/100 金条\n"));
    QCOMPARE(s.tree1()->currentItem(), s.node("common.txt", 1));
    s.typeAtEnd("#CALL [deeper.txt]");
    QCOMPARE(s.file("common.txt"), gbk("1/100 金条\r\n#CALL [deeper.txt]"));
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
    // The tree keeps 鹿's layout, and the current node stays on the second common.txt, even after a
    // #CALL is typed into the included file.
    QCOMPARE(s.treeText(), QStringList({"鹿.txt", " common.txt", " common.txt", " missing.txt"}));
    QCOMPARE(s.tree1()->currentItem(), s.node("common.txt", 1));

    // A double-click on the top node opens 鹿.txt through the shell's "editor" verb, and the editor
    // shows 鹿's text again.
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
    // Ctrl+A selects the whole text, and selecting writes nothing.
    QCOMPARE(s.memo()->textCursor().selectedText().size(), s.memo()->toPlainText().size());
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
}

void TestDropRateTab::doubleClickCreatesTheFileOnRequest()
{
    Session s;
    // Answering No to the create question creates nothing and opens nothing.
    s.messages.setNextAnswer(Messages::No);
    s.doubleClick("NoFile");
    QVERIFY(!s.exists("NoFile.txt"));
    QCOMPARE(s.messages.shown.last().title, QStringLiteral("爆率文件创建"));
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("爆率文件不存在是否创建？"));
    QVERIFY(s.shell.calls.isEmpty());

    s.messages.setNextAnswer(Messages::Yes);
    s.doubleClick("NoFile");
    // Yes creates an empty file, opens it through the shell and binds the editor to it.
    QCOMPARE(s.file("NoFile.txt"), QByteArray());
    QCOMPARE(s.shell.calls.size(), 1);
    QCOMPARE(s.shell.calls.first().path, DropFile::mainFilePath(s.tree.root(), "NoFile"));
    // The new file is the one the editor now edits.
    QCOMPARE(s.treeText(), QStringList({"NoFile.txt"}));
    s.typeAtEnd("1/9 y");
    // The stored bytes are plain ASCII, which GBK leaves unchanged.
    QCOMPARE(s.file("NoFile.txt"), QByteArray("1/9 y"));

    // A monster with a file opens without a question.
    const int questions = s.messages.shown.size();
    // A monster that already has a file opens with no question.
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
    // The list has five monsters. q1 checks all five and N6 clears them. N4 inverts, so with Boss
    // checked, the other four end up checked.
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

void TestDropRateTab::quickOpenButtons()
{
    Session s;
    QTest::mouseClick(s.find<QPushButton>("Button20"), Qt::LeftButton);
    // ServerPaths::join takes the backslash-separated suffix under the server root.
    const QString qmap =
        ServerPaths::join(s.tree.root(), "\\Mir200\\Envir\\Market_Def\\QMapEvent-0.txt");
    // A missing file is reported with its native path, CRLF and the failure text; nothing is
    // opened.
    QCOMPARE(s.messages.shown.last().kind, QStringLiteral("openError"));
    QCOMPARE(s.messages.shown.last().text,
             QDir::toNativeSeparators(qmap) + "\r\n文件不存在，打开失败！");
    s.tree.writeFile("Mir200/Envir/Market_Def/QMapEvent-0.txt", "x");
    QTest::mouseClick(s.find<QPushButton>("Button20"), Qt::LeftButton);
    QCOMPARE(s.shell.calls.last().verb, QStringLiteral("editor"));
    QCOMPARE(s.shell.calls.last().path, qmap);

    // Button21 opens the MonItems folder with the "explore" verb. Once the folder is removed, a
    // similar message names it instead.
    QTest::mouseClick(s.find<QPushButton>("Button21"), Qt::LeftButton);
    QCOMPARE(s.shell.calls.last().verb, QStringLiteral("explore"));
    QCOMPARE(s.shell.calls.last().path, ServerPaths::monItemsFolder(s.tree.root()));
    QDir(s.tree.monItems()).removeRecursively();
    QTest::mouseClick(s.find<QPushButton>("Button21"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text,
             QDir::toNativeSeparators(ServerPaths::monItemsFolder(s.tree.root())) +
                 "\r\n目录不存在，打开失败！");
}

void TestDropRateTab::tabEnteredReadsTheListAgain()
{
    Session s;
    // The rename goes straight to the database, so the list shows it only after tabEntered reads
    // the rows again.
    s.dm->UniConnection1.execute("update monster set Name = '新鹿' where Name = '鹿'");
    QCOMPARE(s.grid()->model()->rowCount(), 5);
    s.tab->tabEntered();
    QCOMPARE(s.dm->UniMonster1.textAt(s.row("新鹿"), s.nameColumn()), QStringLiteral("新鹿"));
    // Reading again keeps the name column visible and the check column on it.
    QVERIFY(!s.grid()->view()->isColumnHidden(s.nameColumn()));
    QCOMPARE(s.grid()->model()->checkColumn(), s.nameColumn());
}

void TestDropRateTab::fileLeadingOutOfTheTreeIsShownNotWritten_data()
{
    QTest::addColumn<int>("link");
    // One row is added for each link case except DanglingLinkOut.
    for (const auto &[c, name] : LinkCases::cases())
        if (c != LinkCases::Case::DanglingLinkOut)  // no file to show: nothing bound
            QTest::newRow(qPrintable(name)) << int(c);
}

void TestDropRateTab::fileLeadingOutOfTheTreeIsShownNotWritten()
{
#ifndef Q_OS_UNIX
    // Creating symbolic links needs privileges outside Unix, so the test is skipped there.
    QSKIP("symbolic links need privileges on this system");
#else
    QFETCH(int, link);
    const auto c = LinkCases::Case(link);
    Session s;
    LinkCases::Setup setup;
    // prepare turns 鹿.txt into the link its case describes. outsideBytes records the target
    // outside the tree before the keystroke.
    QVERIFY(LinkCases::prepare(setup, s.tree, kMon + "鹿.txt", c));
    const QByteArray outsideBytes = setup.outsideBytes();
    s.click("鹿");
    QCOMPARE(s.memo()->toPlainText(), QString(kDeer).replace("\r\n", "\n"));
    // The status is read before typing, so it shows what binding reported.
    const QString status = s.find<QLabel>("Memo1Status")->text();
    s.typeAtEnd("x");
    // In every case, the file outside the tree never changes.
    QCOMPARE(setup.outsideBytes(), outsideBytes);
    // Refused cases show the file read-only and say why in the status. Since nothing is unsaved,
    // moving to Boss asks no question.
    if (LinkCases::refused(c)) {
        QVERIFY(s.memo()->isReadOnly());
        QVERIFY2(status.contains(QStringLiteral("服务端目录之外")), qPrintable(status));
        QCOMPARE(s.memo()->toPlainText(), QString(kDeer).replace("\r\n", "\n"));
        // Nothing unsaved: leaving asks nothing.
        s.click("Boss");
        QCOMPARE(s.find<QGroupBox>("GroupBox4")->title(), QStringLiteral("Boss"));
        QVERIFY(s.messages.shown.isEmpty());
    } else {
        QVERIFY(!s.memo()->isReadOnly());
        // In accepted cases the link stays inside the tree, and the keystroke lands in the file
        // there.
        QCOMPARE(setup.insideBytes(), gbk(kDeer + "x"));
    }
#endif
}

// QTEST_MAIN runs the slots. The moc include is needed for the Q_OBJECT class in this .cpp.
QTEST_MAIN(TestDropRateTab)
#include "test_dropratetab.moc"
