// The bulk runs over drop-rate files with their journal: a fresh run, and the
// rest of a run that was interrupted.
#include "runjournal.h"

#include "dropfile.h"
#include "helpers.h"
#include "serverpaths.h"
#include "treeguard.h"

namespace {

// The entries units of the run's list, in order; doneIncludes are the included
// files an interrupted run already wrote for an entry.
void adjustEntries(const JournalRun &run, const QList<int> &units,
                   const QHash<int, QStringList> &doneIncludes, RunJournal &journal,
                   AdjustResult &result, const AdjustProgress &progress)
{
    const QString folder = ServerPaths::monItemsFolder(run.root);
    TreeGuard guard(run.root);
    const int total = int(units.size());
    for (int k = 0; k < total; ++k) {
        const int unit = units.at(k);
        const QString &file = run.files.at(unit);
        if (DropFile::hasControlCharacter(file)) {
            // The system would open a file under part of the name.
            const QString line =
                DropFile::visibleName(file) + QStringLiteral(": 怪物名字含有控制字符，未调整");
            result.errors.append(line);
            journal.endUnit(unit, {line});
        } else {
            // The entry ends in the journal with its main file's write, or
            // without one when there is nothing to write.
            JournalSlot slot;
            slot.journal = &journal;
            slot.unit = unit;
            slot.doneIncludes = doneIncludes.value(unit);
            slot.folder = folder;
            ChangeRate(run.root, file, folder + file, run.adjustment, result, &slot, &guard);
        }
        if (progress)
            progress(k + 1, total);
    }
}

void addEntries(const JournalRun &run, const QList<int> &units, RunJournal &journal,
                BatchAddResult &result)
{
    TreeGuard guard(run.root);
    for (int unit : units) {
        const qsizetype from = result.report.size();
        if (!BatchAddDropLine(run.root, run.content, run.files.at(unit), run.mode, result, &journal,
                              unit, &guard))
            journal.endUnit(unit, result.report.mid(from));
    }
    result.failures = ClampInt(result.total - result.successes, 0, 999999999);
}

QList<int> everyEntry(const QStringList &files)
{
    QList<int> all;
    all.reserve(files.size());
    for (int i = 0; i < files.size(); ++i)
        all.append(i);
    return all;
}

}  // namespace

AdjustResult AdjustDropFilesJournaled(const QString &root, const QStringList &monsterNames,
                                      const RateAdjustment &adj, bool all,
                                      const QString &journalFolder, const AdjustProgress &progress)
{
    CheckAdjustmentRun(root, adj);
    JournalRun run;
    run.kind = JournalKind::Adjust;
    run.root = root;
    run.adjustment = adj;
    run.all = all;
    run.files.reserve(monsterNames.size());
    for (const QString &name : monsterNames)
        run.files.append(DropFile::mainFileName(name));
    const auto journal = RunJournal::start(journalFolder, run);
    AdjustResult result;
    adjustEntries(run, everyEntry(run.files), {}, *journal, result, progress);
    journal->finish();
    return result;
}

AdjustResult FinishAdjustment(const UnfinishedRun &found, const AdjustProgress &progress)
{
    CheckAdjustmentRun(found.run.root, found.run.adjustment);
    const auto journal = RunJournal::resume(found);
    AdjustResult result;
    result.errors = found.errors;
    result.filesWritten = found.writes;
    result.filesFailed = found.failedWrites;
    result.filesHeldBack = found.heldBack;
    adjustEntries(found.run, found.remaining, found.doneIncludes, *journal, result, progress);
    journal->finish();
    return result;
}

BatchAddResult BatchAddJournaled(const QString &root, const QStringList &content,
                                 const QStringList &nameLines, BatchAddMode mode,
                                 const QString &journalFolder)
{
    JournalRun run;
    run.kind = JournalKind::BatchAdd;
    run.root = root;
    run.mode = mode;
    run.content = content;
    run.files = nameLines;
    const auto journal = RunJournal::start(journalFolder, run);
    BatchAddResult result;
    result.total = int(nameLines.size());
    addEntries(run, everyEntry(run.files), *journal, result);
    journal->finish();
    return result;
}

BatchAddResult FinishBatchAdd(const UnfinishedRun &found)
{
    const auto journal = RunJournal::resume(found);
    BatchAddResult result;
    result.total = int(found.run.files.size());
    result.successes = found.writes;
    result.report = found.errors;
    addEntries(found.run, found.remaining, *journal, result);
    journal->finish();
    return result;
}
