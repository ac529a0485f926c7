// TableChange: undoing and doing again, in the game database and in the view.
#include "tablechange_p.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "gametables.h"
#include "runcache.h"
#include "sqlquote.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// Above this many rows put in or taken out, re-reading the view is cheaper
// than moving its rows one by one (as the navigator's batch deletion decides).
constexpr int kRereadAbove = 200;

// A refusal of the change's own check; the engine's errors come as AppError.
struct Refused {
    QString text;
};

// The columns that carry a UNIQUE index of their own: while a change moves
// their values between rows, a row may have to step aside first.
QSet<QString> uniqueColumns(GameDatabase &db, const QString &table)
{
    QSet<QString> names;
    auto list = db.prepare(QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdentifier(table)));
    QStringList unique;
    while (list->step())
        if (list->int64(2) != 0 && list->int64(4) == 0)  // unique, not partial
            unique << list->text(1);
    for (const QString &index : std::as_const(unique)) {
        auto info = db.prepare(QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdentifier(index)));
        QStringList columns;
        while (info->step())
            columns << info->text(2);
        if (columns.size() == 1)
            names.insert(columns.front().toLower());
    }
    return names;
}

bool integral(const QVariant &v, qint64 *out)
{
    if (!isIntegralVariant(v))
        return false;
    *out = v.toLongLong();
    return true;
}

// Binds a held cell in its own storage class without a QVariant where the
// cell is a plain number: a change of many rows binds several cells a row.
void bindCell(SqlStatement &st, int i, const ColumnStore &store, int p)
{
    if (store.isNull(p)) {
        st.bindNull(i);
        return;
    }
    if (const QVariant *odd = store.oddCell(p)) {
        st.bind(i, *odd);
        return;
    }
    switch (store.kind()) {
    case ColumnStore::Kind::I32:
    case ColumnStore::Kind::I64: st.bindInt64(i, store.integerAt(p)); break;
    case ColumnStore::Kind::Real: st.bindDouble(i, store.realAt(p)); break;
    case ColumnStore::Kind::Text: st.bindText(i, store.textAt(p).toString()); break;
    }
}

// The cell as a whole number, if it is one.
bool integralCell(const ColumnStore &store, int p, qint64 *out)
{
    if (store.isNull(p))
        return false;
    if (const QVariant *odd = store.oddCell(p))
        return integral(*odd, out);
    if (store.kind() != ColumnStore::Kind::I32 && store.kind() != ColumnStore::Kind::I64)
        return false;
    *out = store.integerAt(p);
    return true;
}

class RowIndex {
public:
    explicit RowIndex(const Dataset &view, size_t lookups)
    {
        // Many rows: one pass over the view instead of a search per row.
        if (lookups > 32)
            for (int p = 0; p < view.physicalCount(); ++p)
                m_index.emplace(view.rowId(p), p);
        m_view = &view;
    }
    int physical(qint64 rowId) const
    {
        if (m_index.empty())
            return m_view->physicalOfRowId(rowId);
        auto it = m_index.find(rowId);
        return it == m_index.end() ? -1 : it->second;
    }

private:
    const Dataset *m_view = nullptr;
    std::unordered_map<qint64, int> m_index;
};

}  // namespace

struct TableChange::Sql {
    QString table;  // quoted
    QStringList columns;  // quoted, one per column of the change
};

void TableChange::undo()
{
    apply(true);
}

void TableChange::redo()
{
    apply(false);
}

void TableChange::apply(bool undo)
{
    seal();
    m_notes.clear();
    Dataset &view = *m_view;
    if (!view.openPending() && view.isActive() &&
        (view.state() == Dataset::State::Edit || view.state() == Dataset::State::Insert))
        throw AppError(
            refusal(undo, QStringLiteral("“%1”有尚未保存的修改").arg(view.objectName())));
    static const std::vector<FieldType> noColumns;
    static const Rows none(noColumns);
    const Rows &remove = undo ? (m_inserted ? *m_inserted : none) : (m_deleted ? *m_deleted : none);
    const Rows &add = undo ? (m_deleted ? *m_deleted : none) : (m_inserted ? *m_inserted : none);

    try {
        if (view.isMemory()) {
            checkMemory(undo, remove, add);
        } else {
            GameDatabase *db = view.database();
            if (!db || !db->isOpen())
                throw Refused {refusal(undo, QStringLiteral("数据库未打开"))};
            writeTable(*db, undo, remove, add);
        }
    } catch (const Refused &r) {
        throw AppError(r.text);
    } catch (const AppError &e) {
        throw AppError(refusal(undo, e.text()));
    }
    followInView(undo, remove, add);
    if (undo)
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it)
            (*it)->undo(m_notes);
    else
        for (auto &step : m_steps)
            step->redo(m_notes);
}

