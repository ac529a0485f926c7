/*
 * Builds the fixture every benchmark operation shares. generate writes a sample server tree under
 * the scratch folder and locates its database. After that, filled creates one data module with the
 * item, monster and skill datasets open on first use, and keeps it until releaseFilled.
 * monsterNames reads through that module, so calling it fills the module if it is not filled yet.
 */
#include "benchcontext.h"

#include "errors.h"
#include "gamedata.h"
#include "sampletree.h"
#include "serverpaths.h"

#include <QDir>
#include <QDirIterator>
#include <algorithm>
#include <cmath>

BenchSizes BenchSizes::scaled(double scale)
{
    BenchSizes s;
    // Each count is rounded and clamped to at least 1. At scale 0.001, items 100000 becomes 100
    // and suits 2000 becomes 2; at scale 0.0001, suits gives 0.2, rounds to 0 and becomes 1.
    auto at = [scale](int full) { return std::max(1, int(std::lround(full * scale))); };
    s.items = at(s.items);
    s.monsters = at(s.monsters);
    s.skills = at(s.skills);
    s.suits = at(s.suits);
    return s;
}

BenchContext::BenchContext() = default;
BenchContext::~BenchContext() = default;

QString BenchContext::scratch(const QString &name) const
{
    return QDir(work).filePath(name);
}

void BenchContext::generate(const BenchSizes &s)
{
    sizes = s;
    root = scratch(QStringLiteral("server"));
    SampleTreeOptions options;
    options.items = s.items;
    options.monsters = s.monsters;
    options.skills = s.skills;
    options.suits = s.suits;
    options.dropLinesMin = s.dropLinesMin;
    options.dropLinesMax = s.dropLinesMax;
    // One encoding for all files, so the plain loop's GBK decode is the same work.
    options.mixedEncodings = false;
    options.includes = true;
    try {
        SampleTree::write(root, options);
    } catch (const std::exception &e) {
        // Generator failures turn into AppError, which main catches and prints with exit status 1.
        throw AppError(QString::fromLocal8Bit(e.what()));
    }
    database = ServerPaths::gameDatabase(root);
    if (!QFileInfo(database).isFile())
        throw AppError(QStringLiteral("the generated tree has no database at %1").arg(database));
}

int BenchContext::dropFileCount() const
{
    return int(QDir(ServerPaths::monItemsFolder(root))
                   .entryList({QStringLiteral("*.txt")}, QDir::Files)
                   .size());
}

GameData &BenchContext::filled()
{
    if (!m_filled) {
        m_filled = std::make_unique<GameData>();
        m_filled->openDatabase(database);
        m_filled->UniStdItems.open();
        m_filled->UniMonster.open();
        m_filled->UniMagic.open();
    }
    return *m_filled;
}

void BenchContext::releaseFilled()
{
    m_filled.reset();
}

QStringList BenchContext::monsterNames()
{
    Dataset &monsters = filled().UniMonster;
    const int name = monsters.columnIndex(QStringLiteral("Name"));
    QStringList names;
    names.reserve(monsters.recordCount());
    for (int r = 0; r < monsters.recordCount(); ++r)
        names << monsters.textAt(r, name);
    return names;
}
