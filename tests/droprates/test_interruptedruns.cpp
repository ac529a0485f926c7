// The drop-rate tab and a bulk run that was killed half-way: entering the tab
// says what was written and what remains, and finishes the run on Yes.
#include "droprate_session.h"
#include "runjournal.h"
#include "unwritable.h"

#include <QProcess>

using namespace DropRateTest;

namespace {

const QStringList kAllMonsters = {"鹿", "骷髅\\王", "Boss", "NoFile", "MainDoor"};

// The helper runs "调整全部" with "乘" 2 and "包含Call" (or the batch add) and
// kills its own process when the run reaches step for the n-th time.
void killRun(const Session &s, const QString &kind, const QString &step, int n,
             const QStringList &names)
{
    QProcess p;
    p.start(
        QStringLiteral(KILLRUN_PATH),
        QStringList {kind, s.tree.root(), ServerPaths::reportFolder(), step, QString::number(n)} +
            names);
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::CrashExit || p.exitCode() == 137,
             p.readAllStandardError().constData());
}

QString journal(const Session &s, JournalKind kind)
{
    return RunJournal::pathFor(ServerPaths::reportFolder(), kind, s.tree.root());
}

}  // namespace

class TestInterruptedRuns : public QObject {
    Q_OBJECT
private slots:
    void interruptedAdjustmentIsOffered_data();
    void interruptedAdjustmentIsOffered();
    void interruptedBatchAddIsFinished();
    void failedWriteIsOfferedAndDoneAgain();
    void finishKilledTwiceCountsNoFailure();
    void staleTemporariesGoWhenTheTabOpensOrARunStarts();
    void unusableJournalIsSetAside();
};

void TestInterruptedRuns::interruptedAdjustmentIsOffered_data()
{
    QTest::addColumn<bool>("finish");
    QTest::newRow("Yes: the rest is adjusted") << true;
    QTest::newRow("No: the journal goes, files stay") << false;
}

void TestInterruptedRuns::interruptedAdjustmentIsOffered()
{
    QFETCH(bool, finish);
    Session s;
    s.click("鹿");
    const QByteArray skeleton = s.file("骷髅-王.txt"), boss = s.file("Boss.txt");
    // Killed after 鹿.txt and the write of the file it includes twice.
    killRun(s, "adjust", "ended", 2, kAllMonsters);
    QVERIFY(QFile::exists(journal(s, JournalKind::Adjust)));
    const QByteArray deer = s.file("鹿.txt"), common = s.file("common.txt");
    QCOMPARE(common, gbk("1/400\t金条\r\n"));

    s.messages.setNextAnswer(finish ? Messages::Yes : Messages::No);
    s.tab->tabEntered();
    QVERIFY(s.messages.shown.size() >= 2);
    const auto &question = s.messages.shown.at(0);
    QCOMPARE(question.kind, QStringLiteral("question"));
    QCOMPARE(question.title, QStringLiteral("爆率调整提示"));
    QVERIFY2(question.text.contains("“调整全部”（乘 2.00，包含Call）没有完成就中断了"),
             qPrintable(question.text));
    QVERIFY(question.text.contains("已写入 2 个文件：common.txt、鹿.txt"));
    QVERIFY(
        question.text.contains("未调整 4 个文件：骷髅-王.txt、Boss.txt、NoFile.txt、MainDoor.txt"));
    QFile list(ServerPaths::reportFolder() + "爆率调整中断清单.txt");
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(TextFile::decodeCodePage(list.readAll()).contains("  Boss.txt\r\n"));

    // Nothing done before is done again.
    QCOMPARE(s.file("鹿.txt"), deer);
    QCOMPARE(s.file("common.txt"), common);
    if (finish) {
        QCOMPARE(s.messages.shown.at(1).text, QStringLiteral("调整爆率完成!"));
        QCOMPARE(s.file("骷髅-王.txt"), utf8Bom("1/40\t祝福油\r\n"));
        QCOMPARE(s.file("Boss.txt"), utf16Bom("1/60\t屠龙\r\n"));
        // The editor shows the file as it is now.
        QCOMPARE(s.memo()->toPlainText(), TextFile::decodeCodePage(deer).replace("\r\n", "\n"));
    } else {
        QVERIFY(s.messages.shown.at(1).text.contains("已写入的 2 个文件保持现状"));
        QCOMPARE(s.file("骷髅-王.txt"), skeleton);
        QCOMPARE(s.file("Boss.txt"), boss);
    }
    QVERIFY(!QFile::exists(journal(s, JournalKind::Adjust)));
    // Asked once: entering again says nothing.
    const auto shown = s.messages.shown.size();
    s.tab->tabEntered();
    QCOMPARE(s.messages.shown.size(), shown);
}

