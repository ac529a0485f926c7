// Import of SQLite text into the item table.
#include "benchcontext.h"

#include "errors.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "tableexport.h"
#include "tableimport.h"
#include "tablestore.h"

#include <QFile>

BenchOperation importOperation(BenchContext &ctx)
{
    struct State {
        QString text;  // the pasted text: one SQLite-text line per item
        QString work;  // the copy each run appends to
        QString script;  // the sqlite3 side's INSERTs
        ImportResult last;
        std::unique_ptr<GameDatabase> db;
        std::unique_ptr<TableStore> items;  // the rows, read as the item grid holds them
    };
    auto st = std::make_shared<State>();
    st->work = ctx.scratch(QStringLiteral("import.db"));
    st->script = ctx.scratch(QStringLiteral("import.sql"));

    // The items as the export writes them: what an operator pastes back.
    {
        Dataset &items = ctx.filled().UniStdItems;
        items.clearFilter();
        ExportOptions o;
        o.table = GameTable::Item;
        st->text = buildExportText(items.table(), items.shownStoredRows(), o);
    }
    // The INSERTs of exactly the rows the import stores: import once into a
    // probe copy and let sqlite3 write the new rows as statements.
    {
        const QString probe = ctx.scratch(QStringLiteral("import-probe.db"));
        copyFile(ctx.database, probe);
        qint64 before = 0;
        {
            GameDatabase db;
            db.open(probe);
            before =
                db.scalar(QStringLiteral("select coalesce(max(rowid), 0) from item")).toLongLong();
            TableStore items;
            items.setTable(&db, QStringLiteral("item"));
            ImportText(items, GameTable::Item, st->text, ImportOptions {});
        }
        const QString inserts = ctx.scratch(QStringLiteral("import-inserts.sql"));
        SqliteCli::run({QStringLiteral("-batch"), QStringLiteral("-cmd"),
                        QStringLiteral(".mode insert item"), probe,
                        QStringLiteral("select * from item where rowid > %1").arg(before)},
                       {}, inserts);
        writeFile(st->script, "BEGIN IMMEDIATE;\n" + readFile(inserts) + "COMMIT;\n");
    }

    BenchOperation op;
    op.name = QStringLiteral("import");
    // Timed: the rows stored and put into the table's rows, which a grid shows.
    op.prepareKorvel = [st, &ctx] {
        st->items.reset();
        st->db.reset();
        copyFile(ctx.database, st->work);
        st->db = std::make_unique<GameDatabase>();
        st->db->open(st->work);
        st->items = std::make_unique<TableStore>();
        st->items->setTable(st->db.get(), QStringLiteral("item"));
        st->items->read();
    };
    op.runKorvel = [st] {
        st->last = ImportText(*st->items, GameTable::Item, st->text, ImportOptions {});
    };
    op.prepareBaseline = [st, &ctx] {
        st->items.reset();
        st->db.reset();
        copyFile(ctx.database, st->work);
    };
    op.runBaseline = [st] {
        SqliteCli::run({QStringLiteral("-batch"), QStringLiteral("-bail"), st->work}, st->script);
    };
    op.describe = [st] {
        st->items.reset();
        st->db.reset();
        const int lines = int(splitImportText(st->text).size());
        return QStringLiteral("%1 lines, %2 rows stored by Korvel (from ClassID %3)")
            .arg(lines)
            .arg(st->last.rows)
            .arg(st->last.firstNumber);
    };
    return op;
}
