// The entries of a rate-adjustment run, their files read and converted ahead
// on several threads and finished one after the other in the order of the
// list, so the run writes, reports and journals exactly what a run on one
// thread does.
#include "adjustgroup_p.h"
#include "dropfile.h"
#include "runahead.h"
#include "runjournal.h"
#include "serverpaths.h"
#include "treeguard.h"

#include <QSet>
#include <QThread>
#include <memory>
#include <utility>
#include <vector>

using RateRun::Group;
using RateRun::GroupFile;

namespace {

// One entry made ready ahead of its turn, with a context of its own: nothing
// the run shares is touched until the run's thread takes it.
struct Ahead {
    JournalSlot slot;
    RunContext context;
    RunPreview preview;
    std::unique_ptr<Group> group;
};

// The files the run has written so far, by name and by identity (a link or
// another spelling of a name is the same file): an entry made ahead that read
// one of them read what the run has since replaced, and is made again in its
// turn. Names differing in letter case count as one (so on every system).
class Written {
public:
    void add(const Group &group)
    {
        group.forEachFile([this](const GroupFile &f) {
            if (f.state != GroupFile::State::Loaded)
                return;
            m_names.insert(f.rel.toCaseFolded());
            if (f.before.inode != 0)
                m_files.insert({f.before.device, f.before.inode});
        });
    }
    bool touches(const Group &group) const
    {
        bool any = false;
        group.forEachFile([&](const GroupFile &f) {
            any = any || m_names.contains(f.rel.toCaseFolded()) ||
                  (f.before.inode != 0 && m_files.contains({f.before.device, f.before.inode}));
        });
        return any;
    }

private:
    QSet<QString> m_names;
    QSet<std::pair<quint64, quint64>> m_files;
};

// Whether an entry made ahead is what the run would make now. A preview
// writes nothing, and goes on from what it made of a file before: an entry
// that took up such a file is made again. A run that writes checks the files
// of its entry as a run on one thread does just before writing: unchanged
// since read, and not written by the run meanwhile.
bool stillCurrent(const Ahead &a, const RunPreview *dry, const Written &written)
{
    if (dry) {
        bool seen = false;
        a.group->forEachFile([&](const GroupFile &f) { seen = seen || dry->find(f.rel); });
        return !seen;
    }
    return !written.touches(*a.group) && a.group->unchangedOnDisk();
}

}  // namespace

namespace RateRun {

void AdjustEntries(const JournalRun &run, const QList<int> &units,
                   const QHash<int, QStringList> &doneIncludes, RunJournal *journal,
                   AdjustResult &result, const AdjustProgress &progress, RunContext *context,
                   const std::atomic<bool> *cancel)
{
    const QString folder = ServerPaths::monItemsFolder(run.root);
    const int total = int(units.size());
    const int threads = DropRunThreads(total);
    RunPreview *dry = context ? context->dry : nullptr;
    // A guard for each thread: it remembers the folders it has looked at.
    std::vector<std::unique_ptr<TreeGuard>> guards;
    for (int t = 0; t < threads; ++t)
        guards.push_back(std::make_unique<TreeGuard>(run.root));
    std::vector<std::unique_ptr<Ahead>> ahead(size_t(std::max(total, 0)));
    QThread *runThread = QThread::currentThread();
    auto prepare = [&](int k, int thread) {
        const int unit = units.at(k);
        const QString &file = run.files.at(unit);
        if (DropFile::hasControlCharacter(file))
            return;
        std::unique_ptr<Ahead> a;
        try {
            a = std::make_unique<Ahead>();
            a->slot.unit = unit;
            a->slot.doneIncludes = doneIncludes.value(unit);
            a->slot.folder = folder;
            if (context) {
                a->context.dry = dry ? &a->preview : nullptr;
                a->context.shown = context->shown;
                a->slot.context = &a->context;
            }
            a->group =
                std::make_unique<Group>(GroupStart::MainFile, run.root, *guards[size_t(thread)],
                                        run.adjustment, result, &a->slot);
            a->group->prepare(file, folder + file);
            if (journal)
                a->group->stageAhead(runThread);
        } catch (...) {
            return;  // made in its turn, where what it throws stops the run
        }
        ahead[size_t(k)] = std::move(a);
    };
    Written written;
    RunAhead workers(total, threads, prepare, cancel);
    for (int k = 0; k < total; ++k) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        const int unit = units.at(k);
        const QString &file = run.files.at(unit);
        workers.await(k);
        if (DropFile::hasControlCharacter(file)) {
            // The system would open a file under part of the name.
            const QString line =
                DropFile::visibleName(file) + QStringLiteral(": 怪物名字含有控制字符，未调整");
            result.errors.append(line);
            if (journal)
                journal->endUnit(unit, {line});
        } else {
            // The entry ends in the journal with its main file's write, or
            // without one when there is nothing to write.
            JournalSlot slot;
            slot.journal = journal;
            slot.unit = unit;
            slot.doneIncludes = doneIncludes.value(unit);
            slot.folder = folder;
            slot.context = context;
            std::unique_ptr<Ahead> a = std::move(ahead[size_t(k)]);
            std::unique_ptr<Group> group;
            if (a && stillCurrent(*a, dry, written)) {
                if (dry) {
                    for (PreviewFile &f : a->preview.files)
                        dry->add(f.rel) = std::move(f);
                }
                group = std::move(a->group);
                group->attach(&slot);
                group->finish(!dry);
            } else {
                a.reset();  // what it staged goes
                group = std::make_unique<Group>(GroupStart::MainFile, run.root, *guards.front(),
                                                run.adjustment, result, &slot);
                group->run(file, folder + file);
            }
            if (!dry && threads > 1)
                written.add(*group);
        }
        workers.done(k);
        if (progress)
            progress(k + 1, total);
    }
}

}  // namespace RateRun
