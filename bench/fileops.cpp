// "调整全部" over every monster's drop-rate file.
#include "benchcontext.h"

#include "changerate.h"
#include "errors.h"
#include "runahead.h"
#include "runjournal.h"
#include "runpreview.h"
#include "serverpaths.h"

#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <utility>
#include <vector>

namespace {

// Every file of the drop-rate folder as generated, put back before each run.
class DropFolderSnapshot {
public:
    // Reads every file under the drop-rate folder into memory once, at construction, subfolders
    // included. readFile throws AppError on any file it cannot read.
    explicit DropFolderSnapshot(const QString &root)
    {
        QDirIterator it(ServerPaths::monItemsFolder(root), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            m_files.emplace_back(path, readFile(path));
        }
    }
    // Writes back each recorded file with its generated bytes. Files created after the snapshot
    // are not touched, since only the recorded paths are written.
    void restore() const
    {
        for (const auto &[path, bytes] : m_files)
            writeFile(path, bytes);
    }

private:
    std::vector<std::pair<QString, QByteArray>> m_files;
};

}  // namespace

// Times the journaled multiply-by-2 adjustment over every monster's drop file against a loop that
// only decodes and re-encodes the same files as GBK and rewrites them. Both sides start from the
// snapshot, which is restored before each run and once more in describe.
BenchOperation adjustOperation(BenchContext &ctx)
{
    struct State {
        explicit State(const QString &root) : pristine(root) { }
        DropFolderSnapshot pristine;
        QStringList names;
        AdjustResult last;
        int baselineFiles = 0;
    };
    // State is held by shared pointer so the snapshot, the names and the last results live on
    // inside the returned closures. ctx is captured by reference and must outlive the operation.
    auto st = std::make_shared<State>(ctx.root);
    st->names = ctx.monsterNames();
    auto restore = [st] { st->pristine.restore(); };

    BenchOperation op;
    op.name = QStringLiteral("adjust");
    op.prepareKorvel = restore;
    op.runKorvel = [st, &ctx] {
        // "乘" 2 over all monsters of the list, as the button runs it.
        // With its journal, as the button runs it.
        RateAdjustment adj;
        adj.op = RateOp::Multiply;
        adj.operand = 2;
        st->last = AdjustDropFilesJournaled(ctx.root, st->names, adj, true, ctx.work + u'/');
    };
    op.prepareBaseline = restore;
    op.runBaseline = [st, &ctx] {
        // Read, decode, encode and rewrite with the same durability, nothing else.
        QStringDecoder decoder("GBK");
        QStringEncoder encoder("GBK");
        int files = 0;
        // A missing or unreadable file is skipped without being counted, so baselineFiles can be
        // smaller than the number of names.
        for (const QString &name : std::as_const(st->names)) {
            const QString path = ServerPaths::dropRateFile(ctx.root, name);
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QString text = decoder.decode(in.readAll());
            in.close();
            const QByteArray bytes = encoder.encode(text);
            QSaveFile out(path);
            // A short write or a failed commit aborts the run. QSaveFile replaces the file only
            // when commit succeeds.
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
                !out.commit())
                throw AppError(QStringLiteral("cannot rewrite %1").arg(path));
            ++files;
        }
        st->baselineFiles = files;
    };
    op.describe = [st, restore] {
        // The last timed run left the folder rewritten, so restoring here hands the next operation
        // the folder as generated.
        restore();
        return QStringLiteral(
                   "%1 monsters, %2 files rewritten by Korvel on %6 threads (%3 failed, %4 "
                   "report lines), %5 by the plain loop")
            .arg(st->names.size())
            .arg(st->last.filesWritten)
            .arg(st->last.filesFailed)
            .arg(st->last.errors.size())
            .arg(st->baselineFiles)
            .arg(DropRunThreads(int(st->names.size())));
    };
    return op;
}

// Here the preview is the timed korvel side and the real journaled run is the baseline. Only the
// baseline writes files, so only its preparation restores the snapshot; the korvel preparation
// just clears the previous preview.
BenchOperation adjustPreviewOperation(BenchContext &ctx)
{
    // The preview of "调整全部" against the run it shows: reading every file and
    // working out what the run would write must not take longer than the run.
    struct State {
        explicit State(const QString &root) : pristine(root) { }
        DropFolderSnapshot pristine;
        QStringList names;
        RunPreview preview;
        AdjustResult run;
    };
    auto st = std::make_shared<State>(ctx.root);
    st->names = ctx.monsterNames();
    auto restore = [st] { st->pristine.restore(); };
    RateAdjustment adj;
    adj.op = RateOp::Multiply;
    adj.operand = 2;

    BenchOperation op;
    op.name = QStringLiteral("adjust-preview");
    op.prepareKorvel = [st] { st->preview = RunPreview(); };
    op.runKorvel = [st, adj, &ctx] {
        st->preview = PreviewAdjustment(ctx.root, st->names, adj, true);
    };
    op.prepareBaseline = restore;
    op.runBaseline = [st, adj, &ctx] {
        st->run = AdjustDropFilesJournaled(ctx.root, st->names, adj, true, ctx.work + u'/');
    };
    op.describe = [st, restore] {
        restore();
        return QStringLiteral("%1 files previewed (%2 would change, %3 lines, %4 report lines); "
                              "the run wrote %5 files (%6 report lines)")
            .arg(st->preview.files.size())
            .arg(st->preview.filesChanged)
            .arg(st->preview.linesChanged)
            .arg(st->preview.report.size())
            .arg(st->run.filesWritten)
            .arg(st->run.errors.size());
    };
    return op;
}
