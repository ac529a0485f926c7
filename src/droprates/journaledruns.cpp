// The bulk runs over drop-rate files with their journal: a fresh run, and the
// rest of a run that was interrupted.
#include "runjournal.h"

#include "adjustgroup_p.h"
#include "dropfile.h"
#include "helpers.h"
#include "runpreview.h"
#include "serverpaths.h"
#include "treeguard.h"

namespace {

// Runs BatchAddDropLine over the given entry indexes, with one TreeGuard for the whole run. A line
// that returns false never began a write, so its unit is ended here with the report lines it added
// after the size noted before the call. A begun write ends its unit itself. A cancel returns
// between lines, before failures are counted.
void addEntries(const JournalRun &run, const QList<int> &units, RunJournal *journal,
                BatchAddResult &result, RunContext *context = nullptr,
                const PreviewProgress &progress = {}, const std::atomic<bool> *cancel = nullptr)
{
    TreeGuard guard(run.root);
    const int total = int(units.size());
    for (int k = 0; k < total; ++k) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        const int unit = units.at(k);
        const qsizetype from = result.report.size();
        if (!BatchAddDropLine(run.root, run.content, run.files.at(unit), run.mode, result, journal,
                              unit, &guard, context) &&
            journal)
            journal->endUnit(unit, result.report.mid(from));
        if (progress)
            progress(k + 1, total);
    }
    // Failures are whatever was not a success, clamped at 0, so a total of 10 with 7 successes
    // gives 3.
    result.failures = ClampInt(result.total - result.successes, 0, 999999999);
}

// One main drop-file name per monster, in the given order, so entry i is monster i.
JournalRun adjustRun(const QString &root, const QStringList &monsterNames,
                     const RateAdjustment &adj, bool all)
{
    JournalRun run;
    run.kind = JournalKind::Adjust;
    run.root = root;
    run.adjustment = adj;
    run.all = all;
    run.files.reserve(monsterNames.size());
    for (const QString &name : monsterNames)
        run.files.append(DropFile::mainFileName(name));
    return run;
}

// The name lines stay as they are, untrimmed, and line i is entry i.
JournalRun batchAddRun(const QString &root, const QStringList &content,
                       const QStringList &nameLines, BatchAddMode mode)
{
    JournalRun run;
    run.kind = JournalKind::BatchAdd;
    run.root = root;
    run.mode = mode;
    run.content = content;
    run.files = nameLines;
    return run;
}

// Gives indexes 0 to n-1, so three files give {0, 1, 2}. A fresh run and a preview cover every
// entry, while a resumed run passes only its remaining ones.
QList<int> everyEntry(const QStringList &files)
{
    QList<int> all;
    all.reserve(files.size());
    for (int i = 0; i < files.size(); ++i)
        all.append(i);
    return all;
}

}  // namespace

// The adjustment is checked before the journal starts. Every entry is then adjusted with the empty
// set as its done includes.
AdjustResult AdjustDropFilesJournaled(const QString &root, const QStringList &monsterNames,
                                      const RateAdjustment &adj, bool all,
                                      const QString &journalFolder, const AdjustProgress &progress)
{
    CheckAdjustmentRun(root, adj);
    const JournalRun run = adjustRun(root, monsterNames, adj, all);
    const auto journal = RunJournal::start(journalFolder, run);
    AdjustResult result;
    RateRun::AdjustEntries(run, everyEntry(run.files), {}, journal.get(), result, progress);
    journal->finish();
    return result;
}

// This is a dry run. The context's dry preview collects what each file would become, no journal is
// passed, and the result's errors become the preview's report. cancelled is read after the run, so
// a cancel during it is recorded.
RunPreview PreviewAdjustment(const QString &root, const QStringList &monsterNames,
                             const RateAdjustment &adj, bool all, const PreviewProgress &progress,
                             const std::atomic<bool> *cancel)
{
    CheckAdjustmentRun(root, adj);
    RunPreview preview;
    preview.run = adjustRun(root, monsterNames, adj, all);
    RunContext context;
    context.dry = &preview;
    AdjustResult result;
    RateRun::AdjustEntries(preview.run, everyEntry(preview.run.files), {}, nullptr, result,
                           progress, &context, cancel);
    preview.cancelled = cancel && cancel->load();
    preview.report = std::move(result.errors);
    preview.count();
    return preview;
}

