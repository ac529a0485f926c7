#include "renumber.h"

#include "backup.h"
#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "setup.h"
#include "setaside.h"
#include "sqltext.h"

#include <deque>
#include <unordered_map>
#include <vector>

RenumberRange renumberRange(GameTable table)
{
    const GameTableFacts &t = gameTable(table);
    return {t.firstClassId, t.classNamePrefix};
}

namespace {

struct Row {
    int physical = 0;
    qint64 rowid = 0;
    qint64 target = 0;
    qint64 cur = 0;
    bool hasCur = false;  // a NULL or non-numeric ClassID holds no number
    bool idDone = false;
    bool nameDone = false;
};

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

RenumberResult RenumberRows(Dataset &view, const RenumberRange &range, const RenumberProgress &progress)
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

    // How many rows of the whole table hold each number now.
    std::unordered_map<qint64, int> held;
    held.reserve(size_t(view.physicalCount()) * 2);
    for (int p = 0; p < view.physicalCount(); ++p) {
        const QVariant v = view.storedValue(p, idCol);
        bool ok = false;
        const qint64 id = v.isNull() ? 0 : v.toLongLong(&ok);
        if (ok)
            ++held[id];
    }

    std::vector<Row> rows(static_cast<size_t>(n));
    std::unordered_map<qint64, int> waitingFor;  // number wanted → row that wants it
    std::deque<int> ready;
    for (int i = 0; i < n; ++i) {
        Row &r = rows[size_t(i)];
        r.physical = view.physicalRow(i);
        r.rowid = view.rowId(r.physical);
        r.target = range.first + i;
        const QVariant id = view.storedValue(r.physical, idCol);
        bool ok = false;
        r.cur = id.isNull() ? 0 : id.toLongLong(&ok);
        r.hasCur = ok;
        r.idDone = r.hasCur && r.cur == r.target;
        const QVariant name = view.storedValue(r.physical, nameCol);
        r.nameDone = !name.isNull() && name.toString() == range.prefix + QString::number(r.target);
        if (!r.idDone) {
            if (held[r.target] == 0)
                ready.push_back(i);
            else
                waitingFor[r.target] = i;
        }
    }

    const QString table = quoteIdentifier(view.tableName());
    const QString idName = quoteIdentifier(view.column(idCol).name);
    const QString nameName = quoteIdentifier(view.column(nameCol).name);
    qint64 temp = range.first;
    {
        const QVariant lowest = db->scalar(QStringLiteral("select min(%1) from %2").arg(idName, table));
        if (!lowest.isNull())
            temp = qMin(temp, lowest.toLongLong());
    }
    --temp;

    std::vector<int> changed;  // rows whose values were written, for the view afterwards
    try {
        CacheForRun cache(*db, 64 * 1024);
        Transaction tx(*db);
        auto finalSt = db->prepare(QStringLiteral("UPDATE %1 SET %2=?, %3=? WHERE rowid=?")
                                       .arg(table, idName, nameName));
        auto tempSt = db->prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?").arg(table, idName));
        int done = 0;
        auto report = [&] {
            if (progress && (done & 1023) == 0)
                progress(done, n);
        };
        auto writeFinal = [&](int i) {
            Row &r = rows[size_t(i)];
            finalSt->bindInt64(1, r.target);
            finalSt->bindText(2, range.prefix + QString::number(r.target));
            finalSt->bindInt64(3, r.rowid);
            finalSt->execute();
            finalSt->reset();
            changed.push_back(i);
            ++done;
            report();
        };
        auto settle = [&](int i) {
            // Row i took its number; the one it gave up may be what another row waits for.
            Row &r = rows[size_t(i)];
            if (r.hasCur) {
                auto h = held.find(r.cur);
                if (h != held.end() && --h->second == 0) {
                    auto w = waitingFor.find(r.cur);
                    if (w != waitingFor.end()) {
                        ready.push_back(w->second);
                        waitingFor.erase(w);
                    }
                }
            }
            ++held[r.target];
            r.cur = r.target;
            r.hasCur = true;
            r.idDone = r.nameDone = true;
        };

        // Rows that keep their number but need their name.
        for (int i = 0; i < n; ++i) {
            if (rows[size_t(i)].idDone && !rows[size_t(i)].nameDone) {
                writeFinal(i);
                rows[size_t(i)].nameDone = true;
            }
        }
        size_t cursor = 0;  // next candidate for breaking a ring of waiting rows
        for (;;) {
            while (!ready.empty()) {
                const int i = ready.front();
                ready.pop_front();
                writeFinal(i);
                settle(i);
            }
            if (waitingFor.empty())
                break;
            // Every row left waits for a number another row holds. Park one row whose
            // number is wanted (and held by it alone) on a temporary number; that frees
            // the number for the row that waits on it.
            bool parked = false;
            for (; cursor < rows.size(); ++cursor) {
                Row &r = rows[cursor];
                if (r.idDone || !r.hasCur || held[r.cur] != 1)
                    continue;
                auto w = waitingFor.find(r.cur);
                if (w == waitingFor.end())
                    continue;
                tempSt->bindInt64(1, temp);
                tempSt->bindInt64(2, r.rowid);
                tempSt->execute();
                tempSt->reset();
                held[r.cur] = 0;
                r.cur = temp--;  // below every number in use: nobody holds or wants it
                ready.push_back(w->second);
                waitingFor.erase(w);
                parked = true;
                ++cursor;
                break;
            }
            if (!parked)
                break;
        }
        // What still waits is held by rows outside the renumbered set (or by several
        // rows at once); write it anyway and let the table's constraints decide.
        for (auto &[number, i] : waitingFor) {
            Q_UNUSED(number);
            writeFinal(i);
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
        const Row &r = rows[size_t(i)];
        view.setStoredValue(r.physical, idCol, Dataset::coerce(idColumn, r.target));
        view.setStoredValue(r.physical, nameCol,
                            Dataset::coerce(nameColumn, range.prefix + QString::number(r.target)));
    }
    view.refilter();
    view.enableControls();
    return result;
}

RenumberResult RenumberTable(Dataset &view, const RenumberRange &range, bool liftCategoryFilter,
                             const RenumberProgress &progress)
{
    if (!view.isActive() || !view.database())
        throw AppError(QStringLiteral("排序失败：数据表未打开"));
    view.checkBrowseMode();
    const QString backup = BackupDB(view.database(), Setup().Path, BackupSort);
    RenumberResult result;
    {
        ViewSetAside aside(view, liftCategoryFilter && !Setup().FieldSeach.isEmpty());
        result = RenumberRows(view, range, progress);
    }
    result.backup = backup;
    return result;
}
