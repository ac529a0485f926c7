#pragma once
// The files one entry of a rate-adjustment run changes together: a main file
// and the files it includes. Reading and adjusting them (changerate.cpp) is
// the half a preview runs; checking, keeping what they held, writing them
// beside their targets and replacing them (adjustgroupwrite.cpp) is the half
// only a run that writes goes on to.
#include <QHash>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "changerate.h"
#include "filestamp.h"
#include "runpreview.h"
#include "textfile.h"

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
    FileStamp before;
    QString text;  // with the adjustments so far
    QByteArray newBytes;
    int applications = 0;  // include lines whose adjustment text holds
    int linesChanged = 0;  // rate lines the adjustments changed
    int linesRefused = 0;  // rate lines reported and left
    std::unique_ptr<QSaveFile> staged;
    bool committed = false;
};

// A main file with the files it includes (root given and includes switched
// on), or an included file alone (root null: include lines stay as they
// are). Nothing is replaced until every file of the group is read, adjusted,
// checked and written beside its target; with a slot, each replacement and
// the end of the entry are journaled (the journal's own failure ends the run:
// it is not a failure of a file).
class Group {
public:
    Group(const QString *root, TreeGuard &guard, const RateAdjustment &adj, AdjustResult &result,
          JournalSlot *slot)
        : m_root(root), m_guard(guard), m_adj(adj), m_result(result), m_slot(slot)
    {
        if (m_slot) {
            for (const QString &rel : std::as_const(m_slot->doneIncludes))
                ++m_skip[rel];
        }
    }

    void run(const QString &label, const QString &path);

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
    void check(GroupFile &f);
    void stageAll();
    void commitAll();
    void undoIncludes();
    void end();

    const QString *m_root;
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
};

}  // namespace RateRun