void TestInterruptedRuns::interruptedBatchAddIsFinished()
{
    Session s;
    const QStringList names = {"Boss", "新怪", "鹿"};
    killRun(s, "batchadd", "ended", 2, names);
    const QByteArray bossAfter = s.file("Boss.txt");
    s.messages.setNextAnswer(Messages::Yes);
    s.tab->tabEntered();
    QCOMPARE(s.messages.shown.at(0).title, QStringLiteral("提示"));
    QVERIFY2(s.messages.shown.at(0).text.contains("“爆率添加”（追加）"),
             qPrintable(s.messages.shown.at(0).text));
    QVERIFY(s.messages.shown.at(0).text.contains("未处理 1 个怪物名字：鹿"));
    QCOMPARE(s.messages.shown.at(1).text,
             QStringLiteral("完成！修改总数:3 修改成功数:3 失败数：0"));
    // The block once in every file.
    QCOMPARE(s.file("Boss.txt"), bossAfter);
    QCOMPARE(s.file("新怪.txt"), gbk("1/5 金币\r\n1/9 屠龙\r\n"));
    QCOMPARE(s.file("鹿.txt"), gbk(kDeer + "1/5 金币\r\n1/9 屠龙\r\n"));
    QVERIFY(!QFile::exists(journal(s, JournalKind::BatchAdd)));
}

void TestInterruptedRuns::failedWriteIsOfferedAndDoneAgain()
{
    Session s;
    {
        // 骷髅-王.txt refuses writes (a full disk would too); the run is killed
        // after the next file, Boss.txt, is written.
        Unwritable lock(s.tree.monItems() + "/骷髅-王.txt", Unwritable::Kind::File);
        if (!lock.ok())
            QSKIP("cannot make a file refuse writes here");
        killRun(s, "adjust", "ended", 3, kAllMonsters);
    }
    s.messages.setNextAnswer(Messages::Yes);
    s.tab->tabEntered();
    const QString question = s.messages.shown.at(0).text;
    QVERIFY2(question.contains("已写入 3 个文件：common.txt、鹿.txt、Boss.txt"),
             qPrintable(question));
    QVERIFY(question.contains("写入失败 1 个文件（将重试）：骷髅-王.txt"));
    QVERIFY(question.contains("未调整 2 个文件：NoFile.txt、MainDoor.txt"));
    QVERIFY(question.contains("是否对未调整和写入失败的文件执行同一调整？"));
    QFile list(ServerPaths::reportFolder() + "爆率调整中断清单.txt");
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(TextFile::decodeCodePage(list.readAll())
                .contains("写入失败的文件（1个，将重试）：\r\n  骷髅-王.txt\r\n"));
    // Every file once.
    QCOMPARE(s.messages.shown.at(1).text, QStringLiteral("调整爆率完成!"));
    QCOMPARE(s.file("骷髅-王.txt"), utf8Bom("1/40\t祝福油\r\n"));
    QCOMPARE(s.file("Boss.txt"), utf16Bom("1/60\t屠龙\r\n"));
    QCOMPARE(s.file("common.txt"), gbk("1/400\t金条\r\n"));
    QVERIFY2(!ErrorHook::last().contains("无法读取或写入"), qPrintable(ErrorHook::last()));
}

