// Journeys through the real main window: "调整全部" and "爆率添加" show their
// preview first; the operator picks a file to see its lines side by side, then
// writes (the bytes on disk are the run's) or cancels (nothing written, no
// journal); "撤销本次调整" puts the files back, and the undo can be undone.
#include "batchadddialog.h"
#include "datagrid.h"
#include "droppreviewdialog.h"
#include "droprate_session.h"
#include "dropratetab.h"
#include "dropundodialog.h"
#include "fixture.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "guard.h"
#include "mainwindow.h"
#include "messages.h"
#include "previewmodels.h"
#include "previewrunner.h"
#include "runpreview.h"
#include "runundo.h"
#include "serverpaths.h"
#include "settingsstore.h"
#include "setup.h"
#include "shell.h"
#include "textfile.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

using DropRateTest::gbk;
using DropRateTest::kMon;

// Each test gets a fresh main window over four monster files: 鹿 includes common.txt, Boss has two
// rate lines, and 怪0's rate does not parse, so a run reports one line.
struct Session : DropRateTest::WindowSession<MainWindow> {
    Session()
        : WindowSession({{"鹿.txt", gbk(";鹿\r\n1/10 金币\r\n#CALL [common.txt]\r\n")},
                         {"Boss.txt", gbk("1/30 屠龙\r\n1/99999999 标记\r\n")},
                         {"common.txt", gbk("1/100 金条\r\n")},
                         {"怪0.txt", gbk("1/abc 坏\r\n")}},
                        {"鹿", "Boss", "怪0"})
    {
        // The start's own boxes (this tree has no suit list), which come once
        // the window has painted.
        QTRY_VERIFY(!messages.shown.isEmpty());
        // Cleared so each test sees only the messages its own steps raise.
        messages.shown.clear();
    }

    template <typename T> T *find(const char *name) const
    {
        // A missing control aborts the whole test run through qFatal instead of failing one check,
        // since nothing after it could work.
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> all;
        // Maps each file name in the monster folder to its bytes, for comparing the whole folder
        // before and after.
        for (const QString &f : QDir(tree.monItems()).entryList(QDir::Files))
            all.insert(f, file(f));
        return all;
    }
    // Clicks the centre of the widget, as a user would.
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    // "乘" 2 with "包含Call", entered as the operator does.
    void doubleWithIncludes() const
    {
        auto *operand = find<QDoubleSpinBox>("RzSpinEdit1");
        click(operand);
        // Ctrl+A selects the spin box text so typing "2" replaces it rather than appending.
        QTest::keyClick(operand, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(operand, "2");
        auto *op = find<QComboBox>("ComboBox1");
        op->setFocus();
        QTest::keyClick(op, Qt::Key_Down);
        QTest::keyClick(op, Qt::Key_Down);
        // Two Down presses are expected to land on "乘"; the comparison catches a change in the
        // option order.
        QCOMPARE(op->currentText(), QStringLiteral("乘"));
        click(find<QCheckBox>("CheckBox33"));
    }
    // The preview once its thread is done (a failed test when it does not come).
    DropPreviewDialog *preview(QWidget *owner) const
    {
        DropPreviewDialog *d = nullptr;
        // Waits up to ten seconds for a visible preview dialog under owner; d is set inside the
        // lambda so the found dialog is returned.
        const bool shown = QTest::qWaitFor(
            [&] { return (d = owner->findChild<DropPreviewDialog *>()) && d->isVisible(); }, 10000);
        if (!shown)
            qFatal("the preview did not show: %s / %s", qPrintable(messages.texts().join('|')),
                   qPrintable(ErrorHook::last()));
        return d;
    }
    // Clicks the row of a file in the preview's list.
    static void pickFile(DropPreviewDialog *d, const QString &label)
    {
        auto *view = d->findChild<QTableView *>("PreviewFiles");
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex i = view->model()->index(r, PreviewFilesModel::File);
            if (i.data().toString() != label)
                continue;
            // Scrolled into view first so visualRect gives a point on screen for the click that
            // selects the file.
            view->scrollTo(i);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
            return;
        }
        qFatal("no file in the preview");
    }
    static QStringList lineRow(DropPreviewDialog *d, int row)
    {
        const QAbstractItemModel *m = d->findChild<QTableView *>("PreviewLines")->model();
        QStringList cells;
        // Reads every column of one row of the side-by-side table: line number, old text, old
        // rate, new text, new rate.
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(row, c).data().toString();
        return cells;
    }
};

