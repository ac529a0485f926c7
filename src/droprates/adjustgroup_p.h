#pragma once
// The files one entry of a rate-adjustment run changes together: a main file
// and the files it includes. Reading and adjusting them (changerate.cpp) is
// the half a preview runs; checking, keeping what they held, writing them
// beside their targets and replacing them (adjustgroupwrite.cpp) is the half
// only a run that writes goes on to.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

#include "changerate.h"
#include "filestamp.h"
#include "runpreview.h"
#include "stagedfile.h"
#include "textfile.h"

class QThread;
class TreeGuard;

namespace RateRun {

// One file of a group (a main file and the files it includes) as the run
// holds it until the whole group is written.
struct GroupFile {
    enum class State { Missing, Loaded, Failed };
    State state = State::Missing;
    QString path;
    QString label;  // in the report line of a failure
    QString rel;  // as the journal names it (included files)
    QByteArray oldBytes;  // as read: an included file goes back if its main file fails
    TextFile::Encoding encoding = TextFile::Encoding::CodePage;
    FileStamp before;  // as read, with which file it was
    QString text;  // with the adjustments so far
    QByteArray newBytes;
    QString encodeFailure;  // why the new text has no bytes (set when encoded ahead)
    int applications = 0;  // include lines whose adjustment text holds
    int linesChanged = 0;  // rate lines the adjustments changed
    int linesRefused = 0;  // rate lines reported and left
    QList<int> refusedLines;  // in a preview: their line numbers
    std::unique_ptr<StagedFile> staged;
    bool committed = false;
};

// What a group starts from: a monster's main file, whose include lines take
// their files along when the adjustment says so, or an included file alone,
// whose include lines stay as they are.
enum class GroupStart { MainFile, IncludedFile };

// A main file with the files it includes, or an included file alone. Nothing is replaced until
// every file of the group is read, adjusted, checked and written beside its target; with a slot,
// each replacement and the end of the entry are journaled (the journal's own failure ends the run:
// it is not a failure of a file).
class Group {
public:
    Group(GroupStart start, const QString &root, TreeGuard &guard, const RateAdjustment &adj,
          AdjustResult &result, JournalSlot *slot)
        : m_start(start), m_root(root), m_guard(guard), m_adj(adj), m_result(result), m_slot(slot)
    {
        if (m_slot) {
            for (const QString &rel : std::as_const(m_slot->doneIncludes))
                ++m_skip[rel];
        }
    }

    // The whole group, in one go.
    void run(const QString &label, const QString &path);

    // The same in two halves. The first may be done ahead of the run, on a
    // thread of its own: every file read and adjusted and its new content
    // encoded; it touches neither the result nor the journal, and a context
    // it is given must be its own (a preview of its own, nothing written).
    void prepare(const QString &label, const QString &path);
    // Ahead too: the new content written beside every file of the group (all
    // or none), the files then handed to the thread owner.
    void stageAhead(QThread *owner);
    // Whether every file read still has the size and time it was read with.
    bool unchangedOnDisk() const;
    // The run's own slot (journal, context) in place of the one prepare() had.
    void attach(JournalSlot *slot) { m_slot = slot; }
    // The second half, in the run's order: checked, kept, written, reported.
    // checked: unchangedOnDisk() was just asked and said so.
    void finish(bool checked = false);

    // Every file the group took up: the main file, then the included ones.
    template <typename F> void forEachFile(F &&visit) const
    {
        visit(m_main);
        for (const GroupFile &f : m_includes)
            visit(f);
    }

private:
    RunJournal *journal() const { return m_slot ? m_slot->journal : nullptr; }
    RunContext *context() const { return m_slot ? m_slot->context : nullptr; }
    RunPreview *dry() const { return context() ? context()->dry : nullptr; }
    void open(GroupFile &f, QString &why, bool main);
    void keepAll();
    void commitDry();
    void rewrite(GroupFile &f, const QString &label, const QString &reportPath, bool main);
    void follow(int lineNo, QStringView line);
    GroupFile *includeFile(const QString &resolved, const QString &label);
    void fail(GroupFile &f, const QString &why, bool write);
    void encode(GroupFile &f);
    void check(GroupFile &f, bool checked);
    void stageAll();
    void commitAll();
    void undoIncludes();
    void end();

    const GroupStart m_start;
    const QString m_root;
    TreeGuard &m_guard;
    const RateAdjustment &m_adj;
    AdjustResult &m_result;
    JournalSlot *m_slot;
    QString m_folder;  // the drop-rate folder, once an include is followed
    GroupFile m_main;
    std::vector<GroupFile> m_includes;  // in the order they were first followed
    QHash<QString, int> m_skip;  // include lines already adjusted before an interruption
    QStringList m_lines;  // the group's report lines, in order
    QStringList m_failures;  // the report lines of the files that failed
    int m_failed = 0;
    bool m_writeFailed = false;
    bool m_ended = false;  // the main file's write ended the entry in the journal
    bool m_early = false;  // prepare() found nothing to check or write: finish() only reports
    bool m_stagedAhead = false;
};

// The entries units of a run's list, in order; doneIncludes are the included
// files an interrupted run already wrote for an entry. Without a journal, the
// run is a preview's (context->dry): nothing is written. A set cancel ends the
// walk early. The files are read and converted on as many threads as
// DropRunThreads() gives (adjustentries.cpp).
void AdjustEntries(const JournalRun &run, const QList<int> &units,
                   const QHash<int, QStringList> &doneIncludes, RunJournal *journal,
                   AdjustResult &result, const AdjustProgress &progress,
                   RunContext *context = nullptr, const std::atomic<bool> *cancel = nullptr);

}  // namespace RateRun