QString TableChange::refusal(bool undo, const QString &what) const
{
    return (undo ? QStringLiteral("无法撤销“%1”：%2") : QStringLiteral("无法重做“%1”：%2"))
        .arg(m_text, what);
}

QString TableChange::changedBehind(bool undo, const QString &row, bool gone) const
{
    return QStringLiteral("%1已被其他程序%2，无法%3“%4”")
        .arg(row, gone ? QStringLiteral("删除") : QStringLiteral("修改"),
             undo ? QStringLiteral("撤销") : QStringLiteral("重做"), m_text);
}

QString TableChange::tableLabel() const
{
    for (GameTable t : kGameTables)
        if (gameTable(t).name.compare(m_view->tableName(), Qt::CaseInsensitive) == 0)
            return gameTable(t).exportBaseName + QStringLiteral("表");
    return QStringLiteral("“%1”").arg(m_view->objectName());
}

QString TableChange::nameColumn() const
{
    for (GameTable t : kGameTables)
        if (gameTable(t).name.compare(m_view->tableName(), Qt::CaseInsensitive) == 0)
            return gameTable(t).nameColumn;
    return QString();
}

QString TableChange::rowLabel(GameDatabase *db, qint64 rowId, const QString &classId,
                              const QString &name) const
{
    const QString table = m_view->tableName();
    const QString names = nameColumn();
    QString id = classId;
    QString shown = name;
    if (db && !table.isEmpty()) {
        try {
            auto st = db->prepare(
                QStringLiteral("SELECT ClassID, %1 FROM %2 WHERE rowid=?")
                    .arg(names.isEmpty() ? QStringLiteral("NULL") : quoteIdentifier(names),
                         quoteIdentifier(table)));
            st->bindInt64(1, rowId);
            if (st->step()) {
                id = st->isNull(0) ? QString() : st->text(0);
                shown = st->isNull(1) ? QString() : st->text(1);
            }
        } catch (const AppError &) {
            // A table without ClassID: the rowid names the row.
        }
    }
    if (id.isEmpty())
        return QStringLiteral("%1中 rowid 为 %2 的记录").arg(tableLabel()).arg(rowId);
    return shown.isEmpty()
               ? QStringLiteral("%1中 ClassID %2 的记录").arg(tableLabel(), id)
               : QStringLiteral("%1中 ClassID %2（%3）的记录").arg(tableLabel(), id, shown);
}

// ---- the database ------------------------------------------------------------------

void TableChange::writeTable(GameDatabase &db, bool undo, const Rows &remove, const Rows &add)
{
    Sql sql;
    sql.table = quoteIdentifier(m_view->tableName());
    for (const QString &name : std::as_const(m_names))
        sql.columns << quoteIdentifier(name);
    // Checked and written in one transaction: nobody changes the rows between
    // the check and the writes. A change of many rows writes them and their
    // index entries twice or more (see updateCells): the cache of a renumbering.
    CacheForRun cache(db, 64 * 1024);
    Transaction tx(db);
    removeRows(db, sql, remove, undo);
    updateCells(db, sql, undo);
    addRows(db, sql, add, undo);
    tx.commit();
}

void TableChange::removeRows(GameDatabase &db, const Sql &sql, const Rows &rows, bool undo)
{
    if (rows.size() == 0)
        return;
    // Deleted only while it holds every value it was left with.
    QString text = QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(sql.table);
    for (int c = 0; c < sql.columns.size(); ++c)
        text += QStringLiteral(" AND %1 IS ?%2").arg(sql.columns[c]).arg(c + 2);
    auto st = db.prepare(text);
    auto exists = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid=?").arg(sql.table));
    const int id = m_names.indexOf(QStringLiteral("ClassID"));
    for (int i = 0; i < rows.size(); ++i) {
        const qint64 rowId = rows.rowIds[size_t(i)];
        st->bindInt64(1, rowId);
        for (size_t c = 0; c < rows.cells.size(); ++c)
            st->bind(int(c) + 2, rows.cells[c].get(i));
        st->execute();
        st->reset();
        if (db.changes() == 1)
            continue;
        exists->bindInt64(1, rowId);
        const bool there = exists->step();
        exists->reset();
        const int name = m_names.indexOf(nameColumn());
        const QString label =
            rowLabel(&db, rowId, id >= 0 ? rows.cells[size_t(id)].display(i) : QString(),
                     name >= 0 ? rows.cells[size_t(name)].display(i) : QString());
        throw Refused {changedBehind(undo, label, !there)};
    }
}

