// The drop-rate tab and a bulk run that was killed half-way: entering the tab
// says what was written and what remains, and finishes the run on Yes.
#include "droprate_session.h"
#include "runjournal.h"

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
    // Killed after 鹿.txt and the two writes of the file it includes twice.
    killRun(s, "adjust", "ended", 3, kAllMonsters);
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
