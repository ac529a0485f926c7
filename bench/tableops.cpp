// Renumbering and the item filters through the table tab's own logic.
#include "tableops.h"
#include "benchcontext.h"

#include "dataset.h"
#include "errors.h"
#include "gamedata.h"
#include "gamedatabase.h"

#include <QFile>
#include <QTextStream>

#ifdef KORVEL_BENCH_TABLES
#include "categories.h"
#include "duplicates.h"
#include "renumber.h"
#include "tablechange.h"
#endif

struct ItemCategoryBench::Impl {
#ifdef KORVEL_BENCH_TABLES
    ItemCategoryFilter filter;
#endif
};

ItemCategoryBench::ItemCategoryBench() : d(std::make_unique<Impl>())
{
}
ItemCategoryBench::~ItemCategoryBench() = default;

void ItemCategoryBench::tick(const QString &name, const QString &condition, Dataset &items)
{
#ifdef KORVEL_BENCH_TABLES
    Q_UNUSED(condition);
    if (!d->filter.isChecked(name))
        d->filter.Execute(name, items);
#else
    // What applyCategoryFilter ends with for a single ticked category.
    Q_UNUSED(name);
    items.applyFilter(condition);
#endif
}

void ItemCategoryBench::reset(Dataset &items)
{
#ifdef KORVEL_BENCH_TABLES
    d->filter.reset();
#endif
    items.clearFilter();
}

bool duplicatesFilterAvailable()
{
#ifdef KORVEL_BENCH_TABLES
    return true;
#else
    return false;
#endif
}

void applyDuplicateNames(GameDatabase &db, Dataset &items)
{
#ifdef KORVEL_BENCH_TABLES
    const QString expression = duplicatesExpression(db, GameTable::Item, 0);
    if (!expression.isEmpty())
        items.applyFilter(expression);
#else
    Q_UNUSED(db);
    Q_UNUSED(items);
    throw AppError(QStringLiteral("the duplicates filter is not built"));
#endif
}

bool haveTableTools()
{
    return duplicatesFilterAvailable();
}

#ifdef KORVEL_BENCH_TABLES

namespace {
// The item numbering the "排序物品" button applies.
constexpr qint64 kFirstItem = 0;
const QString kItemPrefix = QStringLiteral("Item_");
}  // namespace

BenchOperation renumberOperation(BenchContext &ctx)
{
    struct State {
        QString base;  // items with gaps in their numbers, as after deleting some
        QString work;  // the copy each run changes
        QString script;  // the sqlite3 side's UPDATEs
        int updates = 0;
        RenumberResult last;
        std::unique_ptr<GameData> dm;
    };
    auto st = std::make_shared<State>();
    st->base = ctx.scratch(QStringLiteral("renumber-base.db"));
    st->work = ctx.scratch(QStringLiteral("renumber.db"));
    st->script = ctx.scratch(QStringLiteral("renumber.sql"));

    // Every 50th item deleted: from the first gap on, every later row moves down.
    copyFile(ctx.database, st->base);
    {
        GameDatabase db;
        db.open(st->base);
        db.exec(QStringLiteral("delete from item where ClassID % 50 = 7"));
        Dataset items(QStringLiteral("items"));
        items.setTable(&db, QStringLiteral("item"));
        items.open();
        const int id = items.columnIndex(QStringLiteral("ClassID"));
        const int name = items.columnIndex(QStringLiteral("ClassName"));
        QFile out(st->script);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(QStringLiteral("cannot write %1").arg(st->script));
        QTextStream s(&out);
        s << "BEGIN IMMEDIATE;\n";
        // Rows in the view's order; each new number is free by the time its row
        // comes, since every row only moves down.
        for (int r = 0; r < items.recordCount(); ++r) {
            const qint64 target = kFirstItem + r;
            const QString newName = kItemPrefix + QString::number(target);
            if (items.valueAt(r, id).toLongLong() == target && items.textAt(r, name) == newName)
                continue;
            s << "UPDATE item SET ClassID=" << target << ", ClassName='" << newName
              << "' WHERE rowid=" << items.table().rowId(items.physicalRow(r)) << ";\n";
            ++st->updates;
        }
        s << "COMMIT;\n";
    }

    BenchOperation op;
    op.name = QStringLiteral("renumber");
    op.prepareKorvel = [st] {
        st->dm.reset();
        copyFile(st->base, st->work);
        st->dm = std::make_unique<GameData>();
        st->dm->openDatabase(st->work);
        st->dm->UniStdItems.open();
    };
    op.runKorvel = [st] {
        Dataset &items = st->dm->UniStdItems;
        st->last = RenumberRows(items.table(), items.shownStoredRows(), {kFirstItem, kItemPrefix});
    };
    op.prepareBaseline = [st] {
        st->dm.reset();
        copyFile(st->base, st->work);
    };
    op.runBaseline = [st] {
        SqliteCli::run({QStringLiteral("-batch"), QStringLiteral("-bail"), st->work}, st->script);
    };
    op.describe = [st] {
        QString text =
            QStringLiteral("%1 rows, %2 written by Korvel, %3 UPDATEs in the sqlite3 script")
                .arg(st->last.rows)
                .arg(st->last.written)
                .arg(st->updates);
        if (st->last.written != st->updates)
            text += QStringLiteral("  COUNTS DIFFER");
        st->dm.reset();
        return text;
    };
    return op;
}

