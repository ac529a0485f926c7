/*
 * Tells the operator about an interrupted drop-rate adjustment or batch add, described by an
 * UnfinishedRun, and asks whether to finish it. leftoversOf sorts the run's entries into done,
 * failed and remaining. reportLines writes the full lists to a report file, while questionText
 * shows at most kNamesShown names of each kind and points to that report. ask is silent when there
 * is no journal, sets an unusable journal aside, and otherwise returns true on Yes or discards the
 * journal on No. Callers run removeStaleTemporaries, then FindUnfinishedRun, then ask, and finish
 * the run only when ask returns true.
 */
#include "resumeoffer.h"

#include "dropfile.h"
#include "guard.h"
#include "messages.h"
#include "serverpaths.h"
#include "shell.h"

#include <QDir>

namespace {

// How many names a box lists before "…" (the report has them all).
constexpr int kNamesShown = 8;

// With 10 names, the first 8 are joined with 、 and followed by …; with none, the text is （无）.
QString someNames(const QStringList &names)
{
    if (names.isEmpty())
        return QStringLiteral("（无）");
    QStringList shown = names.mid(0, kNamesShown);
    QString text = shown.join(QStringLiteral("、"));
    if (names.size() > kNamesShown)
        text += QStringLiteral("…");
    return text;
}

QString ruleText(const JournalRun &run)
{
    // A batch add is described by its mode alone; any mode other than Overwrite or CreateOnly
    // reads 追加.
    if (run.kind == JournalKind::BatchAdd) {
        return run.mode == BatchAddMode::Overwrite    ? QStringLiteral("覆盖")
               : run.mode == BatchAddMode::CreateOnly ? QStringLiteral("新增")
                                                      : QStringLiteral("追加");
    }
    // Indexed directly by RateOp, in the same order as the operation combo box. For example, 乘
    // with operand 1.5 and range 2 to 5 reads "乘 1.50，仅区间 2-5".
    static const char16_t *const ops[] = {u"加", u"减", u"乘", u"除", u"等于"};
    const RateAdjustment &a = run.adjustment;
    QString text = QString::fromUtf16(ops[int(a.op)]) + u' ' + QString::number(a.operand, 'f', 2);
    if (a.rangeOnly)
        text += QStringLiteral("，仅区间 %1-%2").arg(a.lower).arg(a.upper);
    if (a.includeCalls)
        text += QStringLiteral("，包含Call");
    return text;
}

QString runName(const JournalRun &run)
{
    if (run.kind == JournalKind::BatchAdd)
        return QStringLiteral("爆率添加");
    return run.all ? QStringLiteral("调整全部") : QStringLiteral("调整当前");
}

QString visible(const QString &path)
{
    return DropFile::visibleName(QDir::toNativeSeparators(path));
}

// The entries of an interrupted run by what became of them, as shown.
struct Leftovers {
    QStringList done, failed, remaining;
};

// Done entries come from doneFiles, while remaining units index into run.files; blank entries are
// skipped. A unit listed in failedUnits goes to failed instead of remaining. For a batch add, the
// entry goes to visibleName without separator conversion.
Leftovers leftoversOf(const UnfinishedRun &found, bool adjust)
{
    Leftovers left;
    for (const QString &f : found.doneFiles)
        left.done.append(visible(f));
    for (int unit : found.remaining) {
        const QString &f = found.run.files.at(unit);
        if (f.trimmed().isEmpty())
            continue;
        (found.failedUnits.contains(unit) ? left.failed : left.remaining)
            .append(adjust ? visible(f) : DropFile::visibleName(f));
    }
    return left;
}

// The whole list, for the report file.
QStringList reportLines(const UnfinishedRun &found, const Leftovers &left, bool adjust)
{
    // The %1 is left open here and filled with the failed count when the heading is added.
    const QString failedHead = adjust ? QStringLiteral("写入失败的文件（%1个，将重试）：")
                                      : QStringLiteral("写入失败的怪物名字（%1个，将重试）：");
    QStringList lines;
    lines << QStringLiteral("上次“%1”（%2）中断：").arg(runName(found.run), ruleText(found.run))
          << QStringLiteral("已写入的文件（%1个）：").arg(left.done.size());
    for (const QString &d : left.done)
        lines << QStringLiteral("  ") + d;
    // The failed section appears only when some entries failed; the done and remaining sections
    // always appear, even with a count of 0.
    if (!left.failed.isEmpty()) {
        lines << failedHead.arg(left.failed.size());
        for (const QString &f : left.failed)
            lines << QStringLiteral("  ") + f;
    }
    lines << (adjust ? QStringLiteral("未调整的文件（%1个）：").arg(left.remaining.size())
                     : QStringLiteral("未处理的怪物名字（%1个）：").arg(left.remaining.size()));
    for (const QString &r : left.remaining)
        lines << QStringLiteral("  ") + r;
    return lines;
}

// The question of the box: a few names of each kind, the report for the rest.
QString questionText(const UnfinishedRun &found, const Leftovers &left, const QString &list,
                     bool adjust)
{
    QString text = QStringLiteral("上次的“%1”（%2）没有完成就中断了。\n")
                       .arg(runName(found.run), ruleText(found.run));
    text +=
        QStringLiteral("已写入 %1 个文件：%2\n").arg(left.done.size()).arg(someNames(left.done));
    // Files a failed write left as they were are done again with the rest.
    if (!left.failed.isEmpty())
        text += (adjust ? QStringLiteral("写入失败 %1 个文件（将重试）：%2\n")
                        : QStringLiteral("写入失败 %1 个怪物名字（将重试）：%2\n"))
                    .arg(left.failed.size())
                    .arg(someNames(left.failed));
    text += adjust ? QStringLiteral("未调整 %1 个文件：%2\n")
                         .arg(left.remaining.size())
                         .arg(someNames(left.remaining))
                   : QStringLiteral("未处理 %1 个怪物名字：%2\n")
                         .arg(left.remaining.size())
                         .arg(someNames(left.remaining));
    // Notes from the run's finder are appended one per line, before the path of the full list.
    for (const QString &note : found.notes)
        text += note + u'\n';
    text += QStringLiteral("完整清单：%1\n\n").arg(QDir::toNativeSeparators(list));
    // The question names the failed entries only when there are some, because those are retried
    // together with the rest.
    if (adjust)
        text += left.failed.isEmpty()
                    ? QStringLiteral("是否对未调整的文件执行同一调整？\n")
                    : QStringLiteral("是否对未调整和写入失败的文件执行同一调整？\n");
    else
        text += left.failed.isEmpty()
                    ? QStringLiteral("是否对未处理的怪物名字执行同一添加？\n")
                    : QStringLiteral("是否对未处理和写入失败的怪物名字执行同一添加？\n");
    text += adjust ? QStringLiteral("选“否”：已调整的文件保持现状，不再调整，中断记录删除。")
                   : QStringLiteral("选“否”：已写入的文件保持现状，中断记录删除。");
    return text;
}

}  // namespace

