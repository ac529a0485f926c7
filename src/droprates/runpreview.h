#pragma once
// Seeing a bulk run over drop-rate files before it writes: the run made
// without writing ("调整全部", "调整当前", "爆率添加"), what it would do to
// each file, and then that very run written.
//
// The preview is the run itself in a mode that writes nothing: every file is
// read, adjusted (or added to) and encoded as the run does it, and a file the
// run touches again (an include of several monsters) continues from what the
// run left in it so far. The write is the run again, with one more check: a
// file it has not written yet must still hold what the preview read, or it is
// left as it is and reported. Both go through the same code, so the preview
// and the run cannot disagree.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

#include "runjournal.h"
#include "textfile.h"

// One file a run reads.
struct PreviewFile {
    QString rel;  // relative to the drop-rate folder, as the journal names it
    QString path;
    QString label;  // as the report names it
    bool main = false;  // a monster's own file (else one that a file includes)
    bool existed = true;  // false: the run creates it (batch add)
    QByteArray oldBytes;  // as the run found it
    QByteArray newBytes;  // as the run leaves it (its last write)
    TextFile::Encoding encoding = TextFile::Encoding::CodePage;
    int writes = 0;  // how many times the run writes it
    int linesChanged = 0;  // over all its writes
    int linesRefused = 0;  // rate lines reported and left as they are
    QList<int> refusedLines;  // their line numbers (a file included twice: twice)
    bool refused = false;  // cannot be read, decoded or encoded: left as it is
    QString why;  // refused: the reason
    bool heldBack = false;  // a main file left as it is because a file it includes failed

    enum class Outcome { Changes, Unchanged, Refused };
    Outcome outcome() const;
};

struct RunPreview {
    JournalRun run;  // the run it shows, to be written exactly so
    QList<PreviewFile> files;  // in the order the run first reads them
    QStringList report;  // the lines of the run's error report
    BatchAddResult batchAdd;  // the batch add's counts (its message)
    bool cancelled = false;

    int filesChanged = 0;
    int filesUnchanged = 0;
    int filesRefused = 0;
    int linesChanged = 0;
    int linesRefused = 0;

    const PreviewFile *find(const QString &rel) const;
    PreviewFile *find(const QString &rel);
    PreviewFile &add(const QString &rel);
    // The counts above, from the files.
    void count();

private:
    QHash<QString, qsizetype> m_index;
};

// What the files of one run share: the preview being made (nothing is
// written then), or the preview a write must match.
struct RunContext {
    RunPreview *dry = nullptr;
    const RunPreview *shown = nullptr;
    QSet<QString> written;  // files this run has replaced (their content is its own)

    // With shown: empty when a file the run is about to use still holds what
    // the preview read (nullopt: there was no file), else why it is left alone.
    QString changedSincePreview(const QString &rel, const std::optional<QByteArray> &now) const;
};

// Why a file is left alone when it changed between the preview and the write.
inline constexpr char16_t kChangedSincePreview[] = u"文件在预览后被修改，未写入";

// Called after every entry of the run: (entries done, entries in the run).
using PreviewProgress = std::function<void(int done, int total)>;

// The preview of "调整全部"/"调整当前" (monsterNames as the run takes them). Throws
// what the run throws when it cannot start. cancel, when set, ends it early
// (cancelled set; what it has is incomplete).
RunPreview PreviewAdjustment(const QString &root, const QStringList &monsterNames,
                             const RateAdjustment &adj, bool all,
                             const PreviewProgress &progress = {},
                             const std::atomic<bool> *cancel = nullptr);
// The preview of "爆率添加".
RunPreview PreviewBatchAdd(const QString &root, const QStringList &content,
                           const QStringList &nameLines, BatchAddMode mode,
                           const PreviewProgress &progress = {},
                           const std::atomic<bool> *cancel = nullptr);

// Writes the run a preview shows, with its journal (in journalFolder) and the
// archive of what it replaces. Files that changed since the preview are left
// as they are and reported.
AdjustResult WriteAdjustment(const RunPreview &preview, const QString &journalFolder,
                             const AdjustProgress &progress = {});
BatchAddResult WriteBatchAdd(const RunPreview &preview, const QString &journalFolder);

// One row of the side-by-side view of a file: its line before and after the
// run (an empty side where the line does not exist on it), and the rate of
// each side when it is a rate line: "1/150（0.6667%）".
struct PreviewRow {
    int oldNumber = 0;  // 1-based; 0 where the line does not exist
    int newNumber = 0;
    QString oldText;
    QString newText;
    QString oldRate;
    QString newRate;
    bool changed = false;
    bool rateChanged = false;
    bool refused = false;  // a rate line the run reports and leaves as it is
};
QList<PreviewRow> PreviewRows(const PreviewFile &file);

// A rate line's chance as the window shows it ("1/150（0.6667%）"); empty for a
// line that is not a rate line or whose rate does not read.
QString RateChanceText(QStringView line);
