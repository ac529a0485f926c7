// The bulk operations of the tab "爆率设置" driven offscreen: rate adjustment,
// creating and deleting drop files, and the batch-add dialog.
#include "droprate_session.h"
#include "unwritable.h"

#include <memory>

using namespace DropRateTest;

// Offscreen tests of the tab's bulk buttons and its batch-add dialog. Each slot builds its own
// Session, so no checks, messages or files carry over from one slot to the next. Button5 adjusts
// the checked monsters, Button10 adjusts all shown ones, Button8 creates empty files, Button7
// deletes files without a monster, and Button6 opens the dialog.
class TestDropRateBulk : public QObject {
    Q_OBJECT
private slots:
    void adjustCurrentRewritesCheckedMonstersAndReloads();
    void adjustRefusalsAndCancel();
    void adjustAllReportsErrorsAndClearsChecks();
    void adjustAllOverManyFiles();
    void adjustAllTakesTheShownRowsOnly();
    void includesChangeOnlyWithTheirMainFile_data();
    void includesChangeOnlyWithTheirMainFile();
    void createEmptyFiles();
    void deleteOrphansKeepsIncludedAndNeedsTheDatabase();
    void batchAddDialog();
    void batchAddDialogOpensModallyAndEditorFollows();
    void batchAddKeepsNoBreakSpaces();
    void addedNamesLeaveNoEmptyLine_data();
    void addedNamesLeaveNoEmptyLine();
};

void TestDropRateBulk::adjustCurrentRewritesCheckedMonstersAndReloads()
{
    Session s;
    s.click("鹿");
    // Operator index 2 multiplies each rate's denominator. Boss.txt goes from 1/30 to 1/60.
    // common.txt, which starts at 1/100, is reached by two calls here, so it is doubled twice: 100
    // × 2 × 2 = 400.
    s.setAdjustment(2, 2);  // 乘 2
    // CheckBox33 makes the run follow #CALL includes. missing.txt is named but absent, and the
    // check on shell.calls below shows it raises no error report.
    s.find<QCheckBox>("CheckBox33")->setChecked(true);
    s.check("鹿");
    s.check("Boss");
    // The Ok answer is taken by the confirmation at shown[0]. The completion notice is the last
    // message.
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button5"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.at(0).title, QStringLiteral("爆率调整提示"));
    QCOMPARE(s.messages.shown.at(0).text, QStringLiteral("是否开始调整当前选择的怪物爆率？"));
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    const QString deerAfter =
        QStringLiteral(";鹿的爆率\r\n1/20\t金币\r\n#call [common.txt]\r\n"
                       "#CALL [\\common.txt] again\r\n#CALL [missing.txt]\r\n");
    // Rewritten rate lines get a tab separator, while #call lines keep their case, their leading
    // backslash and their trailing words.
    QCOMPARE(s.file("鹿.txt"), gbk(deerAfter));
    QCOMPARE(s.file("common.txt"), gbk("1/400\t金条\r\n"));  // included twice
    QCOMPARE(s.file("Boss.txt"), utf16Bom("1/60\t屠龙\r\n"));
    // 骷髅-王 was not checked, so its file keeps its original space separator and its UTF-8 BOM.
    QCOMPARE(s.file("骷髅-王.txt"), utf8Bom("1/20 祝福油\r\n"));
    // The editor reloads the rewritten file, and QPlainTextEdit shows CRLF as \n.
    QCOMPARE(s.memo()->toPlainText(), QString(deerAfter).replace("\r\n", "\n"));
    QVERIFY(s.shell.calls.isEmpty());  // no error report
    QVERIFY(s.grid()->model()->isRowChecked(s.row("Boss")));  // "调整当前" keeps the checks
    // Typing after the run continues from the adjusted text.
    s.typeAtEnd(";");
    QCOMPARE(s.file("鹿.txt"), gbk(deerAfter + ";"));
}