namespace {

// What a renumbering or its undo may change, in one line per table state.
QString numbersDigest(const QString &database)
{
    GameDatabase db;
    db.open(database);
    return db
        .scalar(QStringLiteral("select count(*) || ' ' || total(ClassID * rowid) || ' ' || "
                               "total(length(ClassName) * rowid) from item"))
        .toString();
}

}  // namespace

BenchOperation undoRenumberOperation(BenchContext &ctx)
{
    struct State {
        QString base;  // items with gaps in their numbers, as for the renumber line
        QString work;
        RenumberResult last;
        int held = 0;  // rows the command holds
        bool undoneWrong = false;
        std::unique_ptr<TableChange> change;
        std::unique_ptr<GameData> dm;
    };
    auto st = std::make_shared<State>();
    st->base = ctx.scratch(QStringLiteral("undo-renumber-base.db"));
    st->work = ctx.scratch(QStringLiteral("undo-renumber.db"));
    copyFile(ctx.database, st->base);
    {
        GameDatabase db;
        db.open(st->base);
        db.exec(QStringLiteral("delete from item where ClassID % 50 = 7"));
    }
    auto open = [st] {
        st->change.reset();
        st->dm.reset();
        copyFile(st->base, st->work);
        st->dm = std::make_unique<GameData>();
        st->dm->openDatabase(st->work);
        st->dm->UniStdItems.open();
    };

    BenchOperation op;
    op.name = QStringLiteral("undo-renumber");
    // Korvel's side undoes the renumbering the window made and kept (not timed).
    op.prepareKorvel = [st, open] {
        open();
        Dataset &items = st->dm->UniStdItems;
        items.table().setChangeSink([st](std::unique_ptr<TableChange> change) {
            st->held = change->rowCount();
            st->change = std::move(change);
        });
        st->last = RenumberRows(items.table(), items.shownStoredRows(), {kFirstItem, kItemPrefix});
        if (!st->change)
            throw AppError(QStringLiteral("the renumbering left no command to undo"));
    };
    op.runKorvel = [st] { st->change->undo(); };
    // The baseline is the renumbering itself, as the renumber line times it.
    op.prepareBaseline = [st, open] {
        // Korvel's run just ended: the table must be as before the renumbering.
        if (numbersDigest(st->work) != numbersDigest(st->base))
            st->undoneWrong = true;
        open();
    };
    op.runBaseline = [st] {
        Dataset &items = st->dm->UniStdItems;
        RenumberRows(items.table(), items.shownStoredRows(), {kFirstItem, kItemPrefix});
    };
    op.describe = [st] {
        st->change.reset();
        st->dm.reset();
        QString text = QStringLiteral("%1 rows renumbered and undone, the command holds %2")
                           .arg(st->last.written)
                           .arg(st->held);
        if (st->undoneWrong || st->held != st->last.written)
            text += QStringLiteral("  UNDO RESULT DIFFERS");
        return text;
    };
    return op;
}

#else

BenchOperation renumberOperation(BenchContext &)
{
    throw AppError(QStringLiteral("renumbering is not built"));
}

BenchOperation undoRenumberOperation(BenchContext &)
{
    throw AppError(QStringLiteral("renumbering is not built"));
}

#endif