// 鹿.txt after "乘" 2: its 1/10 line becomes 1/20 with a tab, the comment and include lines stay.
const QByteArray kDeerAfter = gbk(";鹿\r\n1/20\t金币\r\n#CALL [common.txt]\r\n");

}  // namespace

class TestDropPreviewJourney : public QObject {
    Q_OBJECT
private slots:
    void previewThenWrite();
    void previewThenCancelWritesNothing();
    void fileChangedBeforeWriteIsLeftAlone();
    void batchAddPreview();
    void undoAndUndoTheUndo();
    void damagedArchiveIsRefusedInTheWindow();
    void thePreviewChoiceIsRemembered();
    void aLongPreviewCanBeCancelled();
};

void TestDropPreviewJourney::previewThenWrite()
{
    Session s;
    s.doubleWithIncludes();
    Session::click(s.find<QPushButton>("Button10"));
    DropPreviewDialog *d = s.preview(s.form.get());
    // No message box appears: the preview dialog replaces the confirmation.
    QVERIFY(s.messages.shown.isEmpty());  // the preview is the question
    // Each preview table's model is checked by QAbstractItemModelTester for as long as the dialog
    // lives.
    for (QTableView *v : d->findChildren<QTableView *>())
        new QAbstractItemModelTester(v->model(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, d);
    const QString summary = d->findChild<QLabel *>("PreviewSummary")->text();
    // Three files change (鹿, common, Boss) and 怪0's unreadable line is the one reported.
    QVERIFY2(summary.contains("将修改 3 个文件") && summary.contains("报错 1 行"),
             qPrintable(summary));
    QVERIFY(d->findChild<QPlainTextEdit *>("PreviewReport")->toPlainText().contains("1/abc 坏"));

    Session::pickFile(d, "鹿.txt");
    QCOMPARE(Session::lineRow(d, 1),
             QStringList({"2", "1/10 金币", "1/10（10%）", "1/20 ⇥ 金币", "1/20（5%）"}));
    QCOMPARE(Session::lineRow(d, 0), QStringList({"1", ";鹿", "", ";鹿", ""}));
    Session::pickFile(d, "怪0.txt");  // the line the run reports is marked so
    QCOMPARE(Session::lineRow(d, 0),
             QStringList({"1", "1/abc 坏", "", "1/abc 坏", "报错，保持原样"}));
    // An include appears in the file list with the "（被包含）" suffix.
    Session::pickFile(d, "common.txt（被包含）");
    QCOMPARE(Session::lineRow(d, 0).mid(2),
             QStringList({"1/100（1%）", "1/200 ⇥ 金条", "1/200（0.5%）"}));

    Session::click(d->findChild<QPushButton *>("PreviewWrite"));
    QTRY_COMPARE(s.messages.texts().value(0), QStringLiteral("调整爆率完成!"));
    QCOMPARE(s.file("鹿.txt"), kDeerAfter);
    QCOMPARE(s.file("common.txt"), gbk("1/200\t金条\r\n"));
    QCOMPARE(s.file("Boss.txt"), gbk("1/60\t屠龙\r\n1/99999999 标记\r\n"));
    // The report is opened once, for 怪0's line.
    QCOMPARE(s.shell.calls.size(), 1);  // the report of the line it could not read
    // The write keeps exactly one run that the undo dialog can offer.
    QCOMPARE(ListKeptRuns(ServerPaths::reportFolder(), s.tree.root()).size(), 1);
}

void TestDropPreviewJourney::previewThenCancelWritesNothing()
{
    Session s;
    const auto before = s.snapshot();
    s.doubleWithIncludes();
    Session::click(s.find<QPushButton>("Button10"));
    DropPreviewDialog *d = s.preview(s.form.get());
    Session::pickFile(d, "Boss.txt");
    Session::click(d->findChild<QPushButton *>("PreviewCancel"));
    QTRY_VERIFY(!s.form->findChild<DropPreviewDialog *>());
    QCOMPARE(s.snapshot(), before);
    QVERIFY(s.messages.shown.isEmpty());
    QVERIFY(!QFile::exists(
        RunJournal::pathFor(ServerPaths::reportFolder(), JournalKind::Adjust, s.tree.root())));
    QVERIFY(ListKeptRuns(ServerPaths::reportFolder(), s.tree.root()).isEmpty());
}

void TestDropPreviewJourney::fileChangedBeforeWriteIsLeftAlone()
{
    Session s;
    s.doubleWithIncludes();
    Session::click(s.find<QPushButton>("Button10"));
    DropPreviewDialog *d = s.preview(s.form.get());
    // Another program saves Boss.txt while the preview is open.
    s.tree.writeFile(kMon + "Boss.txt", gbk("1/7 外部\r\n"));
    Session::click(d->findChild<QPushButton *>("PreviewWrite"));
    QTRY_COMPARE(s.messages.texts().value(0), QStringLiteral("调整爆率完成!"));
    // The outside edit survives while the unrelated 鹿.txt is still written.
    QCOMPARE(s.file("Boss.txt"), gbk("1/7 外部\r\n"));
    QCOMPARE(s.file("鹿.txt"), kDeerAfter);
    // The report is the file handed to the shell; it is decoded with the code page before
    // searching.
    QFile report(s.shell.calls.value(0).path);
    QVERIFY(report.open(QIODevice::ReadOnly));
    QVERIFY(TextFile::decodeCodePage(report.readAll())
                .contains("Boss.txt: 文件读写失败  " + QString::fromUtf16(kChangedSincePreview)));
}

void TestDropPreviewJourney::batchAddPreview()
{
    Session s;
    BatchAddDialog *f = s.tab->batchAddDialog();
    f->show();
    auto *names = f->findChild<QPlainTextEdit *>("Memo2");
    auto *content = f->findChild<QPlainTextEdit *>("Memo1");
    Session::click(names->viewport());
    // Return separates the two names: Boss exists, new does not.
    QTest::keyClicks(names, "Boss");
    QTest::keyClick(names, Qt::Key_Return);
    QTest::keyClicks(names, "new");
    Session::click(content->viewport());
    QTest::keyClicks(content, "1/5 x");
    const auto before = s.snapshot();
    Session::click(f->findChild<QPushButton *>("Button1"));
    DropPreviewDialog *d = s.preview(f);
    const QString summary = d->findChild<QLabel *>("PreviewSummary")->text();
    // Two files change, one of them created.
    QVERIFY2(summary.contains("将修改 2 个文件（其中新建 1 个）"), qPrintable(summary));
    Session::pickFile(d, "new.txt");
    // A created file has an empty old side: no old text and no old rate.
    QCOMPARE(Session::lineRow(d, 0), QStringList({"1", "", "", "1/5 x", "1/5（20%）"}));
    Session::pickFile(d, "Boss.txt");
    QCOMPARE(Session::lineRow(d, 2), QStringList({"3", "", "", "1/5 x", "1/5（20%）"}));
    QCOMPARE(s.snapshot(), before);
    Session::click(d->findChild<QPushButton *>("PreviewWrite"));
    QTRY_COMPARE(s.messages.texts().value(0),
                 QStringLiteral("完成！修改总数:2 修改成功数:2 失败数：0"));
    QCOMPARE(s.file("Boss.txt"), gbk("1/30 屠龙\r\n1/99999999 标记\r\n1/5 x\r\n"));
    // The new file's bytes are plain ASCII, so a literal is compared without gbk.
    QCOMPARE(s.file("new.txt"), QByteArray("1/5 x\r\n"));
    f->reject();
}

void TestDropPreviewJourney::undoAndUndoTheUndo()
{
    Session s;
    const auto before = s.snapshot();
    s.doubleWithIncludes();
    Session::click(s.find<QPushButton>("Button10"));
    Session::click(s.preview(s.form.get())->findChild<QPushButton *>("PreviewWrite"));
    // Waits until the write reaches disk before snapshotting the written state.
    QTRY_COMPARE(s.file("鹿.txt"), kDeerAfter);
    const auto after = s.snapshot();
    // Boss.txt is edited after the run, so the undo must leave it alone.
    s.tree.writeFile(kMon + "Boss.txt", gbk("1/1 手改\r\n"));  // edited since: stays

    Session::click(s.find<QPushButton>("ButtonUndoRun"));
    DropUndoDialog *u = nullptr;
    QTRY_VERIFY((u = s.form->findChild<DropUndoDialog *>()) && u->isVisible());
    auto *runs = u->findChild<QTableWidget *>("UndoRuns");
    QCOMPARE(runs->rowCount(), 1);
    QCOMPARE(runs->item(0, 1)->text(), QStringLiteral("调整全部"));
    s.messages.shown.clear();
    // Answers the confirmation box that the undo raises before restoring.
    s.messages.setNextAnswer(Messages::Ok);
    Session::click(u->findChild<QPushButton *>("UndoSelected"));
    // The confirmation names 2 files to restore and mentions Boss.txt, the one it skips.
    QVERIFY2(s.messages.shown.value(0).text.contains("将把 2 个文件恢复") &&
                 s.messages.shown.value(0).text.contains("Boss.txt"),
             qPrintable(s.messages.shown.value(0).text));
    QVERIFY(s.messages.texts().last().startsWith("撤销完成！已恢复 2 个文件"));
    auto expected = before;
    expected.insert("Boss.txt", gbk("1/1 手改\r\n"));
    // 鹿 and common are back to their original bytes; Boss keeps the hand edit.
    QCOMPARE(s.snapshot(), expected);
    // The undo's list of restored files is opened as a report.
    QCOMPARE(s.shell.calls.last().path, ServerPaths::reportFolder() + "爆率撤销清单.txt");

    // The undo is listed on top and is undone the same way.
    QCOMPARE(runs->rowCount(), 2);
    QCOMPARE(runs->item(0, 1)->text(), QStringLiteral("撤销"));
    // The undo entry is row 0, so it is the one undone next.
    runs->selectRow(0);
    s.messages.setNextAnswer(Messages::Ok);
    Session::click(u->findChild<QPushButton *>("UndoSelected"));
    // Undoing the undo restores the written state, with Boss still holding the hand edit.
    expected = after;
    expected.insert("Boss.txt", gbk("1/1 手改\r\n"));
    QCOMPARE(s.snapshot(), expected);
    Session::click(u->findChild<QPushButton *>("UndoClose"));
}

void TestDropPreviewJourney::damagedArchiveIsRefusedInTheWindow()
{
    Session s;
    s.doubleWithIncludes();
    Session::click(s.find<QPushButton>("Button10"));
    Session::click(s.preview(s.form.get())->findChild<QPushButton *>("PreviewWrite"));
    QTRY_COMPARE(s.file("鹿.txt"), kDeerAfter);
    const auto after = s.snapshot();
    const KeptRun run = ListKeptRuns(ServerPaths::reportFolder(), s.tree.root()).first();
    QFile archive(run.archives.first());
    // Truncating the run's first archive to a third of its size damages it.
    QVERIFY(archive.resize(archive.size() / 3));

    Session::click(s.find<QPushButton>("ButtonUndoRun"));
    DropUndoDialog *u = nullptr;
    QTRY_VERIFY((u = s.form->findChild<DropUndoDialog *>()) && u->isVisible());
    s.messages.shown.clear();
    Session::click(u->findChild<QPushButton *>("UndoSelected"));
    // Exactly one box, the refusal: no confirmation is raised, so no answer is set.
    QCOMPARE(s.messages.shown.size(), 1);
    QVERIFY2(s.messages.shown.first().text.startsWith("无法撤销：归档已损坏"),
             qPrintable(s.messages.shown.first().text));
    QCOMPARE(s.snapshot(), after);
    // The refused run stays listed, and no undo entry is added.
    QCOMPARE(u->findChild<QTableWidget *>("UndoRuns")->rowCount(), 1);
}

void TestDropPreviewJourney::thePreviewChoiceIsRemembered()
{
    {
        Session s;
        auto *choice = s.find<QCheckBox>("CheckBoxPreview");
        // The preview choice is on by default, read with true as the fallback.
        QVERIFY(choice->isChecked());  // offered unless turned off
        Session::click(choice);
        // Unchecking it stores false under "DropPreview" at once.
        QCOMPARE(SettingsStore::RegReadBool(SettingsStore::keyPath(), "DropPreview", true), false);
        // The batch add's box follows, and the run goes without a preview.
        QVERIFY(!s.tab->batchAddDialog()->findChild<QCheckBox *>("CheckBoxPreview")->isChecked());
        s.doubleWithIncludes();
        s.messages.setNextAnswer(Messages::Ok);
        Session::click(s.find<QPushButton>("Button10"));
        // With the preview off, the plain confirmation is asked instead and the run writes
        // straight away.
        QCOMPARE(s.messages.shown.value(0).text, QStringLiteral("是否开始调整全部怪物的爆率？"));
        QCOMPARE(s.file("鹿.txt"), kDeerAfter);
        QVERIFY(!s.form->findChild<DropPreviewDialog *>());
        // A tab made anew with the same settings starts with the choice made.
        DropRateTab again(s.dm.get());
        // A new tab reads the stored choice and starts unchecked.
        QVERIFY(!again.findChild<QCheckBox *>("CheckBoxPreview")->isChecked());
    }
}

void TestDropPreviewJourney::aLongPreviewCanBeCancelled()
{
    Session s;
    // A preview that goes on until it is told to stop, as one over a whole
    // server takes a while: meanwhile the window turns its events (this
    // test's waits are those turns) and the progress window offers to cancel.
    std::atomic<bool> started {false};
    // Set only if the finish callback runs; a cancelled preview must never reach it.
    bool done = false;
    PreviewRunner::start(
        s.form.get(), QStringLiteral("正在生成预览…"),
        [&](const PreviewProgress &progress, const std::atomic<bool> *cancel) {
            // Atomic because the work runs on another thread while the test reads it.
            started = true;
            for (int i = 0; !cancel->load(); ++i) {
                // Reports steady progress, wrapping every 100 steps, until the cancel flag is set.
                progress(i % 100, 100);
                QThread::msleep(5);
            }
            RunPreview p;
            p.cancelled = true;
            return p;
        },
        [&](RunPreview &&) { done = true; });
    QProgressDialog *progress = nullptr;
    QTRY_VERIFY((progress = s.form->findChild<QProgressDialog *>("PreviewProgress")) &&
                progress->isVisible());
    QVERIFY(started);
    // The label gains the progress text after the given prefix and its space.
    QTRY_VERIFY(progress->labelText().startsWith("正在生成预览… "));
    QPushButton *cancel = progress->findChild<QPushButton *>();
    QVERIFY(cancel);
    Session::click(cancel);
    // After cancelling, the runner is gone from the window.
    QTRY_VERIFY(!s.form->findChild<PreviewRunner *>());
    QVERIFY(!done);
    // No preview dialog is opened for a cancelled preview.
    QVERIFY(!s.form->findChild<DropPreviewDialog *>());
}

QTEST_MAIN(TestDropPreviewJourney)
#include "test_droppreviewjourney.moc"
