#pragma once
// Rescaling the rates of drop-rate files.
//
// A rate line reads "<numerator>/<denominator> <item part>": the first two
// tokens are split off at "/", blank or TAB (SplitFirst rules), the rest is the
// item part. Adjusting rewrites the line as "1/" + D' + TAB + item part, where
// D' comes from the denominator by the chosen operation, rounded half to even
// and kept within 1..1000000. Denominators 99999998 and 99999999 mark lines
// the server treats specially; they are never touched. A line that cannot be
// interpreted stays exactly as it was and is reported, and so does a line that
// would lose text: no item part, or a first or second token that is not a number
// (also when the rate is set outright), and one whose numerator or denominator
// is 0 or below (a drop switched off, or no rate at all).
//
// A main file and the files it includes change together: all of them are
// read, adjusted and written beside their targets before any is replaced, so
// a file of the group that cannot be read or written leaves the whole group as
// it was (and the report says so); a rerun of that monster then adjusts each
// file once.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

enum class RateOp { Add = 0, Subtract = 1, Multiply = 2, Divide = 3, Set = 4 };

struct RateAdjustment {
    RateOp op = RateOp::Add;
    double operand = 0;  // v; must be above 0 for a run
    int lower = 2;  // range bounds, inclusive
    int upper = 2;
    bool rangeOnly = false;  // only denominators within lower..upper change
    bool includeCalls = false;  // also adjust the files that "#CALL" lines include
};

enum class RateLineOutcome { Rewritten, Kept, Error };

// Adjusts one rate line (neither ignorable nor an include line). On Rewritten,
// out holds the new line; on Kept (a marker) and Error the line stays as it is.
RateLineOutcome AdjustRateLine(QStringView line, const RateAdjustment &adj, QString &out);

// The outcome of a run over many files.
struct AdjustResult {
    QStringList errors;  // the lines of the report "爆率错误.txt"
    int filesWritten = 0;  // main and included files rewritten (an include counts per line)
    int filesFailed = 0;  // files that could not be read, decoded or written (a report line each)
    // Main files left as they were because a file they include failed (a report line each).
    int filesHeldBack = 0;
};

class RunJournal;
class TreeGuard;
struct RunContext;

// A main file's place in a journaled run: the journal that records each write
// and the end of the entry, the file's index in the run's list, and the
// included files (relative to the drop-rate folder) an interrupted run already
// wrote for it, a name once per include line whose adjustment the file holds:
// those include lines are not followed again. The context, when set, is the
// preview the run makes or must match (runpreview.h); with a journal, what
// each file held is kept before it is first replaced.
struct JournalSlot {
    RunJournal *journal = nullptr;
    int unit = -1;
    QStringList doneIncludes;
    QString folder;  // the drop-rate folder of the run (filled in when empty)
    RunContext *context = nullptr;
};

// Adjusts one main drop file: label names it in error lines, path is its full
// path. Include lines are followed when adj.includeCalls is set, each adjusting
// the included file once more. A missing file is skipped silently; a file that
// cannot be read or written, and one that leads out of the server tree (a
// link, or a folder on its way that is one), is reported in result.errors, and
// it and the rest of its group are left as they were. A run hands every file
// the same guard (made for root), so the folders are looked at once.
void ChangeRate(const QString &root, const QString &label, const QString &path,
                const RateAdjustment &adj, AdjustResult &result, JournalSlot *slot = nullptr,
                TreeGuard *guard = nullptr);
// The same for an included file: include lines in it are never followed.
void ChangeCallRate(const QString &root, const QString &label, const QString &path,
                    const RateAdjustment &adj, AdjustResult &result);

// Called after every main file: (files done, files in the run).
using AdjustProgress = std::function<void(int done, int total)>;

// Throws AppError when a run cannot start: the operand is not above 0, or the
// drop-rate folder does not exist.
void CheckAdjustmentRun(const QString &root, const RateAdjustment &adj);

// "调整当前"/"调整全部" without the window: adjusts the main drop file of every
// monster named. Throws AppError when the operand is not above 0 or the
// drop-rate folder does not exist.
AdjustResult AdjustDropFiles(const QString &root, const QStringList &monsterNames,
                             const RateAdjustment &adj, const AdjustProgress &progress = {});
// Every "*.txt" directly in the drop-rate folder as a main file (the label is
// the file name). Same refusals as AdjustDropFiles.
AdjustResult AdjustAllFiles(const QString &root, const RateAdjustment &adj,
                            const AdjustProgress &progress = {});

// Why a file was left as it was when another program changed it during a run.
inline constexpr char16_t kChangedDuringRun[] = u"文件在调整期间被其他程序修改，未写入";

// Lines longer than this are quoted in the error report cut, ending in "…".
inline constexpr qsizetype kReportedLineLimit = 500;

// The error report's file name.
inline constexpr char16_t kRateErrorReport[] = u"爆率错误.txt";
