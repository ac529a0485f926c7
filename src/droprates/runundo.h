#pragma once
// Going back after a bulk run over drop-rate files: the runs kept in the
// folder of kept runs (each a journal with the archive of what its files held
// before), and undoing one.
//
// Undoing puts back, for every file the run wrote, what the file held before
// the run, but only where the file still holds what the run wrote (its hash in
// the journal): a file changed since is listed and left alone. An archive that
// is missing or damaged refuses the whole undo, before anything changes. The
// undo is itself a run that keeps what it replaces, so it can be undone the
// same way.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "runjournal.h"

// A run kept in the folder of kept runs.
struct KeptRun {
    QString journalPath;
    JournalRun run;
    QDateTime time;  // when the run began (from its name)
    QStringList archives;  // full paths, in the order the run made them
    // Every file the run wrote, once, in the order of its first write, with
    // the hash of what its last write left there ("absent": it removed the file).
    struct Written {
        QString rel;
        QByteArray hash;
    };
    QList<Written> written;
};

// The kept runs of root under the journal folder, newest first. Journals that
// cannot be read are left out.
QList<KeptRun> ListKeptRuns(const QString &journalFolder, const QString &root);
// One kept run; nullopt (with why) when its journal cannot be read.
std::optional<KeptRun> ReadKeptRun(const QString &journalPath, QString *why = nullptr);
// Removes the oldest kept runs of root in keptFolder beyond limit, with their archives.
void PruneKeptRuns(const QString &keptFolder, const QString &root, int limit);

// What a run is, in the words of the window: "调整全部", "调整当前", "爆率添加", "撤销".
QString RunCaption(const JournalRun &run);
// Its rule: "乘 2.00，仅区间 2-10，包含Call", the batch add's mode, or the run a restore undid.
QString RunRule(const JournalRun &run);

struct UndoPlan {
    struct File {
        QString rel;
        QString path;
        std::optional<QByteArray> before;  // what the run found (nullopt: no file)
        std::optional<QByteArray> now;  // what the run left, as the file holds it now
    };
    QList<File> restore;
    QStringList changedSince;  // no longer what the run wrote: left alone
    QStringList alreadyBack;  // already hold what they held before the run
};

// Reads the run's archives and looks at every file it wrote. Throws AppError
// (and nothing has changed) when an archive is missing or damaged, or holds no
// old bytes of a file the run wrote.
UndoPlan PlanUndo(const KeptRun &run);

struct UndoResult {
    int restored = 0;
    QStringList changedSince;  // the plan's, and files changed after the plan
    QStringList failed;  // report lines of files that could not be written back
};

// Puts back what the plan restores, keeping what each file holds first (the
// restore's own kept run, in journalFolder's folder of kept runs). A file that
// changed after the plan is left alone. Throws AppError when what a file holds
// cannot be kept (a full disk): nothing more is written then.
UndoResult UndoKeptRun(const KeptRun &run, const UndoPlan &plan, const QString &journalFolder,
                       const std::function<void(int done, int total)> &progress = {});