void TableChange::addRows(GameDatabase &db, const Sql &sql, const Rows &rows, bool undo)
{
    if (rows.size() == 0)
        return;
    auto taken = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid=?").arg(sql.table));
    QStringList marks;
    for (int c = 0; c < sql.columns.size(); ++c)
        marks << QStringLiteral("?%1").arg(c + 2);
    auto st = db.prepare(QStringLiteral("INSERT INTO %1(rowid, %2) VALUES(?1, %3)")
                             .arg(sql.table, sql.columns.join(u','), marks.join(u',')));
    for (int i = 0; i < rows.size(); ++i) {
        const qint64 rowId = rows.rowIds[size_t(i)];
        taken->bindInt64(1, rowId);
        const bool there = taken->step();
        taken->reset();
        if (there)
            throw Refused {
                QStringLiteral(
                    "%1中记录原来的位置（rowid %2）已被其他程序写入的记录占用，无法%3“%4”")
                    .arg(tableLabel())
                    .arg(rowId)
                    .arg(undo ? QStringLiteral("撤销") : QStringLiteral("重做"), m_text)};
        st->bindInt64(1, rowId);
        for (size_t c = 0; c < rows.cells.size(); ++c)
            st->bind(int(c) + 2, rows.cells[c].get(i));
        st->execute();
        st->reset();
    }
}

void TableChange::updateCells(GameDatabase &db, const Sql &sql, bool undo)
{
    if (!m_cells || m_cells->rowIds.empty())
        return;
    const Cells &cells = *m_cells;
    const size_t k = cells.columns.size();
    const std::vector<ColumnStore> &expected = undo ? cells.after : cells.before;
    const std::vector<ColumnStore> &target = undo ? cells.before : cells.after;

    // One statement per row, which writes the row only while it holds what the
    // change left in it: the check and the write in one step. The table's
    // column compares in its own affinity, as the value was stored.
    std::map<std::vector<bool>, std::unique_ptr<SqlStatement>> statements;
    auto statementFor = [&](const std::vector<bool> &shape) -> SqlStatement & {
        std::unique_ptr<SqlStatement> &st = statements[shape];
        if (!st) {
            QStringList sets, checks;
            int i = 2;  // ?1 is the rowid
            for (size_t j = 0; j < k; ++j)
                if (shape[j])
                    sets << QStringLiteral("%1=?%2").arg(sql.columns[cells.columns[j]]).arg(i++);
            for (size_t j = 0; j < k; ++j)
                if (shape[j])
                    checks
                        << QStringLiteral("%1 IS ?%2").arg(sql.columns[cells.columns[j]]).arg(i++);
            // OR ABORT: a constraint declared to replace or ignore on conflict
            // must not act on a collision; the engine's refusal is the answer.
            st = db.prepare(
                QStringLiteral("UPDATE OR ABORT %1 SET %2 WHERE rowid=?1 AND %3")
                    .arg(sql.table, sets.join(u','), checks.join(QStringLiteral(" AND "))));
        }
        return *st;
    };
    auto exists = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid=?").arg(sql.table));
    const int id = m_names.indexOf(QStringLiteral("ClassID"));
    auto refuseRow = [&](size_t i) {
        exists->bindInt64(1, cells.rowIds[i]);
        const bool there = exists->step();
        exists->reset();
        QString classId;
        const auto j = std::find(cells.columns.begin(), cells.columns.end(), id);
        if (!there && j != cells.columns.end())
            classId = expected[size_t(j - cells.columns.begin())].display(int(i));
        throw Refused {
            changedBehind(undo, rowLabel(&db, cells.rowIds[i], classId, QString()), !there)};
    };

    // The rows of one shape (the columns they change) share a statement.
    std::vector<std::vector<bool>> shapes;
    std::vector<int> shapeOf(cells.rowIds.size());
    for (size_t i = 0; i < cells.rowIds.size(); ++i) {
        std::vector<bool> shape(k);
        for (size_t j = 0; j < k; ++j)
            shape[j] = cells.changed[j][i];
        auto it = std::find(shapes.begin(), shapes.end(), shape);
        shapeOf[i] = int(it - shapes.begin());
        if (it == shapes.end())
            shapes.push_back(std::move(shape));
    }
    std::vector<SqlStatement *> shaped;
    for (const std::vector<bool> &shape : shapes)
        shaped.push_back(&statementFor(shape));

    const StepPlan plan = planSteps(db, sql, undo);
    std::unordered_map<size_t, qint64> parked;  // row → the value it stepped aside to
    std::vector<bool> parkShape(k, false);
    if (plan.column >= 0)
        parkShape[size_t(plan.column)] = true;
    for (const CellStep &step : plan.steps) {
        const size_t i = step.row;
        const int p = int(i);
        if (step.park) {
            // Steps aside from a value another row of the change wants.
            SqlStatement &st = statementFor(parkShape);
            st.bindInt64(1, cells.rowIds[i]);
            st.bindInt64(2, step.parkTo);
            bindCell(st, 3, expected[size_t(plan.column)], p);
            st.execute();
            st.reset();
            if (db.changes() != 1)
                refuseRow(i);
            parked[i] = step.parkTo;
            continue;
        }
        const std::vector<bool> &shape = shapes[size_t(shapeOf[i])];
        SqlStatement &st = *shaped[size_t(shapeOf[i])];
        int b = 1;
        st.bindInt64(b++, cells.rowIds[i]);
        for (size_t j = 0; j < k; ++j)
            if (shape[j])
                bindCell(st, b++, target[j], p);
        const auto aside = parked.empty() ? parked.end() : parked.find(i);
        for (size_t j = 0; j < k; ++j) {
            if (!shape[j])
                continue;
            if (aside != parked.end() && int(j) == plan.column)
                st.bindInt64(b++, aside->second);
            else
                bindCell(st, b++, expected[j], p);
        }
        st.execute();
        st.reset();
        if (db.changes() != 1)
            refuseRow(i);
    }
}