namespace ResumeOffer {

bool ask(const UnfinishedRun &found)
{
    const bool adjust = found.run.kind == JournalKind::Adjust;
    const QString title = adjust ? QStringLiteral("爆率调整提示") : QStringLiteral("提示");
    // The title is chosen first, but None returns without showing anything, and without writing a
    // report or touching the journal.
    if (found.state == UnfinishedRun::State::None)
        return false;
    if (found.state == UnfinishedRun::State::Ignored) {
        // The box builds the new name itself as the journal path plus .ignored; SetJournalAside
        // returns nothing that is shown here.
        SetJournalAside(found.journalPath);
        Messages::instance().information(
            QStringLiteral("发现一份无法使用的中断记录，已忽略（%1）：\n%2\n该记录已改名为 %3")
                .arg(found.ignoredWhy, QDir::toNativeSeparators(found.journalPath),
                     QDir::toNativeSeparators(found.journalPath + QStringLiteral(".ignored"))));
        return false;
    }

    const Leftovers left = leftoversOf(found, adjust);
    // The report is written before the question, so its path can be named both in the question and
    // in the No message.
    const QString list = WriteDropReport(
        ServerPaths::reportFolder(),
        QString::fromUtf16(adjust ? kAdjustInterruptedReport : kBatchAddInterruptedReport),
        reportLines(found, left, adjust));
    if (Messages::instance().question(title, questionText(found, left, list, adjust),
                                      Messages::Yes | Messages::No) == Messages::Yes)
        return true;
    // On No only the journal goes; the files already written stay as they are.
    DiscardJournal(found.journalPath);
    Messages::instance().information(
        QStringLiteral("中断记录已删除。已写入的 %1 个文件保持现状，其余未改动（清单见 %2）")
            .arg(left.done.size())
            .arg(QDir::toNativeSeparators(list)));
    return false;
}

void showBatchAddResult(const BatchAddResult &r)
{
    // The report opens only when it has lines; the counts box is shown every time.
    if (!r.report.isEmpty())
        Shell::instance().openInEditor(WriteDropReport(
            ServerPaths::reportFolder(), QString::fromUtf16(kBatchAddErrorReport), r.report));
    Messages::instance().information(QStringLiteral("完成！修改总数:%1 修改成功数:%2 失败数：%3")
                                         .arg(r.total)
                                         .arg(r.successes)
                                         .arg(r.failures));
}

bool offerBatchAdd(const QString &root)
{
    // Same order as RateAdjustPane::offerToFinish: temporaries first, then the journal search,
    // then the question.
    removeStaleTemporaries(root);
    const UnfinishedRun found =
        FindUnfinishedRun(ServerPaths::reportFolder(), JournalKind::BatchAdd, root);
    if (!ask(found))
        return false;
    showBatchAddResult(FinishBatchAdd(found));
    return true;
}

void removeStaleTemporaries(const QString &root)
{
    const int removed = RemoveStaleTemporaries(
        root, QDateTime::currentDateTimeUtc().addSecs(-kTemporaryGraceSeconds));
    if (removed > 0)
        ErrorHook::report(
            QStringLiteral("已删除爆率目录中 %1 个中断的写入留下的临时文件（*.txt.XXXXXX）")
                .arg(removed));
}

}  // namespace ResumeOffer
