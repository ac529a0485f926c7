#pragma once
// Writes a plausible game-server tree of our own making: the game database
// (schema data/schema.sql, compiled in), MonItems drop-rate files (GBK, some
// UTF-8 with BOM, some UTF-16 LE, some "#CALL" includes), SuiteItemsList.txt,
// Market_Def/QFunction-0.txt, MonUseItems/, Config.ini with GameName.
// Used by the demo (makedemo), the test fixtures and the benchmark generator.
#include <QString>

struct SampleTreeOptions {
    int items = 300;
    int monsters = 200;
    int skills = 80;
    int suits = 30;
    int dropLinesMin = 5;  // rate lines per drop-rate file
    int dropLinesMax = 25;
    bool mixedEncodings = true;  // some UTF-8 BOM and UTF-16 LE files among the GBK ones
    bool includes = true;  // some "#CALL" includes
    unsigned seed = 20261215;
};

namespace SampleTree {
// The reference schema text.
QString schemaSql();
// Creates an empty game database with the schema at file (parent folders too).
void createDatabase(const QString &file);
// Writes the whole tree under root (created if missing). Throws std::runtime_error on failure.
void write(const QString &root, const SampleTreeOptions &options = {});
}  // namespace SampleTree