// The order of the rows' writes. A UNIQUE column whose values move between
// rows of the change would collide halfway: a row goes once the value it wants
// is free (the row holding it has moved on), and where rows wait on each other
// in a ring, one steps aside to a number below every one in use first. Rows
// that keep their value of that column go first.
TableChange::StepPlan TableChange::planSteps(GameDatabase &db, const Sql &sql, bool undo) const
{
    const Cells &cells = *m_cells;
    const size_t n = cells.rowIds.size();
    const std::vector<ColumnStore> &expected = undo ? cells.after : cells.before;
    const std::vector<ColumnStore> &target = undo ? cells.before : cells.after;
    StepPlan plan;
    plan.steps.reserve(n);
    const QSet<QString> unique = uniqueColumns(db, m_view->tableName());
    for (size_t j = 0; j < cells.columns.size() && plan.column < 0; ++j)
        if (unique.contains(m_names[cells.columns[j]].toLower()))
            plan.column = int(j);
    if (plan.column < 0) {
        for (size_t i = 0; i < n; ++i)
            plan.steps.push_back({i});
        return plan;
    }
    const auto u = size_t(plan.column);

    std::vector<qint64> cur(n), want(n);
    std::vector<bool> moving(n, false);
    std::unordered_map<qint64, size_t> holder;  // value → the moving row holding it
    for (size_t i = 0; i < n; ++i) {
        if (cells.changed[u][i] && integralCell(expected[u], int(i), &cur[i]) &&
            integralCell(target[u], int(i), &want[i]) && cur[i] != want[i]) {
            moving[i] = true;
            holder.emplace(cur[i], i);
        } else {
            plan.steps.push_back({i});
        }
    }
    std::unordered_map<qint64, size_t> waitingFor;  // value → the row that wants it
    std::vector<size_t> ready, clashing;
    for (size_t i = 0; i < n; ++i) {
        if (!moving[i])
            continue;
        const auto h = holder.find(want[i]);
        if (h == holder.end() || h->second == i)
            ready.push_back(i);
        else if (!waitingFor.emplace(want[i], i).second)
            clashing.push_back(i);  // two rows want one value: the table refuses it
    }
    std::optional<qint64> lowest;
    auto settle = [&](size_t i) {
        // The value the row held is free now for the row that waits for it.
        const auto h = holder.find(cur[i]);
        if (h != holder.end() && h->second == i)
            holder.erase(h);
        const auto w = waitingFor.find(cur[i]);
        if (w != waitingFor.end()) {
            ready.push_back(w->second);
            waitingFor.erase(w);
        }
    };
    for (;;) {
        while (!ready.empty()) {
            const size_t i = ready.back();
            ready.pop_back();
            plan.steps.push_back({i});
            settle(i);
            cur[i] = want[i];
        }
        if (waitingFor.empty())
            break;
        // Every row left waits in a ring: the holder of a wanted value steps aside.
        const auto h = holder.find(waitingFor.begin()->first);
        if (h == holder.end()) {
            // Nobody holds it after all: the row goes, and the table decides.
            ready.push_back(waitingFor.begin()->second);
            waitingFor.erase(waitingFor.begin());
            continue;
        }
        const size_t r = h->second;
        if (!lowest) {
            lowest = *std::min_element(want.begin(), want.end());
            qint64 least = 0;
            if (integral(db.scalar(QStringLiteral("SELECT min(%1) FROM %2")
                                       .arg(sql.columns[cells.columns[u]], sql.table)),
                         &least))
                *lowest = std::min(*lowest, least);
        }
        const qint64 aside = --*lowest;
        plan.steps.push_back({r, aside, true});
        settle(r);
        cur[r] = aside;
    }
    for (size_t i : clashing)
        plan.steps.push_back({i});
    return plan;
}

