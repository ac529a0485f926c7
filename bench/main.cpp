// korvel-bench: generates a large server tree in a temporary folder and times
// Korvel's operations against the bare tools doing the same work.
//   korvel-bench [--scale S] [--repeat N] [--only load,filter,...] [--keep]
#include "benchcontext.h"
#include "windowops.h"

#include "errors.h"
#include "gamedatabase.h"
#include "runahead.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Flushes after every line, so results show while later operations are still running, even when
// stdout is a pipe.
void line(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Exit status 2, which main returns for an unknown option, a missing value or a bad value.
int usage()
{
    std::fprintf(stderr,
                 "usage: korvel-bench [--scale S] [--repeat N] [--only load,filter,renumber,"
                 "undo-renumber,import,export,adjust,adjust-preview,replace,fill,suits,memory,"
                 "startup,first-paint,keystroke,load-stall,memory-window] [--keep]"
                 " [--threads N]\n");
    return 2;
}

QString megabytes(qint64 bytes)
{
    // Binary megabytes with one decimal: 3145728 bytes gives 3.0.
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// Peak resident memory of a fresh process that only opens and fills, so the
// generator's own memory does not count.
struct MemoryFigures {
    qint64 peak = 0;
    qint64 start = 0;
};
// Runs this executable again with --memory-child and the database path. The child prints "peak
// <bytes> start <bytes> rows <n>", so words 1 and 3 are the two byte counts. A child that does not
// finish or exits non-zero throws with its stderr text.
MemoryFigures measureMemory(const QString &database)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory-child"), database});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        throw AppError(QStringLiteral("the memory measurement failed: ") +
                       QString::fromLocal8Bit(child.readAllStandardError()));
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    MemoryFigures m;
    m.peak = words.value(1).toLongLong();
    m.start = words.value(3).toLongLong();
    return m;
}

}  // namespace

// The text typed into the item grid's search box, one key at a time.
const QString kSearchText = QStringLiteral("Item_12");

