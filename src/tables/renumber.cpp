#include "renumber.h"

#include "backup.h"
#include "errors.h"
#include "gamedatabase.h"
#include "renumberplan.h"
#include "runcache.h"
#include "sqltext.h"
#include "tablechange.h"
#include "tablestore.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

RenumberRange renumberRange(GameTable table)
{
    const GameTableFacts &t = gameTable(table);
    return {t.firstClassId, t.classNamePrefix};
}

namespace {

struct SqlNames {
    QString table, id, name;  // quoted
};

// The whole renumbering in two statements over a mapping held in a temporary
// table: each row is looked up once and the indexes are updated in one sweep,
// where a statement per row would search the table and its UNIQUE index anew
// for every row. Any refusal of the engine undoes both statements (and the
// mapping) and returns false; the caller then writes row by row, which either
// succeeds where the engine's row order differs from the plan's or reports the
// engine's refusal itself.
bool applyPasses(GameDatabase &db, const SqlNames &sql, const RenumberRange &range,
                 const std::vector<qint64> &rowIds, const RenumberPasses &passes)
{
    if (passes.write.empty())
        return true;
    const QString map = QStringLiteral("temp.korvel_renumber_map");
    db.exec(QStringLiteral("SAVEPOINT korvel_renumber"));
    try {
        db.exec(QStringLiteral("CREATE TABLE %1(rid INTEGER PRIMARY KEY, id INTEGER NOT NULL, "
                               "park INTEGER)")
                    .arg(map));
        {
            auto insert = db.prepare(QStringLiteral("INSERT INTO %1 VALUES(?, ?, ?)").arg(map));
            auto park = passes.park.begin();
            for (int row : passes.write) {
                insert->bindInt64(1, rowIds[size_t(row)]);
                insert->bindInt64(2, range.first + row);
                if (park != passes.park.end() && park->first == row)
                    insert->bindInt64(3, (park++)->second);
                insert->execute();
                insert->reset();
            }
        }
        // OR ABORT: a constraint declared to replace or ignore on conflict must not
        // act on a collision the plan did not foresee; the row-by-row writing
        // decides those cases as it always did.
        if (!passes.park.empty())
            db.exec(QStringLiteral("UPDATE OR ABORT %1 SET %2 = m.park FROM %3 AS m "
                                   "WHERE %1.rowid = m.rid AND m.park IS NOT NULL")
                        .arg(sql.table, sql.id, map));
        {
            auto move =
                db.prepare(QStringLiteral("UPDATE OR ABORT %1 SET %2 = m.id, %3 = ?1 || m.id "
                                          "FROM %4 AS m WHERE %1.rowid = m.rid")
                               .arg(sql.table, sql.id, sql.name, map));
            move->bindText(1, range.prefix);
            move->execute();
        }
        db.exec(QStringLiteral("DROP TABLE %1").arg(map));
        db.exec(QStringLiteral("RELEASE korvel_renumber"));
        return true;
    } catch (const AppError &e) {
        try {
            db.exec(QStringLiteral("ROLLBACK TO korvel_renumber"));
            db.exec(QStringLiteral("RELEASE korvel_renumber"));
        } catch (const AppError &) {
            // The engine ended the whole transaction itself (a full disk, say):
            // nothing is left to write row by row.
            throw e;
        }
        return false;
    }
}

// Row by row in the order of the plan of renumberplan.h; returns the rows written.
std::vector<int> applySteps(GameDatabase &db, const SqlNames &sql, const RenumberRange &range,
                            const std::vector<qint64> &rowIds,
                            const std::vector<RenumberStep> &plan, int total,
                            const RenumberProgress &progress)
{
    std::vector<int> changed;
    auto finalSt = db.prepare(
        QStringLiteral("UPDATE %1 SET %2=?, %3=? WHERE rowid=?").arg(sql.table, sql.id, sql.name));
    auto tempSt =
        db.prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?").arg(sql.table, sql.id));
    for (const RenumberStep &step : plan) {
        const qint64 rowid = rowIds[size_t(step.row)];
        if (step.park) {
            tempSt->bindInt64(1, step.number);
            tempSt->bindInt64(2, rowid);
            tempSt->execute();
            tempSt->reset();
            continue;
        }
        finalSt->bindInt64(1, step.number);
        finalSt->bindText(2, range.prefix + QString::number(step.number));
        finalSt->bindInt64(3, rowid);
        finalSt->execute();
        finalSt->reset();
        changed.push_back(step.row);
        if (progress && (changed.size() & 1023) == 0)
            progress(int(changed.size()), total);
    }
    return changed;
}

// The rows a plan writes still hold the numbers and names it read (and the
// operator was shown as the old values): a row another program changed or
// deleted since refuses the whole run.
void checkUnchanged(GameDatabase &db, const SqlNames &sql, const TableStore &table, int idCol,
                    int nameCol, const std::vector<int> &physical,
                    const std::vector<qint64> &rowIds, const std::vector<int> &rows)
{
    auto st = db.prepare(
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid=?").arg(sql.id, sql.name, sql.table));
    const auto text = [](const QVariant &v) { return v.isNull() ? QString() : v.toString(); };
    for (int i : rows) {
        st->bindInt64(1, rowIds[size_t(i)]);
        const int p = physical[size_t(i)];
        const bool same =
            st->step() && st->isNull(0) == table.value(p, idCol).isNull() &&
            (st->isNull(0) ? QString() : st->text(0)) == text(table.value(p, idCol)) &&
            st->isNull(1) == table.value(p, nameCol).isNull() &&
            (st->isNull(1) ? QString() : st->text(1)) == text(table.value(p, nameCol));
        st->reset();
        if (!same)
            throw AppError(QStringLiteral("ClassID %1 的记录已被其他程序修改或删除，请刷新后再排序")
                               .arg(text(table.value(p, idCol))));
    }
}

// The renumbering as a change of the table's rows, before anything is written:
// the rows of passes.write with their number and name now and after.
std::unique_ptr<TableChange> describeRenumbering(TableStore &table, const RenumberRange &range,
                                                 int idCol, int nameCol,
                                                 const std::vector<int> &physical,
                                                 const RenumberPlanInput &in,
                                                 const RenumberPasses &passes)
{
    auto change = std::make_unique<TableChange>(table, QStringLiteral("排序"));
    const DatasetColumn &idColumn = table.column(idCol);
    const DatasetColumn &nameColumn = table.column(nameCol);
    for (int i : passes.write) {
        const int p = physical[size_t(i)];
        const qint64 target = range.first + i;
        if (in.ids[size_t(i)] != target)
            change->addCell(in.rowIds[size_t(i)], idCol, table.value(p, idCol),
                            TableStore::coerce(idColumn, target));
        if (!in.nameRight[size_t(i)])
            change->addCell(in.rowIds[size_t(i)], nameCol, table.value(p, nameCol),
                            TableStore::coerce(nameColumn, range.prefix + QString::number(target)));
    }
    change->seal();
    return change;
}

// The rows a renumbering reads before it plans: the plan's input (every
// row's number, and the renumbered rows' numbers and names) and where each
// renumbered row is among the table's stored rows.
struct RenumberedRows {
    RenumberPlanInput in;
    std::vector<int> physical;
    int idCol = -1;
    int nameCol = -1;
    SqlNames names;
};

RenumberedRows readRenumberedRows(const TableStore &table, const std::vector<int> &renumbered,
                                  GameDatabase &db, const RenumberRange &range, int idCol,
                                  int nameCol)
{
    const int n = int(renumbered.size());
    RenumberedRows rows;
    rows.idCol = idCol;
    rows.nameCol = nameCol;
    RenumberPlanInput &in = rows.in;
    auto numberOf = [&](int physical) -> std::optional<qint64> {
        const QVariant v = table.value(physical, idCol);
        bool ok = false;
        const qint64 id = v.isNull() ? 0 : v.toLongLong(&ok);
        return ok ? std::optional<qint64>(id) : std::nullopt;
    };
    in.first = range.first;
    in.tableIds.reserve(size_t(table.rowCount()));
    for (int p = 0; p < table.rowCount(); ++p)
        in.tableIds.push_back(numberOf(p));
    rows.physical.resize(size_t(n));
    in.ids.reserve(size_t(n));
    in.nameRight.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const int physical = rows.physical[size_t(i)] = renumbered[size_t(i)];
        in.ids.push_back(numberOf(physical));
        const QVariant name = table.value(physical, nameCol);
        in.nameRight.push_back(!name.isNull() &&
                               name.toString() == range.prefix + QString::number(range.first + i));
    }
    rows.names = {quoteIdentifier(table.tableName()), quoteIdentifier(table.column(idCol).name),
                  quoteIdentifier(table.column(nameCol).name)};
    const QVariant lowest =
        db.scalar(QStringLiteral("select min(%1) from %2").arg(rows.names.id, rows.names.table));
    if (!lowest.isNull())
        in.lowest = lowest.toLongLong();
    in.rowIds.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        in.rowIds.push_back(table.rowId(rows.physical[size_t(i)]));
    return rows;
}

// The new number and name of each written row, for the table's rows once
// the transaction has committed.
void noteRenumbered(TableStore::Write &write, const RenumberRange &range,
                    const RenumberedRows &rows, const std::vector<int> &changed)
{
    const TableStore &table = write.table();
    const DatasetColumn &idColumn = table.column(rows.idCol);
    const DatasetColumn &nameColumn = table.column(rows.nameCol);
    write.reserve(changed.size() * 2);
    for (int i : changed) {
        const qint64 target = range.first + i;
        const int physical = rows.physical[size_t(i)];
        write.set(physical, rows.idCol, TableStore::coerce(idColumn, target));
        write.set(physical, rows.nameCol,
                  TableStore::coerce(nameColumn, range.prefix + QString::number(target)));
    }
}

// Writes the plan in one transaction; the rows whose values were written. The
// table takes the new values once it has committed, without re-reading the
// table, as one step on the table's undo stack holding the old numbers and names.
std::vector<int> writeRenumbering(GameDatabase &db, TableStore &table, const RenumberRange &range,
                                  const RenumberedRows &rows, const RenumberPasses &passes,
                                  bool describe, const RenumberProgress &progress,
                                  const std::function<void()> &beforeCommit)
{
    const int n = int(rows.physical.size());
    std::vector<int> changed;
    bool committing = false;
    try {
        CacheForRun cache(db, 64 * 1024);
        TableStore::Write write(table, QStringLiteral("排序"));
        if (progress)
            progress(0, n);
        if (describe)
            checkUnchanged(db, rows.names, table, rows.idCol, rows.nameCol, rows.physical,
                           rows.in.rowIds, passes.write);
        if (applyPasses(db, rows.names, range, rows.in.rowIds, passes))
            changed = passes.write;
        else
            changed = applySteps(db, rows.names, range, rows.in.rowIds, planRenumbering(rows.in), n,
                                 progress);
        noteRenumbered(write, range, rows, changed);
        if (beforeCommit) {
            committing = true;
            beforeCommit();
            committing = false;
        }
        write.commit();
    } catch (const AppError &e) {
        if (committing)
            throw;
        throw AppError(QStringLiteral("排序失败，数据表未作任何修改：") + e.text());
    }
    if (progress)
        progress(n, n);
    return changed;
}

// RenumberRows with two hooks: start runs once the plan is made and before
// anything is written, with the plan described as a change when describe is
// set (false from start: nothing is written); beforeCommit runs just before
// the commit (an error it throws rolls everything back and reaches the caller
// as it is).
RenumberResult renumberRows(TableStore &table, const std::vector<int> &renumbered,
                            const RenumberRange &range, const RenumberProgress &progress,
                            const std::function<void()> &beforeCommit,
                            const std::function<bool(TableChange *)> &start = {},
                            bool describe = false)
{
    RenumberResult result;
    GameDatabase *db = table.database();
    if (!db || !table.holdsRows() || table.tableName().isEmpty())
        throw AppError(QStringLiteral("排序失败：数据表未打开"));
    // Never over part of the table: the caller waits for rows still read in the background.
    if (table.loading())
        throw AppError(QStringLiteral("排序失败：数据表尚未读完"));
    const int idCol = table.columnIndex(QStringLiteral("ClassID"));
    const int nameCol = table.columnIndex(QStringLiteral("ClassName"));
    if (idCol < 0 || nameCol < 0)
        throw AppError(QStringLiteral("排序失败：数据表没有ClassID或ClassName字段"));
    for (int p : renumbered)
        if (p < 0 || p >= table.rowCount())
            throw AppError(QStringLiteral("排序失败：没有第 %1 条记录").arg(p + 1));

    const int n = int(renumbered.size());
    result.rows = n;
    if (n == 0) {
        if (start) {
            std::unique_ptr<TableChange> none;
            if (describe)
                none = std::make_unique<TableChange>(table, QStringLiteral("排序"));
            result.cancelled = !start(none.get());
        }
        return result;
    }
    // Every new number must fit the column before anything is written.
    TableStore::coerce(table.column(idCol), range.first + n - 1);

    RenumberedRows rows = readRenumberedRows(table, renumbered, *db, range, idCol, nameCol);
    const RenumberPasses passes = planRenumberingPasses(rows.in);
    if (start) {
        std::unique_ptr<TableChange> plan;
        if (describe)
            plan =
                describeRenumbering(table, range, idCol, nameCol, rows.physical, rows.in, passes);
        if (!start(plan.get())) {
            result.cancelled = true;
            return result;
        }
    }
    const std::vector<int> changed =
        writeRenumbering(*db, table, range, rows, passes, describe, progress, beforeCommit);
    result.written = int(changed.size());
    return result;
}

}  // namespace