void TestInterruptedRuns::finishKilledTwiceCountsNoFailure()
{
    Session s;
    // Killed before the first write, then the finish killed before its first.
    killRun(s, "adjust", "began", 1, kAllMonsters);
    killRun(s, "finish-adjust", "began", 1, {});
    s.messages.setNextAnswer(Messages::Yes);
    s.tab->tabEntered();
    QCOMPARE(s.messages.shown.at(1).text, QStringLiteral("调整爆率完成!"));
    QCOMPARE(s.file("鹿.txt"), gbk(QString(kDeer).replace("1/10 金币", "1/20\t金币")));
    QCOMPARE(s.file("common.txt"), gbk("1/400\t金条\r\n"));
    QCOMPARE(s.file("Boss.txt"), utf16Bom("1/60\t屠龙\r\n"));
    // No file failed: the status line says nothing of one, and no report opens.
    QVERIFY2(!ErrorHook::last().contains("无法读取或写入"), qPrintable(ErrorHook::last()));
    QVERIFY(s.shell.calls.isEmpty());
}

void TestInterruptedRuns::staleTemporariesGoWhenTheTabOpensOrARunStarts()
{
    Session s;
    // What kills during writes left (a save's temporary file beside its
    // target), and one being written by another window right now.
    auto temporary = [&](const QString &name, int ageSeconds) {
        s.tree.writeFile(kMon + name, "1/10 half");
        QFile f(s.tree.monItems() + u'/' + name);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                              QFileDevice::FileModificationTime));
    };
    temporary("鹿.txt.AbCdEf", 3600);
    temporary("common.txt.qWeRty", 600);
    temporary("Boss.txt.XyZabc", 0);
    s.tree.writeFile(kMon + "鹿.txt.backup", "the operator's copy");
    const auto before = s.snapshot();
    s.tab->tabEntered();
    QVERIFY2(ErrorHook::last().contains("已删除爆率目录中 2 个中断的写入留下的临时文件"),
             qPrintable(ErrorHook::last()));
    QVERIFY(!s.exists("鹿.txt.AbCdEf"));
    QVERIFY(!s.exists("common.txt.qWeRty"));
    QVERIFY(s.exists("Boss.txt.XyZabc"));
    QCOMPARE(s.file("鹿.txt.backup"), QByteArray("the operator's copy"));
    QCOMPARE(s.file("鹿.txt"), before.value("鹿.txt"));

    // Left over long enough, it goes when a run starts (even one then cancelled).
    temporary("Boss.txt.XyZabc", 3600);
    ErrorHook::clearLast();
    s.setAdjustment(2, 2);
    s.messages.setNextAnswer(Messages::Cancel);
    QTest::mouseClick(s.find<QPushButton>("Button10"), Qt::LeftButton);
    QVERIFY(!s.exists("Boss.txt.XyZabc"));
    QVERIFY2(ErrorHook::last().contains("已删除爆率目录中 1 个"), qPrintable(ErrorHook::last()));
    QCOMPARE(s.file("Boss.txt"), before.value("Boss.txt"));
}

void TestInterruptedRuns::unusableJournalIsSetAside()
{
    Session s;
    const QString path = journal(s, JournalKind::Adjust);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("KORVEL-DROPRATE-JOURNAL\t1\nkind\tadjust\nroot\t" + s.tree.root().toUtf8() +
                "\nscope\tall\nrule\t2\t2\t2\t2\t0\t0\nfile\t..%2Fx.txt\nrun\n");
    }
    const auto before = s.snapshot();
    // Found by the pane as well, before a run starts; the run then goes on.
    s.setAdjustment(1, 0);
    s.check("Boss");
    s.messages.setNextAnswer(Messages::Ok);  // the box about the journal
    s.messages.setNextAnswer(Messages::Ok);  // "是否开始调整当前选择的怪物爆率？"
    QTest::mouseClick(s.find<QPushButton>("Button5"), Qt::LeftButton);
    QVERIFY2(s.messages.shown.at(0).text.contains("无法使用的中断记录"),
             qPrintable(s.messages.shown.at(0).text));
    QVERIFY(s.messages.shown.at(0).text.contains("不在爆率目录内"));
    QCOMPARE(s.messages.shown.last().text, QStringLiteral("调整爆率完成!"));
    QVERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(path + ".ignored"));
    QFile::remove(path + ".ignored");
    QCOMPARE(s.file("Boss.txt"), utf16Bom("1/31\t屠龙\r\n"));
    QCOMPARE(s.file("鹿.txt"), before.value("鹿.txt"));
}

QTEST_MAIN(TestInterruptedRuns)
#include "test_interruptedruns.moc"
