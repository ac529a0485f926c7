// droprates_killrun: runs a journaled bulk run over a server tree and kills
// its own process (SIGKILL: no clean-up, no destructors) at the n-th time the
// run reaches a step, the way an operator's kill or a crash would end it.
//   droprates_killrun adjust|batchadd|finish-adjust|finish-batchadd <root> <journal folder>
//                     began|written|ended|unit|staged <n> [names...]
// The adjustment is "乘" 2 with "包含Call"; the batch add appends kBatchLines.
// Exit 3 when the run ended before the step came round. KILLRUN_THREADS, when
// set, is the number of threads the run converts files on.
#include "errors.h"
#include "runahead.h"
#include "runjournal.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    const QString kind = args[1], root = args[2], folder = args[3], stepName = args[4];
    const int killAt = args[5].toInt();
    const QStringList names = args.mid(6);
    const JournalStep step = stepName == u"began"     ? JournalStep::Began
                             : stepName == u"written" ? JournalStep::Written
                             : stepName == u"ended"   ? JournalStep::Ended
                             : stepName == u"staged"  ? JournalStep::Staged
                                                      : JournalStep::UnitEnded;
    if (qEnvironmentVariableIsSet("KILLRUN_THREADS"))
        SetDropRunThreads(qEnvironmentVariableIntValue("KILLRUN_THREADS"));
    int seen = 0;
    RunJournal::setStepHook([&](JournalStep s) {
        if (s == step && ++seen == killAt) {
#ifdef SIGKILL
            std::raise(SIGKILL);
#endif
            std::_Exit(137);
        }
    });
    try {
        if (kind == u"adjust") {
            RateAdjustment adj;
            adj.op = RateOp::Multiply;
            adj.operand = 2;
            adj.includeCalls = true;
            AdjustDropFilesJournaled(root, names, adj, true, folder);
        } else if (kind == u"batchadd") {
            BatchAddJournaled(root, {QStringLiteral("1/5 金币"), QStringLiteral("1/9 屠龙")}, names,
                              BatchAddMode::Append, folder);
        } else if (kind == u"finish-adjust") {
            FinishAdjustment(FindUnfinishedRun(folder, JournalKind::Adjust, root));
        } else if (kind == u"finish-batchadd") {
            FinishBatchAdd(FindUnfinishedRun(folder, JournalKind::BatchAdd, root));
        } else {
            return 2;
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        return 1;
    }
    return 3;
}
