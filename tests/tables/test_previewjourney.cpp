// Journeys through the real main window: "排序物品", keyword replace from the
// grid's context menu and "导入数据" each show their preview first; the operator
// reads it and clicks "写入" (the rows are in the database) or "取消" (the file
// keeps every byte, no backup, no message).
#include "changepreviewdialog.h"
#include "importdialog.h"
#include "keywordreplacedialog.h"
#include "messages.h"
#include "tablesession.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

// Test class: each data row drives one operation through the main window and answers its preview
// with one button, and the slot then checks the database file, the backups, the messages and the
// grid.
class TestPreviewJourney : public QObject {
    Q_OBJECT
private slots:
    // Each test function starts with a fresh ScopedScriptedMessages, so the message checks at the
    // end see only what this row produced.
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    void cleanup()
    {
        // Drops any preview action still queued when a row ends before its preview appeared, so it
        // cannot answer the next row's preview.
        ChangePreviewDialog::clearActions();
        m_messages.reset();
    }
    void previewThenWriteOrCancel_data();
    void previewThenWriteOrCancel();

private:
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

namespace {

void click(QWidget *w)
{
    // Clicks the centre of the widget, where an operator would press it.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Into a memo as the operator does: a click puts the focus there, then keys.
void typeInto(QPlainTextEdit *memo, const QString &text)
{
    // Keys go to the focus widget of the active window, so the memo's window is activated and
    // awaited before the click.
    QApplication::setActiveWindow(memo->window());
    QVERIFY(QTest::qWaitForWindowActive(memo->window()));
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    // Guards that the keys below really reach this memo and not another widget of the form.
    QCOMPARE(QApplication::focusWidget(), memo);
    // Latin letters as keys; Chinese ones as an input method commits them.
    for (QChar ch : text) {
        // Codes under 128 fit toLatin1 and QTest::keyClick: in "item;新剑;1" the 'i' is a key press,
        // while '新' is sent as a commit event.
        if (ch.unicode() < 128) {
            QTest::keyClick(memo, ch.toLatin1());
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(ch));
        QApplication::sendEvent(memo, &commit);
    }
}

QByteArray bytes(const QString &file)
{
    QFile f(file);
    // Returns the whole file, or an empty array when it cannot be opened; used to compare the
    // database byte for byte.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the preview showed: its summary and its lines, one text per line.
struct Shown {
    QString summary;
    QStringList lines;
};

}  // namespace

// Two rows per operation, one per answer; a "取消" row still needs summary and firstLine, but
// written and message are only checked after "写入".
void TestPreviewJourney::previewThenWriteOrCancel_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("firstLine");  // rowid|ClassID|column|old|new
    QTest::addColumn<QString>("column");  // what to read back after writing
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("message");

    for (bool write : {true, false}) {
        const char *answer = write ? "写入" : "取消";
        // Rows 1..3 hold ClassIDs 5, 3, 9 and become 0, 1, 2 in rowid order, so all three change
        // and the first line is rowid 1 going from 5 to 0.
        QTest::addRow("排序物品 %s", answer)
            << "sort" << write << "将修改 3 条记录"
            << "1|5|ClassID|5|0"
            << "ClassID" << QStringList {"0", "1", "2"} << "排序完成！";
        // Replacing "剑" with "刀" matches 木剑 and 铁剑 but not 盾, hence two records.
        QTest::addRow("关键字替换 %s", answer)
            << "replace" << write << "将修改 2 条记录"
            << "1|5|Name|木剑|木刀"
            << "Name" << QStringList {"木刀", "铁刀", "盾"} << "替换完成！";
        // The imported row follows the three inserted ones, so it is rowid 4.
        QTest::addRow("导入数据 %s", answer)
            << "import" << write << "将新增 1 条记录"
            << "4|10|新增记录||"
            << "Name" << QStringList {"木剑", "铁剑", "盾", "新剑"} << "导入完成！";
    }
}

void TestPreviewJourney::previewThenWriteOrCancel()
{
    QFETCH(QString, operation);
    QFETCH(bool, write);
    QFETCH(QString, summary);
    QFETCH(QString, firstLine);
    QFETCH(QString, column);
    QFETCH(QStringList, written);
    QFETCH(QString, message);

    TableTree t;
    t.exec("insert into item(ClassID, ClassName, Name) values"
           " (5, 'Item_5', '木剑'), (3, 'Item_3', '铁剑'), (9, 'Item_9', '盾')");
    Session s;
    s.form->resize(1366, 768);
    s.page(0);
    // Snapshots taken before any operation, compared after "取消" to prove nothing was touched.
    const QByteArray before = bytes(t.tree.database());
    const QStringList unchanged = t.column("item", column);

    Shown shown;
    bool answered = false;
    // Runs when the preview opens: records the summary and each row's cells joined by '|', the
    // form firstLine uses, then clicks the chosen button; answered is true only if that closed the
    // dialog.
    ChangePreviewDialog::setNextAction([&](ChangePreviewDialog &d) {
        shown.summary = d.summaryLabel()->text();
        for (int r = 0; r < d.lines()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < d.lines()->columnCount(); ++c)
                cells << d.lines()->item(r, c)->text();
            shown.lines << cells.join(u'|');
        }
        // The screenshot is optional and does not affect the outcome.
        if (qEnvironmentVariableIsSet("KORVEL_SHOTS"))
            d.grab().save(qEnvironmentVariable("KORVEL_SHOTS") +
                          QStringLiteral("/preview-%1.png").arg(operation));
        click(write ? d.writeButton() : d.cancelButton());
        answered = !d.isVisible();
    });

