#include "rowdelete.h"

#include "gamedatabase.h"
#include "sqltext.h"
#include "tablechange.h"
#include "tablestore.h"

#include <QString>
#include <algorithm>
#include <memory>

namespace {

// Above this many rows the table reads its rows again after the delete: taking
// each out of the per-column storage moves every row after it, and many such
// moves cost more than one read.
constexpr size_t kRereadAbove = 200;

// One DELETE per row by rowid; the rows, as the database holds them, go into
// the change first.
void deleteFromDatabase(TableStore &table, GameDatabase &db, const std::vector<qint64> &rowIds,
                        TableChange *change)
{
    const QString name = quoteIdentifier(table.tableName());
    auto del = db.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(name));
    auto read = change
                    ? db.prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid=?").arg(name))
                    : nullptr;
    for (qint64 id : rowIds) {
        if (read) {
            read->bindInt64(1, id);
            change->addDeletedRows(*read);
            read->reset();
        }
        del->bindInt64(1, id);
        del->execute();
        del->reset();
    }
}

}  // namespace

int DeleteRows(TableStore &table, const std::vector<int> &rows)
{
    std::vector<int> places;
    places.reserve(rows.size());
    for (int p : rows)
        if (p >= 0 && p < table.rowCount())
            places.push_back(p);
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (places.empty())
        return 0;
    std::vector<qint64> rowIds;
    rowIds.reserve(places.size());
    for (int p : places)
        rowIds.push_back(table.rowId(p));

    const QString text = QStringLiteral("删除 %1 条记录").arg(places.size());
    std::unique_ptr<TableChange> change;
    if (table.keepsChanges())
        change = std::make_unique<TableChange>(table, text);
    if (GameDatabase *db = table.database()) {
        Transaction tx(*db);
        deleteFromDatabase(table, *db, rowIds, change.get());
        tx.commit();
    } else if (change) {
        for (int p : places)
            change->addDeletedRow(table.rowId(p), table.row(p));
    }
    table.recordChange(std::move(change));

    TableStore::Restored gone;
    gone.text = text;
    gone.removed = std::move(rowIds);
    gone.reread = table.database() && places.size() > kRereadAbove;
    table.restore(gone);
    return int(places.size());
}
