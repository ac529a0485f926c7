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
using RateRun::GroupStart;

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

// One run over its entries, made ahead on several threads and finished in
// list order on the run's. Layout: m_ahead holds one slot per entry, by its
// place in the list; a worker fills only the slot of the entry it took, with
// the guard of its own thread (m_guards, one per thread, each remembering the
// folders it looked at), and the run's thread takes slot k only once the
// workers are done with it. m_written belongs to the run's thread alone.
class EntryRun {
public:
    EntryRun(const JournalRun &run, const QList<int> &units,
             const QHash<int, QStringList> &doneIncludes, RunJournal *journal, AdjustResult &result,
             RunContext *context, int threads)
        : m_run(run), m_units(units), m_doneIncludes(doneIncludes), m_journal(journal),
          m_result(result), m_context(context), m_dry(context ? context->dry : nullptr),
          m_folder(ServerPaths::monItemsFolder(run.root)), m_threads(threads),
          m_ahead(size_t(std::max(int(units.size()), 0))), m_runThread(QThread::currentThread())
    {
        for (int t = 0; t < threads; ++t)
            m_guards.push_back(std::make_unique<TreeGuard>(run.root));
    }

    // On the thread numbered thread: entry k read and converted, nothing written.
    void prepare(int k, int thread)
    {
        const int unit = m_units.at(k);
        const QString &file = m_run.files.at(unit);
        if (DropFile::hasControlCharacter(file))
            return;
        std::unique_ptr<Ahead> a;
        try {
            a = std::make_unique<Ahead>();
            a->slot = slotFor(unit);
            if (m_context) {
                a->context.dry = m_dry ? &a->preview : nullptr;
                a->context.shown = m_context->shown;
                a->slot.context = &a->context;
            }
            a->group =
                std::make_unique<Group>(GroupStart::MainFile, m_run.root, *m_guards[size_t(thread)],
                                        m_run.adjustment, m_result, &a->slot);
            a->group->prepare(file, m_folder + file);
            if (m_journal)
                a->group->stageAhead(m_runThread);
        } catch (...) {
            return;  // made in its turn, where what it throws stops the run
        }
        m_ahead[size_t(k)] = std::move(a);
    }

    // On the run's thread, in list order: entry k written (or previewed) and journalled.
    void finish(int k)
    {
        const int unit = m_units.at(k);
        const QString &file = m_run.files.at(unit);
        if (DropFile::hasControlCharacter(file)) {
            // The system would open a file under part of the name.
            const QString line =
                DropFile::visibleName(file) + QStringLiteral(": 怪物名字含有控制字符，未调整");
            m_result.errors.append(line);
            if (m_journal)
                m_journal->endUnit(unit, {line});
            return;
        }
        // The entry ends in the journal with its main file's write, or
        // without one when there is nothing to write.
        JournalSlot slot = slotFor(unit);
        slot.journal = m_journal;
        slot.context = m_context;
        std::unique_ptr<Ahead> a = std::move(m_ahead[size_t(k)]);
        std::unique_ptr<Group> group;
        if (a && stillCurrent(*a, m_dry, m_written)) {
            if (m_dry) {
                for (PreviewFile &f : a->preview.files)
                    m_dry->add(f.rel) = std::move(f);
            }
            group = std::move(a->group);
            group->attach(&slot);
            group->finish(!m_dry);
        } else {
            a.reset();  // what it staged goes
            group = std::make_unique<Group>(GroupStart::MainFile, m_run.root, *m_guards.front(),
                                            m_run.adjustment, m_result, &slot);
            group->run(file, m_folder + file);
        }
        if (!m_dry && m_threads > 1)
            m_written.add(*group);
    }

private:
    JournalSlot slotFor(int unit) const
    {
        JournalSlot slot;
        slot.unit = unit;
        slot.doneIncludes = m_doneIncludes.value(unit);
        slot.folder = m_folder;
        return slot;
    }

    const JournalRun &m_run;
    const QList<int> &m_units;
    const QHash<int, QStringList> &m_doneIncludes;
    RunJournal *m_journal;
    AdjustResult &m_result;
    RunContext *m_context;
    RunPreview *m_dry;
    const QString m_folder;
    const int m_threads;
    std::vector<std::unique_ptr<TreeGuard>> m_guards;
    std::vector<std::unique_ptr<Ahead>> m_ahead;
    QThread *const m_runThread;
    Written m_written;
};

}  // namespace

namespace RateRun {

void AdjustEntries(const JournalRun &run, const QList<int> &units,
                   const QHash<int, QStringList> &doneIncludes, RunJournal *journal,
                   AdjustResult &result, const AdjustProgress &progress, RunContext *context,
                   const std::atomic<bool> *cancel)
{
    const int total = int(units.size());
    const int threads = DropRunThreads(total);
    EntryRun entries(run, units, doneIncludes, journal, result, context, threads);
    RunAhead workers(
        total, threads, [&entries](int k, int thread) { entries.prepare(k, thread); }, cancel);
    for (int k = 0; k < total; ++k) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        workers.await(k);
        entries.finish(k);
        workers.done(k);
        if (progress)
            progress(k + 1, total);
    }
}

}  // namespace RateRun