    if (operation == "sort") {
        click(s.tab(0)->findChild<QPushButton *>(QStringLiteral("Sort")));
    } else if (operation == "replace") {
        // The grid's context menu, then its entry.
        QTableView *view = s.tab(0)->grid()->view();
        const QPoint at = view->visualRect(view->model()->index(0, 3)).center();
        // A Mouse-reason context menu event at the cell centre, with its global position,
        // delivered to the viewport as a right click would be.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at,
                                    view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &menuEvent);
        auto *menu = s.find<QMenu>(QStringLiteral("PopupMenu1"));
        QVERIFY(menu && menu->isVisible());
        QAction *entry = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("关键字替换"))
                entry = a;
        QVERIFY(entry);
        // Clicking at the entry's geometry triggers it the way an operator does.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        KeywordReplaceDialog *form = s.form->keywordReplaceDialog();
        QTRY_VERIFY(form->isVisible());
        typeInto(form->Memo1, QStringLiteral("剑"));
        typeInto(form->Memo2, QStringLiteral("刀"));
        // The checks below do not wait, so the preview is expected to open and be answered during
        // this click; the form is closed afterwards.
        click(form->Button1);
        form->reject();
    } else {
        click(s.find<QPushButton>(QStringLiteral("Button1")));  // "导入数据"
        auto *form = s.find<ImportDialog>(QStringLiteral("Form3"));
        QVERIFY(form && form->isVisible());
        typeInto(form->findChild<QPlainTextEdit *>(QStringLiteral("Memo1")),
                 QStringLiteral("item;新剑;1"));
        // As with the replace form, the preview must come and be answered inside this click.
        click(form->findChild<QPushButton *>(QStringLiteral("Button1")));
        form->close();
    }

    // Answered and no action left pending mean the preview appeared once and was closed by its
    // button.
    QVERIFY(answered);
    QCOMPARE(ChangePreviewDialog::pendingActions(), 0);
    QCOMPARE(shown.summary, summary);
    QVERIFY(!shown.lines.isEmpty());
    // A whole new row shows its values joined, which the cut below leaves out.
    QCOMPARE(shown.lines.first().left(firstLine.size()), firstLine);
    // Backup folders under Mud2/DB/Back: "取消" must leave none, "写入" exactly one.
    const QStringList backups =
        QDir(t.tree.path("Mud2/DB/Back")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!write) {
        QVERIFY(bytes(t.tree.database()) == before);
        QVERIFY(backups.isEmpty());
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(t.column("item", column), unchanged);
        return;
    }
    // A write shows exactly one message, the operation's completion text.
    QCOMPARE(m_messages->texts(), QStringList {message});
    QCOMPARE(t.column("item", column), written);
    QCOMPARE(backups.size(), 1);
    // The grid shows what the database holds.
    const int shownColumn = s.dm->UniStdItems.columnIndex(column);
    QStringList inGrid;
    for (int r = 0; r < s.dm->UniStdItems.recordCount(); ++r)
        inGrid << s.dm->UniStdItems.textAt(r, shownColumn);
    inGrid.sort();
    QStringList sorted = written;
    sorted.sort();
    QCOMPARE(inGrid, sorted);
}

QTEST_MAIN(TestPreviewJourney)
#include "test_previewjourney.moc"
