#pragma once
// What the operator waits for, through the real main window offscreen: start-up
// until the item grid shows its first screenful and until it holds every row,
// each keystroke of a search text until the grid shows the result, how long the
// window's event loop is blocked while the three tables are read, and the peak
// memory of the program with the tree open. The window runs in a child process
// (a fresh start each run).
#include "harness.h"

#include <QString>
#include <QStringList>

struct BenchContext;

// The stretches of the start whose blocked event loop is measured: the item
// grid from the window's show until it holds every row, then the monster and
// the skill table from the choice of their tab until their rows are held.
enum StallPhase { ItemsPhase, MonstersPhase, SkillsPhase, StallPhaseCount };

struct WindowResults {
    BenchResult startup;
    BenchResult firstPaint;
    BenchResult keystroke;
    double worstKeyMs = 0;  // slowest key over every run
    std::vector<double> stallMs;  // per run: the longest blocked stretch of any phase
    double longestStallMs[StallPhaseCount] = {};  // per phase, over every run
    qint64 peakBytes = 0;  // of the last run
    qint64 fileBytes = 0;  // mapped files resident at the end of the last run
    qint64 bareWindowPeakBytes = 0;
};

// Runs the window child `repetitions` times against the baselines.
WindowResults runWindowOperations(BenchContext &ctx, const QString &searchText, int repetitions);

// The lines above the table that say what was measured, and the table's lines.
QStringList windowDetailLines(const WindowResults &r, const QString &searchText);
QStringList windowTableLines(const WindowResults &r, qint64 databaseBytes);

// The child: argv "--window-child <search text> <items> <monsters> <skills>"
// (the row counts of the three tables); the server root comes from the
// settings file KORVEL_SETTINGS names. Prints "painted" (first screenful),
// "shown" (every item row held), then "key <ms>" per character, "rows <n>",
// "peak <bytes>", "files <bytes>" and "stall <ms> <ms> <ms>" (per phase).
int windowChild(int argc, char **argv);

// The child: argv "--bare-window-child"; the toolkit's window without the
// program or its data. Prints "peak <bytes>".
int bareWindowChild(int argc, char **argv);