int main(int argc, char **argv)
{
    // As the program does: the engine's settings come before its first use
    // (the tree generator below uses it too).
    GameDatabase::configureEngine();
    // Both window child modes are checked on the raw argv and return from main before the
    // QCoreApplication below is created.
    if (argc == 2 && qstrcmp(argv[1], "--bare-window-child") == 0)
        return bareWindowChild(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--window-child") == 0) {
        try {
            return windowChild(argc, argv);
        } catch (const AppError &e) {
            std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Memory child mode takes exactly the flag and a database path after the program name.
    if (args.size() == 3 && args[1] == QLatin1String("--memory-child")) {
        try {
            return memoryChild(args[2]);
        } catch (const AppError &e) {
            std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
            return 1;
        }
    }

    double scale = 1.0;
    int repeat = 5;
    bool keep = false;
    QStringList only;
    // Options are read in order. A value option given as the last argument falls through to the
    // else branch and ends in usage.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        bool ok = true;
        if (a == QLatin1String("--scale") && i + 1 < args.size())
            scale = args[++i].toDouble(&ok);
        else if (a == QLatin1String("--repeat") && i + 1 < args.size())
            repeat = args[++i].toInt(&ok);
        else if (a == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i].split(u',', Qt::SkipEmptyParts);
        else if (a == QLatin1String("--keep"))
            keep = true;
        else if (a == QLatin1String("--threads") && i + 1 < args.size())
            SetDropRunThreads(args[++i].toInt(&ok));  // the drop-rate runs' (0: one a core)
        else
            return usage();
        // Checked after each option, so --scale 0 or --repeat 0 stops at once with status 2.
        if (!ok || scale <= 0 || repeat < 1)
            return usage();
    }

    // QTemporaryDir replaces XXXXXX with a unique name under the system temp folder. With --keep,
    // the folder and the generated tree remain after exit.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/korvel-bench-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "korvel-bench: cannot create a temporary folder\n");
        return 1;
    }
    temp.setAutoRemove(!keep);
    // The settings stay in the scratch folder: the bench never touches a real one.
    qputenv("KORVEL_SETTINGS", QDir(temp.path()).filePath(QStringLiteral("settings.ini")).toUtf8());

    try {
        // Checked before the slow tree generation, so a missing sqlite3 fails early.
        SqliteCli::requireAvailable();
        BenchContext ctx;
        ctx.work = temp.path();
        const BenchSizes sizes = BenchSizes::scaled(scale);
        QElapsedTimer generation;
        generation.start();
        ctx.generate(sizes);
        const qint64 dbBytes = QFileInfo(ctx.database).size();
        // The version shown is the first space-separated word of the output of sqlite3 -version.
        line(QStringLiteral("korvel-bench: scale %1, %2 runs each, %3")
                 .arg(scale)
                 .arg(repeat)
                 .arg(SqliteCli::program() + u' ' +
                      QString::fromLatin1(
                          SqliteCli::run({QStringLiteral("-version")}).split(' ').value(0))));
        line(QStringLiteral(
                 "tree: %1 items, %2 monsters, %3 skills, %4 drop-rate files of %5-%6 lines, "
                 "%7 suits; database %8 MB; generated in %9 s%10")
                 .arg(sizes.items)
                 .arg(sizes.monsters)
                 .arg(sizes.skills)
                 .arg(ctx.dropFileCount())
                 .arg(sizes.dropLinesMin)
                 .arg(sizes.dropLinesMax)
                 .arg(sizes.suits)
                 .arg(megabytes(dbBytes))
                 .arg(double(generation.elapsed()) / 1000.0, 0, 'f', 1)
                 .arg(keep ? QStringLiteral(" (kept in ") + temp.path() + u')' : QString()));

        using Factory = BenchOperation (*)(BenchContext &);
        struct Entry {
            const char *name;
            Factory make;
            bool available;
        };
        // The table order is the run order. All operations share one context, so what one leaves
        // in the tree or in the filled module reaches the next. Several describe callbacks restore
        // their state for that reason.
        const Entry entries[] = {
            {"load", loadOperation, true},
            {"filter", filterOperation, true},
            {"renumber", renumberOperation, haveTableTools()},
            {"undo-renumber", undoRenumberOperation, haveTableTools()},
            {"import", importOperation, true},
            {"export", exportOperation, true},
            {"adjust", adjustOperation, true},
            {"adjust-preview", adjustPreviewOperation, true},
            {"replace", replaceOperation, haveTableTools()},
            {"fill", fillOperation, haveTableTools()},
            {"suits", suitsOperation, true},
        };
        std::vector<BenchResult> results;
        for (const Entry &e : entries) {
            const QString name = QString::fromLatin1(e.name);
            // An empty --only runs every entry. Names that are not in the table match nothing and
            // are ignored without a warning.
            if (!only.isEmpty() && !only.contains(name))
                continue;
            if (!e.available) {
                line(name +
                     QStringLiteral(": not built (the table tools are not part of this tree)"));
                continue;
            }
            std::fprintf(stderr, "%s ...\n", e.name);
            // The factory runs outside the timing, so setup such as taking a snapshot or reading
            // the monster names is not measured.
            const BenchOperation op = e.make(ctx);
            results.push_back(runOperation(op, repeat));
            if (op.describe)
                line(QStringLiteral("  ") + name + QStringLiteral(": ") + op.describe());
            const BenchResult &r = results.back();
            QStringList runs;
            // Each run prints as a pair of whole milliseconds, such as 812/640 for one korvel run
            // and one baseline run.
            for (size_t i = 0; i < r.korvelMs.size(); ++i)
                runs << QStringLiteral("%1/%2")
                            .arg(r.korvelMs[i], 0, 'f', 0)
                            .arg(r.baselineMs[i], 0, 'f', 0);
            line(QStringLiteral(
                     "  %1: runs (korvel/baseline ms) %2; processor time median korvel %3 ms, "
                     "baseline %4 ms")
                     .arg(name, runs.join(u' '))
                     .arg(median(r.korvelCpuMs), 0, 'f', 0)
                     .arg(median(r.baselineCpuMs), 0, 'f', 0));
        }
        // Frees the filled data module before the window and memory measurements, so this process
        // holds less memory while they run.
        ctx.releaseFilled();
        // One child run measures every window line.
        const QStringList windowLines {QStringLiteral("startup"), QStringLiteral("first-paint"),
                                       QStringLiteral("keystroke"), QStringLiteral("load-stall"),
                                       QStringLiteral("memory-window")};
        // Window measurements run when no --only was given, or when it names any of the five
        // window lines.
        const bool window =
            only.isEmpty() || std::any_of(windowLines.begin(), windowLines.end(),
                                          [&only](const QString &l) { return only.contains(l); });
        WindowResults windowResults;
        if (window) {
            std::fprintf(stderr, "window ...\n");
            windowResults = runWindowOperations(ctx, kSearchText, repeat);
            for (const QString &l : windowDetailLines(windowResults, kSearchText))
                line(l);
        }
        MemoryFigures memory;
        if (only.isEmpty() || only.contains(QLatin1String("memory")))
            memory = measureMemory(ctx.database);

        // An empty line separates the per-run details from the summary lines below.
        line(QString());
        for (const BenchResult &r : results) {
            // The adjustment's target is on processor time too: it follows on
            // the same line, after the figures every line has.
            QString cpu;
            const double kc = median(r.korvelCpuMs), bc = median(r.baselineCpuMs);
            // The processor-time figures are added only when both medians are positive. That
            // excludes platforms where processor time reads as 0.
            if (r.name == QLatin1String("adjust") && kc > 0 && bc > 0)
                cpu = QStringLiteral(", cpu korvel %1 ms, baseline %2 ms, ratio %3")
                          .arg(kc, 0, 'f', 1)
                          .arg(bc, 0, 'f', 1)
                          .arg(kc / bc, 0, 'f', 2);
            // A ratio above 1 means the korvel side took longer. A ratio of 0 means the baseline
            // median was 0.
            line(QStringLiteral("%1: korvel %2 ms, baseline %3 ms, ratio %4%5")
                     .arg(r.name)
                     .arg(r.korvelMedian(), 0, 'f', 1)
                     .arg(r.baselineMedian(), 0, 'f', 1)
                     .arg(r.ratio(), 0, 'f', 2)
                     .arg(cpu));
        }
        // Same condition as the measurement above, so this line prints only when memory was
        // measured.
        if (only.isEmpty() || only.contains(QLatin1String("memory")))
            line(QStringLiteral("memory: peak %1 MB, database %2 MB")
                     .arg(megabytes(memory.peak), megabytes(dbBytes)));
        if (window)
            for (const QString &l : windowTableLines(windowResults, dbBytes))
                line(l);
    } catch (const AppError &e) {
        std::fprintf(stderr, "korvel-bench: %s\n", e.text().toUtf8().constData());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korvel-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