// The context's shown preview lets each file be compared with what the preview saw, and the run is
// journaled like a fresh one.
AdjustResult WriteAdjustment(const RunPreview &preview, const QString &journalFolder,
                             const AdjustProgress &progress)
{
    const JournalRun &run = preview.run;
    CheckAdjustmentRun(run.root, run.adjustment);
    RunContext context;
    context.shown = &preview;
    const auto journal = RunJournal::start(journalFolder, run);
    AdjustResult result;
    RateRun::AdjustEntries(run, everyEntry(run.files), {}, journal.get(), result, progress,
                           &context);
    journal->finish();
    return result;
}

// The counts and errors from the journal seed the result so its totals cover the whole run. Only
// the remaining entries are done, with the includes already done passed on.
AdjustResult FinishAdjustment(const UnfinishedRun &found, const AdjustProgress &progress)
{
    CheckAdjustmentRun(found.run.root, found.run.adjustment);
    const auto journal = RunJournal::resume(found);
    AdjustResult result;
    result.errors = found.errors;
    result.filesWritten = found.writes;
    result.filesFailed = found.failedWrites;
    result.filesHeldBack = found.heldBack;
    RateRun::AdjustEntries(found.run, found.remaining, found.doneIncludes, journal.get(), result,
                           progress);
    journal->finish();
    return result;
}

// total counts every name line, blanks included, so a blank line ends up as a failure.
BatchAddResult BatchAddJournaled(const QString &root, const QStringList &content,
                                 const QStringList &nameLines, BatchAddMode mode,
                                 const QString &journalFolder)
{
    const JournalRun run = batchAddRun(root, content, nameLines, mode);
    const auto journal = RunJournal::start(journalFolder, run);
    BatchAddResult result;
    result.total = int(nameLines.size());
    addEntries(run, everyEntry(run.files), journal.get(), result);
    journal->finish();
    return result;
}

// result refers into preview.batchAdd so the preview keeps the counts, and the report is copied
// because batchAdd still holds it.
RunPreview PreviewBatchAdd(const QString &root, const QStringList &content,
                           const QStringList &nameLines, BatchAddMode mode,
                           const PreviewProgress &progress, const std::atomic<bool> *cancel)
{
    RunPreview preview;
    preview.run = batchAddRun(root, content, nameLines, mode);
    RunContext context;
    context.dry = &preview;
    BatchAddResult &result = preview.batchAdd;
    result.total = int(nameLines.size());
    addEntries(preview.run, everyEntry(preview.run.files), nullptr, result, &context, progress,
               cancel);
    preview.cancelled = cancel && cancel->load();
    preview.report = result.report;
    preview.count();
    return preview;
}

BatchAddResult WriteBatchAdd(const RunPreview &preview, const QString &journalFolder)
{
    const JournalRun &run = preview.run;
    RunContext context;
    context.shown = &preview;
    const auto journal = RunJournal::start(journalFolder, run);
    BatchAddResult result;
    result.total = int(run.files.size());
    addEntries(run, everyEntry(run.files), journal.get(), result, &context);
    journal->finish();
    return result;
}

// successes start at the journal's writes and the report at its errors, so failures are counted
// over all of the run's files.
BatchAddResult FinishBatchAdd(const UnfinishedRun &found)
{
    const auto journal = RunJournal::resume(found);
    BatchAddResult result;
    result.total = int(found.run.files.size());
    result.successes = found.writes;
    result.report = found.errors;
    addEntries(found.run, found.remaining, journal.get(), result);
    journal->finish();
    return result;
}
