// The operations that read the game database: filling the datasets, the item
// filters and the export.
#include "benchcontext.h"
#include "tableops.h"

#include "errors.h"
#include "gamedata.h"
#include "sqlquote.h"
#include "tableexport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace {

// The condition of the item category 武器 (weapons), as the side bar ticks it.
const QString kWeaponCategory = QStringLiteral("武器");
// The same condition text drives the side-bar filter and the sqlite3 count, so the two row counts
// can be compared.
const QString kWeaponCondition = QStringLiteral("Stdmode=5 or Stdmode=6");

}  // namespace

BenchOperation loadOperation(BenchContext &ctx)
{
    // A shared pointer to a unique_ptr lets each preparation replace the module while every
    // closure sees the current one.
    auto dm = std::make_shared<std::unique_ptr<GameData>>();
    BenchOperation op;
    op.name = QStringLiteral("load");
    // Destroys the previous run's module and builds an empty one outside the timing, so each timed
    // run opens the database from scratch.
    op.prepareKorvel = [dm] {
        dm->reset();
        *dm = std::make_unique<GameData>();
    };
    op.runKorvel = [dm, &ctx] {
        GameData &m = **dm;
        m.openDatabase(ctx.database);
        m.UniStdItems.open();
        m.UniMonster.open();
        m.UniMagic.open();
    };
    // Only frees the module, so no filled module stays in memory while sqlite3 runs.
    op.prepareBaseline = [dm] { dm->reset(); };
    op.runBaseline = [&ctx] {
        // Reads every row of the three tables and sends the output to the null device, so the
        // baseline time is reading and formatting only.
        SqliteCli::run(
            {QStringLiteral("-batch"), ctx.database,
             QStringLiteral("select * from item; select * from monster; select * from skill")},
            {}, QProcess::nullDevice());
    };
    op.describe = [&ctx] {
        return QStringLiteral("%1 items, %2 monsters, %3 skills into the three datasets")
            .arg(ctx.sizes.items)
            .arg(ctx.sizes.monsters)
            .arg(ctx.sizes.skills);
    };
    return op;
}

BenchOperation filterOperation(BenchContext &ctx)
{
    struct State {
        std::vector<double> categoryMs, duplicatesMs;
        // -1 remains when the duplicates filter is not built.
        int categoryRows = -1, duplicateRows = -1;
        QByteArray baselineOut;
        ItemCategoryBench categories;
    };
    auto st = std::make_shared<State>();
    BenchOperation op;
    op.name = QStringLiteral("filter");
    op.prepareKorvel = [st, &ctx] {
        Dataset &items = ctx.filled().UniStdItems;
        st->categories.reset(items);
    };
    op.runKorvel = [st, &ctx] {
        GameData &dm = ctx.filled();
        Dataset &items = dm.UniStdItems;
        QElapsedTimer t;
        t.start();
        // categoryMs covers only the tick. The time after restart covers the duplicates filter; it
        // is pushed even when that filter is not built, and then measures almost nothing.
        st->categories.tick(kWeaponCategory, kWeaponCondition, items);
        st->categoryRows = items.recordCount();
        st->categoryMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        if (duplicatesFilterAvailable()) {
            // The item tab's "重复物品名字" replaces the category filter with its own.
            applyDuplicateNames(dm.UniConnection1, items);
            st->duplicateRows = items.recordCount();
        }
        st->duplicatesMs.push_back(double(t.nsecsElapsed()) / 1e6);
    };
    op.prepareBaseline = [st, &ctx] { st->categories.reset(ctx.filled().UniStdItems); };
    op.runBaseline = [st, &ctx] {
        QString sql = QStringLiteral("select count(*) from item where ") + kWeaponCondition + u';';
        if (duplicatesFilterAvailable())
            sql += QStringLiteral(" select count(*) from item where Name in "
                                  "(select Name from item group by Name having count(*)>1);");
        // Both counts come back from one call, one per line, and describe reads them later.
        st->baselineOut = SqliteCli::run({QStringLiteral("-batch"), ctx.database, sql});
    };
    op.describe = [st, &ctx] {
        // Resets the item filter, so the shared items dataset is left unfiltered for the
        // operations that follow.
        st->categories.reset(ctx.filled().UniStdItems);
        const QList<QByteArray> counts = st->baselineOut.trimmed().split('\n');
        QString text = QStringLiteral("category %1: %2 rows in %3 ms (sqlite3 counts %4)")
                           .arg(kWeaponCategory)
                           .arg(st->categoryRows)
                           .arg(median(st->categoryMs), 0, 'f', 1)
                           .arg(QString::fromLatin1(counts.value(0)));
        if (duplicatesFilterAvailable())
            text += QStringLiteral("; duplicate names: %1 rows in %2 ms (sqlite3 counts %3)")
                        .arg(st->duplicateRows)
                        .arg(median(st->duplicatesMs), 0, 'f', 1)
                        .arg(QString::fromLatin1(counts.value(1)));
        else
            text += QStringLiteral("; duplicates filter not built (no table tools)");
        // The module's row counts are compared with the sqlite3 counts as text. A mismatch is
        // flagged on the line and not thrown.
        if (QString::number(st->categoryRows).toLatin1() != counts.value(0).trimmed() ||
            (duplicatesFilterAvailable() &&
             QString::number(st->duplicateRows).toLatin1() != counts.value(1).trimmed()))
            text += QStringLiteral("  ROW COUNTS DIFFER");
        return text;
    };
    return op;
}