void TestDropRateBulk::adjustRefusalsAndCancel()
{
    Session s;
    s.check("鹿");
    const auto before = s.snapshot();
    // No adjustment has been set yet, so the value is 0 and the run is refused before any
    // question: texts() holds only the refusal.
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QCOMPARE(s.messages.texts(), QStringList({"调整爆率为0，无法进行调整"}));
    // With the value set to 5, Cancel on the confirmation leaves every file exactly as in the
    // snapshot.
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

void TestDropRateBulk::adjustAllReportsErrorsAndClearsChecks()
{
    Session s;
    // "1/abc" does not parse as a rate. The run keeps that line verbatim and lists it in the error
    // report.
    s.tree.writeFile(kMon + "鹿.txt", gbk("1/10 金币\r\n1/abc 坏\r\n"));
    // "等于" sets every valid rate to 1/3 whatever its old value, so 1/10 and 1/30 both become 1/3.
    s.setAdjustment(3, 4);  // 等于 3
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    QCOMPARE(s.file("鹿.txt"), gbk("1/3\t金币\r\n1/abc 坏\r\n"));
    QCOMPARE(s.file("Boss.txt"), utf16Bom("1/3\t屠龙\r\n"));
    QCOMPARE(s.file("骷髅-王.txt"), utf8Bom("1/3\t祝福油\r\n"));
    // CheckBox33 starts unchecked, so the included file keeps its rate and its space separator.
    QCOMPARE(s.file("common.txt"), gbk("1/100 金条\r\n"));  // "包含Call" is off
    // The only shell call opens the error report the run wrote.
    QCOMPARE(s.shell.calls.size(), 1);
    const QString report = s.shell.calls.first().path;
    QCOMPARE(report, ServerPaths::reportFolder() + "爆率错误.txt");
    QFile f(report);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each report line is GBK: file name, line number, the raw line, then the main file's path,
    // ended by CRLF.
    QCOMPARE(f.readAll(), gbk("鹿.txt: 第2行 爆率错误  1/abc 坏  所在路径：" +
                              DropFile::mainFilePath(s.tree.root(), "鹿") + "\r\n"));
    f.close();
    // reportFolder() takes no server root, so the report is removed by hand instead of going away
    // with the session tree.
    QFile::remove(report);
    // Unlike Button5, the adjust-all run unchecks every row.
    for (int r = 0; r < s.grid()->model()->rowCount(); ++r)
        QVERIFY(!s.grid()->model()->isRowChecked(r));
}

void TestDropRateBulk::adjustAllOverManyFiles()
{
    // Session(240) fills the tree with 240 generated monsters; adding 1 must leave each sampled
    // file at 1/11.
    Session s(240);
    s.setAdjustment(1, 0);
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    // A step of 37 samples seven files, 怪0 through 怪222, spread over the whole range.
    for (int i = 0; i < 240; i += 37)
        QCOMPARE(s.file(QStringLiteral("怪%1.txt").arg(i)), QByteArray("1/11\tx\r\n"));
    // Once the run ends, no child named AdjustProgress remains on the tab.
    QVERIFY(!s.tab->findChild<QWidget *>("AdjustProgress"));
}

void TestDropRateBulk::adjustAllTakesTheShownRowsOnly()
{
    Session s;
    s.check("鹿");  // checked, but the search hides it
    // The filter "Bo" shows only Boss. The adjust-all run then touches that row alone, even though
    // 鹿 is checked.
    s.grid()->setSearchText("Bo");
    s.setAdjustment(2, 2);
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    QCOMPARE(s.file("Boss.txt"), utf16Bom("1/60\t屠龙\r\n"));
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
    QCOMPARE(s.file("骷髅-王.txt"), utf8Bom("1/20 祝福油\r\n"));
    // The checks of the shown rows are cleared; a hidden row keeps its own.
    s.grid()->setSearchText(QString());
    QVERIFY(!s.grid()->model()->isRowChecked(s.row("Boss")));
    QVERIFY(s.grid()->model()->isRowChecked(s.row("鹿")));
}

void TestDropRateBulk::includesChangeOnlyWithTheirMainFile_data()
{
    // True locks the MonItems folder but leaves "sub" writable; false locks only sub/inc.txt.
    QTest::addColumn<bool>("folderRefuses");  // else the included file refuses
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("reportLines");
    // With only the folder locked, one file fails, and the report has one line.
    QTest::newRow("the drop-rate folder is read-only, its subfolder not")
        << true << "1 个爆率文件无法读取或写入，未作改动，详见 爆率错误.txt" << 1;
    // With only the included file locked, inc.txt fails and 鹿.txt is held back because its include
    // failed. The status counts both, and the report has two lines.
    QTest::newRow("the included file is read-only")
        << false
        << "1 个爆率文件无法读取或写入，未作改动，1 个主爆率文件因其包含的文件失败而未调整，"
           "详见 爆率错误.txt"
        << 2;
}

void TestDropRateBulk::includesChangeOnlyWithTheirMainFile()
{
    QFETCH(bool, folderRefuses);
    QFETCH(QString, status);
    QFETCH(int, reportLines);
    Session s;
    // The include uses a backslash path into a subfolder.
    const QString deer = ";鹿\r\n1/10 金币\r\n#CALL [sub\\inc.txt]\r\n";
    s.tree.writeFile(kMon + "鹿.txt", gbk(deer));
    s.tree.writeFile(kMon + "sub/inc.txt", gbk("1/10 金条\r\n"));
    s.setAdjustment(2, 2);  // 乘 2
    // Clicking CheckBox33, which starts unchecked, turns on following includes.
    QTest::mouseClick(s.find<QCheckBox>("CheckBox33"), Qt::LeftButton);  // "包含Call"
    s.check("鹿");
    auto lock = folderRefuses
                    ? std::make_unique<Unwritable>(s.tree.monItems(), Unwritable::Kind::Folder,
                                                   QStringList {"sub"})
                    : std::make_unique<Unwritable>(s.tree.monItems() + "/sub/inc.txt",
                                                   Unwritable::Kind::File);
    // Where the system will not refuse writes, the case cannot be built and is skipped.
    if (!lock->ok())
        QSKIP("cannot make a file or folder refuse writes here");
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button5"), Qt::LeftButton);
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    QCOMPARE(ErrorHook::last(), status);
    // Neither file changed: a main file and its includes are rewritten together or not at all.
    QCOMPARE(s.file("鹿.txt"), gbk(deer));
    QCOMPARE(s.file("sub/inc.txt"), gbk("1/10 金条\r\n"));
    QCOMPARE(s.shell.calls.size(), 1);
    QFile report(s.shell.calls.first().path);
    QVERIFY(report.open(QIODevice::ReadOnly));
    // The test counts report lines by counting CRLF pairs.
    QCOMPARE(report.readAll().count("\r\n"), reportLines);  // a line for each file counted
    report.close();
    QFile::remove(report.fileName());

    // The operator mends the permissions and runs it again: each file changes once.
    lock->release();
    // Clearing the hook makes the empty status below come from this run alone.
    ErrorHook::clearLast();
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(s.find<QPushButton>("Button5"), Qt::LeftButton);
    QCOMPARE(s.file("鹿.txt"), gbk(";鹿\r\n1/20\t金币\r\n#CALL [sub\\inc.txt]\r\n"));
    QCOMPARE(s.file("sub/inc.txt"), gbk("1/20\t金条\r\n"));
    QCOMPARE(ErrorHook::last(), QString());
}

void TestDropRateBulk::createEmptyFiles()
{
    Session s;
    // Only NoFile gets an empty file; MainDoor.txt is still not created, and 鹿.txt is untouched.
    QTest::mouseClick(s.find<QPushButton>("Button8"), Qt::LeftButton);
    QCOMPARE(s.messages.texts(), QStringList({"创建完成！本次共生成1个空爆率文件"}));
    QCOMPARE(s.file("NoFile.txt"), QByteArray());
    QVERIFY(!s.exists("MainDoor.txt"));
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
    // The second click finds the empty NoFile.txt already there and creates nothing.
    QTest::mouseClick(s.find<QPushButton>("Button8"), Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("创建完成！本次共生成0个空爆率文件"));
    // Only the rows the list shows.
    s.grid()->setSearchText("zzz");
    QFile::remove(s.tree.monItems() + "/NoFile.txt");
    QTest::mouseClick(s.find<QPushButton>("Button8"), Qt::LeftButton);
    QVERIFY(!s.exists("NoFile.txt"));
    QVERIFY(s.shell.calls.isEmpty());
}

void TestDropRateBulk::deleteOrphansKeepsIncludedAndNeedsTheDatabase()
{
    Session s;
    // The stem "BOSS.TXT" matches no monster, so that file is an orphan. "boss.txt.bak" does not
    // end in ".txt" and is never considered.
    s.tree.writeFile(kMon + "BOSS.TXT.txt", "x");  // no monster of that name
    s.tree.writeFile(kMon + "boss.txt.bak", "x");  // not a ".txt"
    s.click("鹿");
    // Binding the editor to the included common.txt shows that deletion keeps included files and
    // leaves the binding in place.
    s.clickNode(s.node("common.txt"));

    // With the database connection closed, the button deletes nothing and shows exactly one
    // message.
    s.dm->UniConnection1.close();
    QTest::mouseClick(s.find<QPushButton>("Button7"), Qt::LeftButton);
    QVERIFY(s.exists("orphan.txt"));
    QCOMPARE(s.messages.shown.size(), 1);

    s.dm->UniConnection1.open(s.tree.database());
    QTest::mouseClick(s.find<QPushButton>("Button7"), Qt::LeftButton);
    // The two deleted files are orphan.txt, from the sample tree, and BOSS.TXT.txt.
    QCOMPARE(s.messages.texts().last(), QStringLiteral("删除完成！共计删除2个无怪爆率文件！！"));
    QVERIFY(!s.exists("orphan.txt"));
    QVERIFY(!s.exists("BOSS.TXT.txt"));
    for (const char *kept : {"鹿.txt", "骷髅-王.txt", "Boss.txt", "common.txt", "boss.txt.bak"})
        QVERIFY2(s.exists(QString::fromUtf8(kept)), kept);
    QVERIFY(s.tab->editorState().isBound());  // common.txt is still there
}

void TestDropRateBulk::batchAddDialog()
{
    Session s;
    // The tab owns a single dialog, which each show reuses.
    BatchAddDialog *f = s.tab->batchAddDialog();
    f->show();
    auto *memo1 = f->findChild<QPlainTextEdit *>("Memo1");
    auto *memo2 = f->findChild<QPlainTextEdit *>("Memo2");
    auto *grid = f->findChild<DataGrid *>("DBGridEh4");
    // RadioButton1, the append mode, is selected when the dialog first opens.
    QVERIFY(f->findChild<QRadioButton *>("RadioButton1")->isChecked());
    QCOMPARE(f->windowTitle(), QStringLiteral("爆率添加"));

    // An empty name list is refused with one message and nothing else.
    QTest::mouseClick(f->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    QCOMPARE(s.messages.texts(), QStringList({"怪物名字为空"}));

    // Names from the list: checked rows, no duplicates without regard to ASCII case.
    memo2->setPlainText("boss");
    QTest::mouseClick(f->findChild<QPushButton *>("Button3"), Qt::LeftButton);  // 全选
    QTest::mouseClick(f->findChild<QPushButton *>("Button4"), Qt::LeftButton);  // 反选: none
    grid->model()->setData(grid->model()->index(s.row("Boss"), s.nameColumn()), Qt::Checked,
                           Qt::CheckStateRole);
    grid->model()->setData(grid->model()->index(s.row("NoFile"), s.nameColumn()), Qt::Checked,
                           Qt::CheckStateRole);
    QTest::mouseClick(f->findChild<QPushButton *>("Button2"), Qt::LeftButton);
    QCOMPARE(memo2->toPlainText(), QStringLiteral("boss\nNoFile"));
    // The dialog's grid has its own check column, so the tab's list stays unchecked.
    QVERIFY(!s.grid()->model()->isRowChecked(s.row("Boss")));  // the tab's list has its own checks
    // Button5 clears the dialog's checks.
    QTest::mouseClick(f->findChild<QPushButton *>("Button5"), Qt::LeftButton);  // 取消
    QVERIFY(!grid->model()->isRowChecked(s.row("Boss")));

    // The list has three lines, one of them blank. In 新增 mode only NoFile, which had no file,
    // succeeds. The blank line and 鹿, whose file already exists, count as the two failures.
    memo2->setPlainText("鹿\n\nNoFile");
    memo1->setPlainText("1/7 新");
    f->findChild<QRadioButton *>("RadioButton3")->setChecked(true);  // 新增
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(f->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    // shown[0] is the earlier empty-name refusal, so the confirmation is at shown[1].
    QCOMPARE(s.messages.shown.at(1).title, QStringLiteral("提示"));
    QCOMPARE(s.messages.shown.at(1).text, QStringLiteral("当前即将执行！新增操作，是否继续执行?"));
    QCOMPARE(s.messages.texts().last(), QStringLiteral("完成！修改总数:3 修改成功数:1 失败数：2"));
    QCOMPARE(s.file("NoFile.txt"), gbk("1/7 新\r\n"));
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer));

    f->findChild<QRadioButton *>("RadioButton1")->setChecked(true);  // 追加
    memo2->setPlainText("NoFile");
    // The emoji has no GBK form, so appending to the GBK file is refused. The file stays as it
    // was, and the shell opens a separate batch report.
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
    // Ctrl+A in Memo1 selects the whole text.
    QTest::keyClick(memo1, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo1->textCursor().selectedText(), QStringLiteral("abc"));
    f->hide();
}

void TestDropRateBulk::batchAddDialogOpensModallyAndEditorFollows()
{
    Session s;
    s.click("鹿");
    s.grid()->setSearchText("Bo");
    // Something else writes the edited file while the dialog is open.
    QTimer::singleShot(0, s.tab->batchAddDialog(), [&] {
        s.tree.writeFile(kMon + "鹿.txt", gbk("1/1 外部\r\n"));
        s.tab->batchAddDialog()->reject();
    });
    QTest::mouseClick(s.find<QPushButton>("Button6"), Qt::LeftButton);
    // On return, the editor shows the file as it now is on disk, and the filter with its single
    // row is kept.
    QCOMPARE(s.memo()->toPlainText(), QStringLiteral("1/1 外部\n"));
    QCOMPARE(s.grid()->searchText(), QStringLiteral("Bo"));
    QCOMPARE(s.grid()->model()->rowCount(), 1);
}

void TestDropRateBulk::batchAddKeepsNoBreakSpaces()
{
    Session s;
    // The monster name holds a no-break space, U+00A0.
    s.tree.writeFile(kMon + QStringLiteral("怪\u00A0王.txt"), utf8Bom("1/1 旧\r\n"));
    BatchAddDialog *f = s.tab->batchAddDialog();
    f->show();
    // The name 骷髅\王 maps to the file 骷髅-王.txt. In both names and text, U+00A0 must survive instead
    // of becoming an ordinary space.
    f->findChild<QPlainTextEdit *>("Memo2")->setPlainText(QStringLiteral("骷髅\\王\n怪\u00A0王"));
    f->findChild<QPlainTextEdit *>("Memo1")->setPlainText(QStringLiteral("1/5\u00A0金币"));
    s.messages.setNextAnswer(Messages::Ok);
    QTest::mouseClick(f->findChild<QPushButton *>("Button1"), Qt::LeftButton);
    QCOMPARE(s.messages.texts().last(), QStringLiteral("完成！修改总数:2 修改成功数:2 失败数：0"));
    // The rate is appended after the existing line with CRLF, and the file keeps its UTF-8 BOM.
    QCOMPARE(s.file("骷髅-王.txt"), utf8Bom(QStringLiteral("1/20 祝福油\r\n1/5\u00A0金币\r\n")));
    QCOMPARE(s.file(QStringLiteral("怪\u00A0王.txt")),
             utf8Bom(QStringLiteral("1/1 旧\r\n1/5\u00A0金币\r\n")));
    // No file named with an ordinary space was created.
    QVERIFY(!s.exists(QStringLiteral("怪 王.txt")));
    f->hide();
}

void TestDropRateBulk::addedNamesLeaveNoEmptyLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // An empty list takes the name with no leading break.
    QTest::newRow("empty") << ""
                           << "Boss";
    // With no final break, one is inserted before the name.
    QTest::newRow("no final break") << "鹿"
                                    << "鹿\nBoss";
    // An existing final break is reused, so no blank line appears.
    QTest::newRow("final break") << "鹿\n"
                                 << "鹿\nBoss";
    // Only the final break is reused, so a blank line the user typed stays.
    QTest::newRow("blank line kept where typed") << "鹿\n\n"
                                                 << "鹿\n\nBoss";
}

void TestDropRateBulk::addedNamesLeaveNoEmptyLine()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    Session s;
    BatchAddDialog *f = s.tab->batchAddDialog();
    f->show();
    auto *memo2 = f->findChild<QPlainTextEdit *>("Memo2");
    auto *grid = f->findChild<DataGrid *>("DBGridEh4");
    memo2->setPlainText(before);
    // Only Boss is checked in the dialog's grid before Button2 appends checked names.
    grid->model()->setData(grid->model()->index(s.row("Boss"), s.nameColumn()), Qt::Checked,
                           Qt::CheckStateRole);
    QTest::mouseClick(f->findChild<QPushButton *>("Button2"), Qt::LeftButton);
    QCOMPARE(memo2->toPlainText(), after);
    f->hide();
}

// QTEST_MAIN builds the application and runs every private slot. The moc include is needed because
// Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestDropRateBulk)
#include "test_dropratebulk.moc"
