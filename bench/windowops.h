#pragma once
// What the operator waits for, through the real main window offscreen: start-up
// until the item grid shows its rows, each keystroke of a search text until the
// grid shows the result, and the peak memory of the program with the tree open.
// The window runs in a child process (a fresh start each run).
#include "harness.h"

#include <QString>

struct BenchContext;

struct WindowResults {
    BenchResult startup;
    BenchResult keystroke;
    double worstKeyMs = 0;  // slowest key over every run
    qint64 peakBytes = 0;  // of the last run
    qint64 fileBytes = 0;  // mapped files resident at the end of the last run
    qint64 bareWindowPeakBytes = 0;
};

// Runs the window child `repetitions` times against the baselines.
WindowResults runWindowOperations(BenchContext &ctx, const QString &searchText, int repetitions);

// The child: argv "--window-child <search text>"; the server root comes from the
// settings file KORVEL_SETTINGS names. Prints "shown", then "key <ms>" per
// character, then "peak <bytes>" and "files <bytes>".
int windowChild(int argc, char **argv, const QString &searchText);

// The child: argv "--bare-window-child"; the toolkit's window without the
// program or its data. Prints "peak <bytes>".
int bareWindowChild(int argc, char **argv);