BenchOperation exportOperation(BenchContext &ctx)
{
    struct State {
        QString file;
        QStringList columns;
        int rows = 0;
    };
    auto st = std::make_shared<State>();
    const QString folder = ctx.scratch(QStringLiteral("export"));
    QDir().mkpath(folder);
    BenchOperation op;
    op.name = QStringLiteral("export");
    // Clears the filter and the search text, so the export covers every item whatever the filter
    // operation left.
    op.prepareKorvel = [&ctx] {
        Dataset &items = ctx.filled().UniStdItems;
        items.clearFilter();
        items.setSearchText(QString());
    };
    op.runKorvel = [st, &ctx, folder] {
        ExportOptions o;
        o.table = GameTable::Item;
        o.folder = folder;
        Dataset &items = ctx.filled().UniStdItems;
        // Exports only the rows shown now, which after the preparation are all items.
        st->file = ExportTable(items.table(), items.shownStoredRows(), o);
        st->rows = ctx.filled().UniStdItems.recordCount();
    };
    op.prepareBaseline = [st, &ctx] {
        // The column list is built once, at the first preparation, from the dataset's columns;
        // later preparations reuse it.
        if (st->columns.isEmpty()) {
            // SQLite text carries the columns from the third to the last.
            const Dataset &items = ctx.filled().UniStdItems;
            for (int c = 2; c < items.columnCount(); ++c)
                st->columns << quoteIdentifier(items.column(c).name);
        }
    };
    op.runBaseline = [st, &ctx, folder] {
        // sqlite3 writes ';'-separated rows straight into a file in the export folder, and the
        // file is overwritten on each run.
        SqliteCli::run(
            {QStringLiteral("-batch"), QStringLiteral("-separator"), QStringLiteral(";"),
             ctx.database,
             QStringLiteral("select ") + st->columns.join(u',') + QStringLiteral(" from item")},
            {}, QDir(folder).filePath(QStringLiteral("sqlite3-export.txt")));
    };
    op.describe = [st, folder] {
        return QStringLiteral(
                   "%1 rows, %2 columns; Korvel wrote %3 bytes (GBK), sqlite3 %4 bytes (UTF-8)")
            .arg(st->rows)
            .arg(st->columns.size())
            .arg(QFileInfo(st->file).size())
            .arg(QFileInfo(QDir(folder).filePath(QStringLiteral("sqlite3-export.txt"))).size());
    };
    return op;
}

// Reads the peak before anything is opened and again after filling. It prints both, with the total
// row count of the three datasets, on one line that measureMemory splits on spaces.
int memoryChild(const QString &database)
{
    const qint64 start = peakResidentBytes();
    GameData dm;
    dm.openDatabase(database);
    dm.UniStdItems.open();
    dm.UniMonster.open();
    dm.UniMagic.open();
    std::printf("peak %lld start %lld rows %d\n", static_cast<long long>(peakResidentBytes()),
                static_cast<long long>(start),
                dm.UniStdItems.recordCount() + dm.UniMonster.recordCount() +
                    dm.UniMagic.recordCount());
    std::fflush(stdout);
    return 0;
}
