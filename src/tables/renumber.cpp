#include "renumber.h"

#include "backup.h"
#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "renumberplan.h"
#include "setaside.h"
#include "sqltext.h"

#include <optional>
#include <vector>

RenumberRange renumberRange(GameTable table)
{
    const GameTableFacts &t = gameTable(table);
    return {t.firstClassId, t.classNamePrefix};
}

namespace {

// The rows are visited in the order the rings of waiting rows dictate, not in
// table order; with the default page cache of a few megabytes a large table then
// spills dirty pages to disk again and again. A larger cache for the run (a
// setting of this connection only, nothing in the file changes) avoids that.
class CacheForRun {
public:
    CacheForRun(GameDatabase &db, qint64 kib) : m_db(db)
    {
        try {
            m_old = db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
            const qint64 pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
            const qint64 current = m_old < 0 ? -m_old : m_old * pageSize / 1024;
            if (current < kib) {
                db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(-kib));
                m_changed = true;
            }
        } catch (const AppError &) {
            // A smaller cache is slower, never wrong.
        }
    }
    ~CacheForRun()
    {
        if (m_changed) {
            try {
                m_db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(m_old));
            } catch (...) {
            }
        }
    }

private:
    GameDatabase &m_db;
    qint64 m_old = 0;
    bool m_changed = false;
};

}  // namespace

RenumberResult RenumberRows(Dataset &view, const RenumberRange &range,
                            const RenumberProgress &progress)
{
    RenumberResult result;
    GameDatabase *db = view.database();
    if (!db || !view.isActive() || view.tableName().isEmpty())
        throw AppError(QStringLiteral("排序失败：数据表未打开"));
    const int idCol = view.columnIndex(QStringLiteral("ClassID"));
    const int nameCol = view.columnIndex(QStringLiteral("ClassName"));
    if (idCol < 0 || nameCol < 0)
        throw AppError(QStringLiteral("排序失败：数据表没有ClassID或ClassName字段"));

    const int n = view.recordCount();
    result.rows = n;
    if (n == 0)
        return result;
    // Every new number must fit the column before anything is written.
    Dataset::coerce(view.column(idCol), range.first + n - 1);

    auto numberOf = [&](int physical) -> std::optional<qint64> {
        const QVariant v = view.storedValue(physical, idCol);
        bool ok = false;
        const qint64 id = v.isNull() ? 0 : v.toLongLong(&ok);
        return ok ? std::optional<qint64>(id) : std::nullopt;
    };
    RenumberPlanInput in;
    in.first = range.first;
    in.tableIds.reserve(size_t(view.physicalCount()));
    for (int p = 0; p < view.physicalCount(); ++p)
        in.tableIds.push_back(numberOf(p));
    std::vector<int> physical(static_cast<size_t>(n));
    in.ids.reserve(size_t(n));
    in.nameRight.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        physical[size_t(i)] = view.physicalRow(i);
        in.ids.push_back(numberOf(physical[size_t(i)]));
        const QVariant name = view.storedValue(physical[size_t(i)], nameCol);
        in.nameRight.push_back(!name.isNull() &&
                               name.toString() == range.prefix + QString::number(range.first + i));
    }

    const QString table = quoteIdentifier(view.tableName());
    const QString idName = quoteIdentifier(view.column(idCol).name);
    const QString nameName = quoteIdentifier(view.column(nameCol).name);
    {
        const QVariant lowest =
            db->scalar(QStringLiteral("select min(%1) from %2").arg(idName, table));
        if (!lowest.isNull())
            in.lowest = lowest.toLongLong();
    }
    const std::vector<RenumberStep> plan = planRenumbering(in);

    std::vector<int> changed;  // rows whose values were written, for the view afterwards
    try {
        CacheForRun cache(*db, 64 * 1024);
        Transaction tx(*db);
        auto finalSt = db->prepare(
            QStringLiteral("UPDATE %1 SET %2=?, %3=? WHERE rowid=?").arg(table, idName, nameName));
        auto tempSt =
            db->prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?").arg(table, idName));
        int done = 0;
        for (const RenumberStep &step : plan) {
            const qint64 rowid = view.rowId(physical[size_t(step.row)]);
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
            ++done;
            if (progress && (done & 1023) == 0)
                progress(done, n);
        }
        tx.commit();
        result.written = int(changed.size());
        if (progress)
            progress(n, n);
    } catch (const AppError &e) {
        throw AppError(QStringLiteral("排序失败，数据表未作任何修改：") + e.text());
    }

    // The rows are committed; the view takes the new values without re-reading the table.
    const DatasetColumn &idColumn = view.column(idCol);
    const DatasetColumn &nameColumn = view.column(nameCol);
    view.disableControls();
    for (int i : changed) {
        const qint64 target = range.first + i;
        view.setStoredValue(physical[size_t(i)], idCol, Dataset::coerce(idColumn, target));
        view.setStoredValue(physical[size_t(i)], nameCol,
                            Dataset::coerce(nameColumn, range.prefix + QString::number(target)));
    }
    view.refilter();
    view.enableControls();
    return result;
}

RenumberResult RenumberTable(Dataset &view, const RenumberRange &range, const QString &serverRoot,
                             bool liftFilter, const RenumberProgress &progress)
{
    if (!view.isActive() || !view.database())
        throw AppError(QStringLiteral("排序失败：数据表未打开"));
    view.checkBrowseMode();
    const QString backup = BackupDB(view.database(), serverRoot, BackupSort);
    RenumberResult result;
    {
        ViewSetAside aside(view, liftFilter);
        result = RenumberRows(view, range, progress);
    }
    result.backup = backup;
    return result;
}