RenumberResult RenumberRows(TableStore &table, const std::vector<int> &rows,
                            const RenumberRange &range, const RenumberProgress &progress)
{
    return renumberRows(table, rows, range, progress, {});
}

RenumberResult RenumberTable(TableStore &table, const std::vector<int> &rows,
                             const RenumberRange &range, const QString &serverRoot,
                             const RenumberProgress &progress, const ConfirmChange &confirm)
{
    if (!table.holdsRows() || !table.database())
        throw AppError(QStringLiteral("排序失败：数据表未打开"));
    RefuseReadOnly(table.database());
    // The copy is made once the operator has seen the plan and wants it written;
    // it is checked while the rows are written, nothing is committed before it has
    // passed, and a copy that fails leaves the table as it was.
    std::optional<CheckedBackup> backup;
    auto start = [&](TableChange *plan) {
        if (confirm && !confirm(*plan, {}))
            return false;
        backup.emplace(table.database(), serverRoot, BackupSort);
        return true;
    };
    const RenumberResult result = renumberRows(
        table, rows, range, progress, [&] { backup->wait(); }, start, bool(confirm));
    if (result.cancelled)
        return result;
    RenumberResult done = result;
    done.backup = backup->wait();  // also for a table without rows, which commits nothing
    return done;
}