// ---- a view in memory ---------------------------------------------------------------

void TableChange::checkMemory(bool undo, const Rows &remove, const Rows &add) const
{
    // Nothing but this program changes rows in memory; a mismatch means the
    // rows were put back another way (a reload) and the change no longer fits.
    const Dataset &view = *m_view;
    auto refuse = [&] {
        throw Refused {refusal(undo, QStringLiteral("“%1”已重新载入").arg(view.objectName()))};
    };
    if (!view.isActive())
        refuse();
    for (qint64 rowId : remove.rowIds)
        if (view.physicalOfRowId(rowId) < 0)
            refuse();
    for (qint64 rowId : add.rowIds)
        if (view.physicalOfRowId(rowId) >= 0)
            refuse();
    if (!m_cells)
        return;
    const Cells &cells = *m_cells;
    const std::vector<ColumnStore> &expected = undo ? cells.after : cells.before;
    for (size_t i = 0; i < cells.rowIds.size(); ++i) {
        const int p = view.physicalOfRowId(cells.rowIds[i]);
        if (p < 0)
            refuse();
        for (size_t j = 0; j < cells.columns.size(); ++j) {
            const int c = view.columnIndex(m_names[cells.columns[j]]);
            if (cells.changed[j][i] &&
                (c < 0 || !sameStoredValue(view.storedValue(p, c), expected[j].get(int(i)))))
                refuse();
        }
    }
}

// ---- the view -----------------------------------------------------------------------

void TableChange::followInView(bool undo, const Rows &remove, const Rows &add)
{
    Dataset &view = *m_view;
    // A view not read yet reads the table as the change left it.
    if (view.openPending() || !view.isActive())
        return;
    if (!view.isMemory() && remove.size() + add.size() > kRereadAbove) {
        view.refresh();
        return;
    }
    // Putting the rows back describes no new change.
    Dataset::ChangeSink sink = std::move(view.m_changeSink);
    view.m_changeSink = nullptr;
    TableChange *collecting = std::exchange(view.m_collecting, nullptr);
    view.disableControls();
    try {
        std::vector<int> columnOf;  // the view's column of each column of the change
        for (const QString &name : std::as_const(m_names))
            columnOf.push_back(view.columnIndex(name));
        for (qint64 rowId : remove.rowIds)
            if (const int p = view.physicalOfRowId(rowId); p >= 0)
                view.removeStoredRow(p);
        if (m_cells) {
            const Cells &cells = *m_cells;
            const std::vector<ColumnStore> &target = undo ? cells.before : cells.after;
            const RowIndex index(view, cells.rowIds.size());
            for (size_t i = 0; i < cells.rowIds.size(); ++i) {
                const int p = index.physical(cells.rowIds[i]);
                if (p < 0)
                    continue;
                for (size_t j = 0; j < cells.columns.size(); ++j) {
                    const int c = columnOf[size_t(cells.columns[j])];
                    if (cells.changed[j][i] && c >= 0)
                        view.setStoredValue(p, c, target[j].get(int(i)));
                }
            }
        }
        for (int i = 0; i < add.size(); ++i) {
            const QVector<QVariant> values = add.row(i);
            QVector<QVariant> row(view.columnCount());
            for (size_t c = 0; c < columnOf.size(); ++c)
                if (columnOf[c] >= 0)
                    row[columnOf[c]] = values[qsizetype(c)];
            view.insertStoredRow(add.rowIds[size_t(i)], row);
        }
    } catch (...) {
        view.m_changeSink = std::move(sink);
        view.m_collecting = collecting;
        view.enableControls();
        throw;
    }
    view.m_changeSink = std::move(sink);
    view.m_collecting = collecting;
    view.enableControls();
}
