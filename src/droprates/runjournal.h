#pragma once
// The journal of a bulk run over drop-rate files ("调整全部"/"调整当前" and the
// batch add). A run rewrites files one after the other and cannot be undone as
// a whole; when the process is killed half-way, the journal is what says which
// files were already rewritten, so that finishing the run touches each file
// once and never twice.
//
// It lives beside the reports, one file per kind of run and server root. The
// header names the run (its rule, its list of files) and is complete before
// the first file is written; after it, every entry is appended and flushed as
// it happens: "begin" (with a hash of the bytes about to be written) before a
// file is replaced, "done" or "failed" after, the report lines of a file and
// "unit" when a file of the list is finished, or "retry" when it was left as
// it was because a file of it could not be written (finishing the run does it
// again). The ends travel with the next begin (one append a file written): the
// last begin's outcome is settled by the file's content, which is either the
// old bytes or the announced ones, as files are replaced whole. A kill can only
// cut the last append, whose part is ignored.
//
// Before a file is replaced for the first time in a run, what it held is kept
// in the run's archive (runarchive.h), which the journal names. When the run
// ends, its journal goes beside that archive in the folder of kept runs: the
// hashes of what the run wrote there are what undoing the run checks against.
// A run that replaced nothing leaves no journal.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "changerate.h"
#include "maintenance.h"
#include "runarchive.h"

// Restore: the undoing of a kept run (runundo.h); it is never resumed, its
// journal is written in the folder of kept runs from the start.
enum class JournalKind { Adjust, BatchAdd, Restore };

// What a journaled run does: enough to do the rest of it the same way.
struct JournalRun {
    JournalKind kind = JournalKind::Adjust;
    QString root;
    // Adjust: the rule, and whether it was "调整全部" (else "调整当前").
    RateAdjustment adjustment;
    bool all = true;
    // Batch add: the mode and the lines written into every file.
    BatchAddMode mode = BatchAddMode::Append;
    QStringList content;
    // Restore: the journal (file name) of the run it undoes.
    QString undoes;
    // The list of the run, one entry a file: adjust: main drop file names in
    // the drop-rate folder; batch add: the name lines as given (blank ones too);
    // restore: the files (relative to the drop-rate folder).
    QStringList files;
};

// What a journal left by an unfinished run says.
struct UnfinishedRun {
    enum class State { None, Found, Ignored };
    State state = State::None;
    QString journalPath;
    JournalRun run;
    QStringList doneFiles;  // written files (relative to the drop-rate folder), first write order
    QList<int> remaining;  // indexes into run.files still to do
    // The entries of remaining that were tried and left as they were because a
    // file of theirs could not be written: done again with the rest.
    QList<int> failedUnits;
    // Per remaining entry: the included files already written for it, a name
    // once per include line whose adjustment the file already holds.
    QHash<int, QStringList> doneIncludes;
    QStringList errors;  // report lines of the finished entries
    int writes = 0;  // files written (an included file once per include line it served)
    // Of the finished entries: files that could not be read or written (each
    // has its line among errors), and main files left as they were because a
    // file they include failed.
    int failedWrites = 0;
    int heldBack = 0;
    // A "begin" the kill left without its end: whether the file holds what it announced.
    bool openWrite = false;
    bool openWriteHappened = false;
    QStringList notes;  // what the operator should know about the journal itself
    QString ignoredWhy;  // State::Ignored: why the journal cannot be used
    QStringList archives;  // file names of the archives the run kept old bytes in
};

// Steps a test can stop a run at (to kill the process there). Staged: the new
// content of an entry's files is written beside them, none is replaced yet.
enum class JournalStep { Began, Written, Ended, UnitEnded, Staged };

class RunJournal {
public:
    ~RunJournal();

    // The journal's path for a kind of run over a server root, in folder.
    static QString pathFor(const QString &folder, JournalKind kind, const QString &root);
    // The folder of kept runs (their journals and archives) under folder.
    static QString keptFolder(const QString &folder);
    // Starts a run's journal (replacing an old one): the header and the whole
    // list, flushed. Throws AppError when it cannot be written.
    static std::unique_ptr<RunJournal> start(const QString &folder, const JournalRun &run);
    // Continues an unfinished run's journal: settles its open write and marks
    // where the rest begins. Throws AppError.
    static std::unique_ptr<RunJournal> resume(const UnfinishedRun &found);

