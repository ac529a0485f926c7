#pragma once
// Telling the operator about a bulk run over drop-rate files that did not
// finish (the process was killed or crashed half-way), and asking whether to
// finish it.
#include "runjournal.h"

namespace ResumeOffer {

// Says which files the run wrote and which remain (the full lists go into a
// report beside the others) and asks whether to do the rest with the same
// rule. True on Yes: the caller then finishes the run. On No the journal is
// removed: the written files stay as they are and are not adjusted again. A
// journal that cannot be used is said so and set aside. Nothing is shown when
// there is no journal.
bool ask(const UnfinishedRun &found);

// The end of a batch add, finished or whole: the report file and the counts.
void showBatchAddResult(const BatchAddResult &result);

// Looks for an unfinished batch add of root and offers to finish it. True when
// files were rewritten.
bool offerBatchAdd(const QString &root);

// Removes the temporary files that writes killed half-way left in root's
// drop-rate folder, and says how many in the status line (nothing when none).
// Only files older than the run by kTemporaryGraceSeconds are taken: a
// temporary file lives for the moment of one write.
void removeStaleTemporaries(const QString &root);
inline constexpr int kTemporaryGraceSeconds = 60;

}  // namespace ResumeOffer

// The lists of an interrupted run, beside the other reports.
inline constexpr char16_t kAdjustInterruptedReport[] = u"爆率调整中断清单.txt";
inline constexpr char16_t kBatchAddInterruptedReport[] = u"爆率添加中断清单.txt";
