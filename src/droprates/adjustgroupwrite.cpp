// The write half of a group: its files checked, what they held kept, their
// new content written beside them and then put in their place, all or none.
#include "adjustgroup_p.h"
#include "errors.h"
#include "runjournal.h"
#include "runpreview.h"
#include "stagedfile.h"

#include <QDir>
#include <QThread>

namespace RateRun {

void Group::encode(GroupFile &f)
{
    try {
        f.newBytes = TextFile::encodeText(f.text, f.encoding);
    } catch (const AppError &e) {
        f.encodeFailure = e.text();
    }
}

void Group::check(GroupFile &f, bool checked)
{
    if (!dry() && !checked && !f.before.sameAs(FileStamp::quick(f.path))) {
        fail(f, QString::fromUtf16(kChangedDuringRun), false);
        return;
    }
    if (!f.encodeFailure.isNull())
        fail(f, f.encodeFailure, false);
}

bool Group::unchangedOnDisk() const
{
    if (m_early || m_failed != 0)
        return true;  // nothing of it is checked or written
    bool same = true;
    forEachFile([&](const GroupFile &f) {
        if (same && f.state == GroupFile::State::Loaded)
            same = f.before.sameAs(FileStamp::quick(f.path));
    });
    return same;
}

void Group::stageAhead(QThread *owner)
{
    if (m_early || m_failed != 0 || dry())
        return;
    std::vector<GroupFile *> files {&m_main};
    for (GroupFile &f : m_includes) {
        if (f.state == GroupFile::State::Loaded)
            files.push_back(&f);
    }
    for (const GroupFile *f : files) {
        if (!f->encodeFailure.isNull())
            return;
    }
    try {
        for (GroupFile *f : files) {
            f->staged = StagedFile::stage(f->path, f->newBytes);
            f->staged->moveToThread(owner);
        }
    } catch (const AppError &) {
        // Done again in its turn, after the old bytes are kept, as a run on
        // one thread does it: the failure is reported then.
        for (GroupFile *f : files)
            f->staged.reset();
        return;
    }
    m_stagedAhead = true;
}

void Group::finish(bool checked)
{
    if (m_early) {
        end();
        return;
    }
    if (m_failed == 0)
        check(m_main, checked);
    for (GroupFile &f : m_includes) {
        if (m_failed == 0 && f.state == GroupFile::State::Loaded)
            check(f, checked);
    }
    if (m_failed == 0 && dry()) {
        commitDry();
    } else {
        if (m_failed == 0) {
            keepAll();
            if (!m_stagedAhead)
                stageAll();
        }
        if (m_failed == 0)
            commitAll();
    }
    end();
}

void Group::keepAll()
{
    RunJournal *j = journal();
    if (!j)
        return;
    // Before anything is written: a file whose old bytes cannot be kept is not
    // replaced, and the run stops here (AppError).
    j->keep(m_main.rel, m_main.oldBytes);
    for (const GroupFile &f : m_includes) {
        if (f.state == GroupFile::State::Loaded)
            j->keep(f.rel, f.oldBytes);
    }
}

void Group::commitDry()
{
    // What a write would leave, for the files of the run that follow.
    auto commit = [&](const GroupFile &f, int writes) {
        PreviewFile *p = dry()->find(f.rel);
        p->newBytes = f.newBytes;
        p->writes += writes;
        p->linesChanged += f.linesChanged;
        p->linesRefused += f.linesRefused;
        p->refusedLines += f.refusedLines;
    };
    for (const GroupFile &f : m_includes) {
        if (f.state != GroupFile::State::Loaded)
            continue;
        commit(f, f.applications);
        m_result.filesWritten += f.applications;
    }
    commit(m_main, 1);
    ++m_result.filesWritten;
}

void Group::stageAll()
{
    // The main file first: the folder it is in is the likeliest to refuse.
    try {
        m_main.staged = StagedFile::stage(m_main.path, m_main.newBytes);
    } catch (const AppError &e) {
        fail(m_main, e.text(), true);
        return;
    }
    for (GroupFile &f : m_includes) {
        if (f.state != GroupFile::State::Loaded)
            continue;
        try {
            f.staged = StagedFile::stage(f.path, f.newBytes);
        } catch (const AppError &e) {
            fail(f, e.text(), true);
            return;
        }
    }
}

void Group::commitAll()
{
    if (RunJournal *j = journal())
        j->staged();
    // The included files first: the main file's write ends the entry in the
    // journal, with every report line of the entry.
    for (GroupFile &f : m_includes) {
        if (f.state != GroupFile::State::Loaded)
            continue;
        if (RunJournal *j = journal())
            j->beginIncludeWrite(m_slot->unit, f.rel, f.newBytes, f.applications);
        f.committed = f.staged->commit();
        if (!f.committed)
            fail(f,
                 QStringLiteral("写入文件失败：%1（%2）")
                     .arg(QDir::toNativeSeparators(f.path), f.staged->errorString()),
                 true);
        if (RunJournal *j = journal())
            j->endWrite(f.committed);
        if (!f.committed) {
            undoIncludes();
            return;
        }
        if (RunContext *ctx = context())
            ctx->written.insert(f.rel);
        m_result.filesWritten += f.applications;
    }
    RunJournal *j = journal();
    if (j)
        j->beginWrite(m_slot->unit, m_main.rel, m_main.newBytes, true, m_lines);
    m_main.committed = m_main.staged->commit();
    if (m_main.committed) {
        if (RunContext *ctx = context())
            ctx->written.insert(m_main.rel);
        ++m_result.filesWritten;
    } else {
        fail(m_main,
             QStringLiteral("写入文件失败：%1（%2）")
                 .arg(QDir::toNativeSeparators(m_main.path), m_main.staged->errorString()),
             true);
    }
    if (j) {
        j->endWrite(m_main.committed, m_main.committed ? QStringList() : m_failures);
        m_ended = true;
    }
    if (!m_main.committed)
        undoIncludes();
}

void Group::undoIncludes()
{
    // The files of the group change together: what was replaced goes back.
    for (GroupFile &f : m_includes) {
        if (!f.committed)
            continue;
        if (RunJournal *j = journal())
            j->beginUndo(m_slot->unit, f.rel, f.oldBytes);
        bool ok = true;
        try {
            TextFile::writeBytes(f.path, f.oldBytes);
            m_result.filesWritten -= f.applications;
        } catch (const AppError &e) {
            ok = false;
            m_failures.append(f.label +
                              QStringLiteral(": 同组文件写入失败，本文件已调整，未能恢复原样  ") +
                              e.text() + QStringLiteral("  所在路径：") + f.path);
        }
        if (RunJournal *j = journal())
            j->endWrite(ok);
        f.committed = !ok;
    }
}

void Group::end()
{
    RunJournal *j = journal();
    if (m_failed == 0) {
        m_result.errors += m_lines;
        if (j && !m_ended)  // no file of its own: the entry ends here
            j->endUnit(m_slot->unit, m_lines);
        return;
    }
    // A group that failed is left as it was: its rate-line errors would speak
    // of lines nobody changed, so only the failures are reported, and the main
    // file is named when a file it includes was the cause.
    QStringList lines = m_failures;
    int heldBack = 0;
    if (m_main.state == GroupFile::State::Loaded) {
        heldBack = 1;
        if (RunPreview *preview = dry())
            preview->find(m_main.rel)->heldBack = true;
        lines.append(m_main.label +
                     QStringLiteral(": 未调整：其包含的文件无法读取或写入，整组文件保持原样"
                                    "  所在路径：") +
                     m_main.path);
    }
    m_result.errors += lines;
    m_result.filesFailed += m_failed;
    m_result.filesHeldBack += heldBack;
    if (j && !m_ended)
        j->endUnit(m_slot->unit, lines, m_failed, heldBack, m_writeFailed);
}

}  // namespace RateRun