    // Around each file write of the run; rel is the path relative to the
    // drop-rate folder. The write of an entry's own file (the main file, the
    // batch add's file) ends the entry: its report lines go with the begin,
    // and the report line of a failed write with the end. Throw AppError when
    // the journal cannot be appended (the run must stop then: it could no
    // longer say what it did).
    void beginWrite(int unit, const QString &rel, const QByteArray &bytes, bool entryFile,
                    const QStringList &errors = {});
    // An included file holding the adjustments of applications include lines.
    void beginIncludeWrite(int unit, const QString &rel, const QByteArray &bytes, int applications);
    // An included file written back to bytes it held before the entry began
    // (the entry's own file could not be written after it).
    void beginUndo(int unit, const QString &rel, const QByteArray &bytes);
    // A file removed (a restore of a file the undone run created).
    void beginRemove(int unit, const QString &rel);
    // Keeps what rel holds before its first replacement in this run (nothing:
    // it does not exist), in the run's archive, made on the first call. Throws
    // AppError when it cannot be kept whole (a full disk): the file must not be
    // written then, and the run stops.
    void keep(const QString &rel, const std::optional<QByteArray> &bytes);
    void endWrite(bool ok, const QStringList &errors = {});
    // An entry of the list that wrote no file of its own is finished: failed
    // files could not be read or written and heldBack ones were left because
    // of them (counts the report lines say); with retry, the entry was left
    // as it was because a write failed, and finishing the run does it again.
    void endUnit(int unit, const QStringList &errors, int failed = 0, int heldBack = 0,
                 bool retry = false);
    // Every file of an entry is written beside its target; none is replaced yet.
    void staged();
    // The run ended normally: the journal goes beside its archive (or away,
    // when nothing was replaced).
    void finish();

    // Called after each step; a test stops the process there.
    static void setStepHook(std::function<void(JournalStep)> hook);

private:
    explicit RunJournal(const QString &path);
    void append(const QByteArray &bytes);
    void step(JournalStep s);
    void begin(int unit, const QString &rel, const QByteArray &bytes, QByteArrayView role,
               int applications, const QStringList &errors);

    QFile m_file;
    QByteArray m_pending;  // ends of writes and entries, written with the next begin
    bool m_finished = false;
    int m_openUnit = -1;
    QByteArray m_openRel;  // as the journal writes it
    bool m_openEntryFile = false;
    bool m_fnvHash = false;  // a journal of the first format goes on with its own hash
    JournalKind m_kind = JournalKind::Adjust;
    QString m_root;
    QString m_keptFolder;
    QStringList m_archives;  // file names, in the order the run made them
    std::unique_ptr<RunArchive> m_archive;  // this process's part of the run
};

// Reads the journal of kind for root in folder, if any, and plans the rest of
// its run: the entries not finished and those left as they were by a failed
// write. A journal of another program, one that does not parse, one of
// another server root and one that names a file outside the drop-rate folder
// are not used (State::Ignored, with the reason).
UnfinishedRun FindUnfinishedRun(const QString &folder, JournalKind kind, const QString &root);

// Moves an unusable journal out of the way ("<journal>.ignored", replacing an
// earlier one) so it is reported once, and kept for whoever wants to look.
void SetJournalAside(const QString &journalPath);
// The operator chose not to finish a run: its journal goes beside the
// archives of what it replaced (so those writes can still be undone), or away
// when it replaced nothing.
void DiscardJournal(const QString &journalPath);

// The runs with a journal. Each throws what the plain run throws, and AppError
// when the journal cannot be written; the journal is removed when the run ends.
AdjustResult AdjustDropFilesJournaled(const QString &root, const QStringList &monsterNames,
                                      const RateAdjustment &adj, bool all,
                                      const QString &journalFolder,
                                      const AdjustProgress &progress = {});
BatchAddResult BatchAddJournaled(const QString &root, const QStringList &content,
                                 const QStringList &nameLines, BatchAddMode mode,
                                 const QString &journalFolder);
// Does what an unfinished run left to do, with its own rule, and returns the
// outcome of the whole run (what the journal says was done, and the rest).
AdjustResult FinishAdjustment(const UnfinishedRun &found, const AdjustProgress &progress = {});
BatchAddResult FinishBatchAdd(const UnfinishedRun &found);

// The journal's file-name stems (the root's hash follows).
inline constexpr char16_t kAdjustJournalStem[] = u"爆率调整记录";
inline constexpr char16_t kBatchAddJournalStem[] = u"爆率添加记录";
inline constexpr char16_t kRestoreJournalStem[] = u"爆率撤销记录";
// The folder of kept runs, beside the journals.
inline constexpr char16_t kKeptRunsFolder[] = u"爆率调整备份";
// How many kept runs of one server root stay; older ones go when a run ends.
inline constexpr int kKeptRunsLimit = 30;
