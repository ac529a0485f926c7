/*
 * Runs the two sides of each benchmark operation in turn, recording wall time and processor time
 * per run, and reduces the samples to medians and a ratio. It also runs the sqlite3 command-line
 * tool as a child process. It supplies file helpers that throw AppError, used to restore states.
 * It reads resident-memory figures from /proc/self/status, with getrusage as the fallback.
 */
#include "harness.h"

#include "errors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the middle pair: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives (2 + 3)
    // / 2 = 2.5. An empty list gives 0.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double BenchResult::korvelMedian() const
{
    return median(korvelMs);
}

double BenchResult::baselineMedian() const
{
    return median(baselineMs);
}

double BenchResult::ratio() const
{
    const double b = baselineMedian();
    // A zero baseline median, which includes having no samples, gives a ratio of 0 instead of
    // dividing by zero.
    return b > 0 ? korvelMedian() / b : 0;
}

namespace {

// User and system time of this process and of its finished children, in ms.
double processorMs()
{
#ifdef Q_OS_UNIX
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    rusage self {}, children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    // Children count only after they have been waited for, so a sqlite3 process that finished
    // inside the timed call is included.
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
#else
    return 0;
#endif
}

// Wall time of one run, and its processor time in cpu.
double timed(const std::function<void()> &run, std::vector<double> &cpu)
{
    const double cpuBefore = processorMs();
    QElapsedTimer timer;
    timer.start();
    run();
    const double wall = double(timer.nsecsElapsed()) / 1e6;
    const double used = processorMs() - cpuBefore;
    // A difference of zero or less adds no sample; processorMs returns 0 off Unix, for example. So
    // the CPU vectors can be shorter than the wall-time vectors.
    if (used > 0)
        cpu.push_back(used);
    return wall;
}

}  // namespace

BenchResult runOperation(const BenchOperation &op, int repetitions)
{
    BenchResult result;
    result.name = op.name;
    for (int r = 0; r < repetitions; ++r) {
        // Alternating keeps a slow spell of the machine (another build) from
        // landing on one side only.
        if (op.prepareKorvel)
            op.prepareKorvel();
        // Preparation runs before timed starts its clock, so restoring state never counts toward a
        // sample.
        result.korvelMs.push_back(timed(op.runKorvel, result.korvelCpuMs));
        if (op.prepareBaseline)
            op.prepareBaseline();
        result.baselineMs.push_back(timed(op.runBaseline, result.baselineCpuMs));
        std::fprintf(stderr, "  %s %d/%d: korvel %.1f ms, baseline %.1f ms\n", qPrintable(op.name),
                     r + 1, repetitions, result.korvelMs.back(), result.baselineMs.back());
    }
    return result;
}

QString SqliteCli::program()
{
    const QString over = qEnvironmentVariable("KORVEL_SQLITE3");
    return over.isEmpty() ? QStringLiteral("sqlite3") : over;
}

void SqliteCli::requireAvailable()
{
    const QByteArray version = run({QStringLiteral("-version")});
    if (version.trimmed().isEmpty())
        throw AppError(QStringLiteral("sqlite3 -version printed nothing"));
}

QByteArray SqliteCli::run(const QStringList &args, const QString &inFile, const QString &outFile)
{
    QProcess p;
    if (!inFile.isEmpty())
        p.setStandardInputFile(inFile);
    if (!outFile.isEmpty())
        p.setStandardOutputFile(outFile);
    p.start(program(), args);
    if (!p.waitForStarted(-1))
        throw AppError(QStringLiteral("cannot start %1: %2 (install the Debian package sqlite3)")
                           .arg(program(), p.errorString()));
    p.closeWriteChannel();
    // Reading as it comes keeps a large result from filling the pipe.
    QByteArray out;
    // Polls every 50 ms and drains stdout between polls. When stdout goes to outFile, nothing is
    // captured and the returned bytes are empty.
    while (!p.waitForFinished(50))
        out += p.readAllStandardOutput();
    out += p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    // Any output on stderr counts as a failure, even with exit code 0.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.isEmpty())
        throw AppError(QStringLiteral("sqlite3 %1 failed (exit %2): %3")
                           .arg(args.join(u' ').left(200))
                           .arg(p.exitCode())
                           .arg(QString::fromLocal8Bit(err)));
    return out;
}

void copyFile(const QString &from, const QString &to)
{
    writeFile(to, readFile(from));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw AppError(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

namespace {

// A "Name:  <n> kB" line of /proc/self/status, in bytes; -1 when absent.
qint64 statusBytes(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(name + ':')) {
                // From "VmHWM:   12345 kB" this takes the first word after the colon, 12345, and
                // returns 12345 × 1024 bytes.
                const QByteArray kb = line.mid(name.size() + 1).trimmed().split(' ').value(0);
                return kb.toLongLong() * 1024;
            }
        }
    }
    return -1;
}

}  // namespace

qint64 residentFileBytes()
{
    // A missing RssFile line (-1) is reported as 0.
    return std::max<qint64>(0, statusBytes("RssFile"));
}

qint64 peakResidentBytes()
{
    if (const qint64 peak = statusBytes("VmHWM"); peak >= 0)
        return peak;
#ifdef Q_OS_UNIX
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return qint64(usage.ru_maxrss) * 1024;
#endif
    return 0;
}
