// The trigger editor as an operator uses it, in the real main window at
// 1366×768: a click on the item's AniCount cell, the arrow keys to it, a click
// on its "…" button, clicks and keys in the memo, clicks on "修改" and "保存";
// then the script's bytes on disk and the item's row in the database.
#include "../app/appsession.h"
#include "triggereditor.h"
#include "datagrid.h"
#include "datasetmodel.h"
#include "dropdownform.h"
#include "messages.h"
#include "pickerstree.h"
#include "shell.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTextBlock>

namespace {
// A script as servers hold them: a block in braces with a one-line dialog in
// it, a section switched off by a comment after the block, and empty lines at
// the end.
const QString kBefore = QStringLiteral(
    ";双击物品的触发\r\n[@StdModeFunc262]\r\n#ACT\r\nGIVE 金币 1\r\n\r\n"
    "[@StdModeFunc263]\r\n{\r\n#IF\r\nCHECKLEVEL 10\r\n#ACT\r\nGIVE 金创药 1\r\n{<已发放>}\r\n"
    "SENDMSG 6 \"已领取\"\r\n}\r\n;[@StdModeFunc34]\r\n#ACT\r\nGIVE 旧物 1\r\n\r\n"
    "[@StdModeFunc268]\r\n#ACT\r\n\r\n\r\n");

// A point inside the memo's viewport at the end of a line, where a click puts the cursor.
QPoint endOfLine(QPlainTextEdit *memo, int line)
{
    QTextCursor c(memo->document()->findBlockByNumber(line));
    c.movePosition(QTextCursor::EndOfBlock);
    const QRect r = memo->cursorRect(c);
    return QPoint(r.right() + 2, r.center().y());
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

// Types into the focused widget: Latin letters as keys, Chinese as an input
// method commits it.
void type(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(focused(), c.toLatin1());
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(focused(), &commit);
    }
}
}  // namespace

class TestTriggerJourney : public QObject {
    Q_OBJECT
private slots:
    void editKeepsWhatTheEditorDidNotShow();
};

void TestTriggerJourney::editKeepsWhatTheEditorDidNotShow()
{
    ScopedScriptedMessages messages;
    ScopedRecordingShell shell;
    PickersTree t;
    t.tree.writeFile(PickersTree::scriptPath(), TextFile::encodeCodePage(kBefore));
    Session s;
    s.form->resize(1366, 768);
    s.form->move(0, 0);
    s.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
    DataGrid *g = s.tab(0)->grid();
    QTableView *view = g->view();
    const int ani = g->dataset()->columnIndex(QStringLiteral("AniCount"));

    // A click on the first item's row, then the arrow keys to its AniCount cell.
    const QPoint onFirstRow(view->viewport()->width() / 2, view->rowViewportPosition(0) + 4);
    QVERIFY(view->indexAt(onFirstRow).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onFirstRow);
    QTRY_COMPARE(focused(), view);
    const Qt::Key toward = g->currentColumn() < ani ? Qt::Key_Right : Qt::Key_Left;
    for (int i = 0; i < 200 && g->currentColumn() != ani; ++i)
        QTest::keyClick(focused(), toward);
    QCOMPARE(g->currentColumn(), ani);
    QCOMPARE(s.dm->UniStdItems.recNo(), 0);

    DropDownColumn *binding = DropDownColumn::bindingOf(g, QStringLiteral("AniCount"));
    QSignalSpy shown(binding, &DropDownColumn::formShown);
    QSignalSpy closed(binding, &DropDownColumn::formClosed);
    const QRect button = g->editButtonRect(0, ani);
    QVERIFY(!button.isEmpty());
    QTest::mouseClick(g->editButtonViewport(ani), Qt::LeftButton, {}, button.center());
    QTRY_COMPARE(shown.count(), 1);
    auto *form = qobject_cast<TriggerEditor *>(binding->openForm());
    QVERIFY(form);
    QCOMPARE(form->memoLines(),
             (QStringList {"[@StdModeFunc263]", "#IF", "CHECKLEVEL 10", "#ACT", "GIVE 金创药 1",
                           "SENDMSG 6 \"已领取\""}));

    // CHECKLEVEL 10 becomes 20: a click after it, two backspaces, "20".
    QPlainTextEdit *memo = form->Memo1;
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, endOfLine(memo, 2));
    QTRY_COMPARE(focused(), memo);
    QTest::keyClick(focused(), Qt::Key_End);
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QTest::keyClick(focused(), Qt::Key_Backspace);
    type(QStringLiteral("20"));
    // A new line after the last one.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, endOfLine(memo, 5));
    QTest::keyClick(focused(), Qt::Key_End);
    QTest::keyClick(focused(), Qt::Key_Return);
    type(QStringLiteral("GIVE 金条 1"));
    QCOMPARE(form->memoLines(),
             (QStringList {"[@StdModeFunc263]", "#IF", "CHECKLEVEL 20", "#ACT", "GIVE 金创药 1",
                           "SENDMSG 6 \"已领取\"", "GIVE 金条 1"}));

    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QVERIFY2(form->Button1->isEnabled(), qPrintable(form->Label2->text()));
    QCOMPARE(t.script(), TextFile::encodeCodePage(kBefore));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(closed.first().first().toInt(), int(QDialog::Accepted));

    QString after = kBefore;
    after.replace(QStringLiteral("CHECKLEVEL 10"), QStringLiteral("CHECKLEVEL 20"));
    after.replace(QStringLiteral("SENDMSG 6 \"已领取\"\r\n"),
                  QStringLiteral("SENDMSG 6 \"已领取\"\r\nGIVE 金条 1\r\n"));
    QCOMPARE(t.script(), TextFile::encodeCodePage(after));
    QCOMPARE(t.value("select AniCount || ',' || Reserved from item where ClassID = 0").toString(),
             QStringLiteral("7,1"));
    QVERIFY(messages.shown.isEmpty());
}

QTEST_MAIN(TestTriggerJourney)
#include "test_triggerjourney.moc"
