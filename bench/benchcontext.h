#pragma once
// What every measured operation shares: the generated server tree, a scratch
// folder for the states that are put back before each run, and one data module
// whose datasets are filled once (the views the filters and the export work on).
#include "harness.h"

#include <QString>
#include <QStringList>
#include <memory>

class GameData;

struct BenchSizes {
    int items = 100000;
    int monsters = 20000;
    int skills = 5000;
    int suits = 2000;
    int dropLinesMin = 20;
    int dropLinesMax = 60;
    static BenchSizes scaled(double scale);
};

struct BenchContext {
    BenchContext();
    ~BenchContext();

    BenchSizes sizes;
    QString work;  // scratch folder of this run
    QString root;  // the server root of the generated tree
    QString database;  // its game database (never changed after generation)
    QString scratch(const QString &name) const;  // a path in the scratch folder

    // Writes the tree; the database holds sizes.items items and so on.
    void generate(const BenchSizes &sizes);
    int dropFileCount() const;

    // The data module with the database open and item, monster and skill views
    // filled, as after opening the database in the window.
    GameData &filled();
    void releaseFilled();

    // The monster names in the monster view's order.
    QStringList monsterNames();

private:
    std::unique_ptr<GameData> m_filled;
};

// Each operation: the Korvel side through the code the window runs, the
// baseline through the sqlite3 tool or a plain loop.
BenchOperation loadOperation(BenchContext &ctx);
BenchOperation filterOperation(BenchContext &ctx);
BenchOperation exportOperation(BenchContext &ctx);
BenchOperation importOperation(BenchContext &ctx);
BenchOperation adjustOperation(BenchContext &ctx);
BenchOperation adjustPreviewOperation(BenchContext &ctx);
// Built only with the table tools (renumbering and the duplicates filter).
bool haveTableTools();
BenchOperation renumberOperation(BenchContext &ctx);
// Undoing that renumbering, against the renumbering itself.
BenchOperation undoRenumberOperation(BenchContext &ctx);
// Keyword replace of ten pairs in the item names, and a batch fill of one
// column over every item.
BenchOperation replaceOperation(BenchContext &ctx);
BenchOperation fillOperation(BenchContext &ctx);
// Load, fill and save of the suit list.
BenchOperation suitsOperation(BenchContext &ctx);

// Runs in a child process: opens the database, fills the three datasets, prints
// "peak <bytes> start <bytes>" (VmHWM after filling, and before opening).
int memoryChild(const QString &database);
