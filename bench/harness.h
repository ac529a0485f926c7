#pragma once
// The timing harness of the benchmark: each operation runs through Korvel's own
// code and its baseline (the bare tool doing the same work) in turns, every run
// starting from the same state, and the medians are compared.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct BenchOperation {
    QString name;
    // Puts the state back before a run (not timed).
    std::function<void()> prepareKorvel;
    std::function<void()> runKorvel;
    std::function<void()> prepareBaseline;
    std::function<void()> runBaseline;
    // Optional, after the last run: a line that says what was done (row counts ...).
    std::function<QString()> describe;
};

struct BenchResult {
    QString name;
    std::vector<double> korvelMs;
    std::vector<double> baselineMs;
    // Processor time (user + system, of this process and of the sqlite3 tool),
    // to tell a slow run from a busy machine; empty where it cannot be read.
    std::vector<double> korvelCpuMs;
    std::vector<double> baselineCpuMs;
    double korvelMedian() const;
    double baselineMedian() const;
    double ratio() const;
};

double median(std::vector<double> values);

// Runs korvel and baseline `repetitions` times each, alternating, and prints one
// progress line per run to stderr.
BenchResult runOperation(const BenchOperation &op, int repetitions);

// The sqlite3 command-line tool, run as a separate process. Throws AppError when
// it cannot start, fails or writes to stderr.
struct SqliteCli {
    static QString program();  // "sqlite3" on the PATH (KORVEL_SQLITE3 overrides)
    static void requireAvailable();
    // args after the program; stdin from inFile (empty: none), stdout to outFile
    // (empty: captured and returned; QProcess::nullDevice() to drop it).
    static QByteArray run(const QStringList &args, const QString &inFile = {},
                          const QString &outFile = {});
};

// File helpers for restoring states; all throw AppError.
void copyFile(const QString &from, const QString &to);  // replaces `to`
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Peak resident memory of this process in bytes (VmHWM), 0 where unknown.
qint64 peakResidentBytes();
// Resident pages of mapped files now (libraries, fonts): shared with other
// processes, and the same whatever the data.
qint64 residentFileBytes();
