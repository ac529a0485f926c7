// TableChange: undoing and doing again, in the game database and in the view.
#include "tablechange_p.h"

#include "errors.h"
#include "gamedatabase.h"
#include "gametables.h"
#include "runcache.h"
#include "sqlquote.h"
#include "tablestore.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace {

// Above this many rows put in or taken out, re-reading the table is cheaper
// than moving its rows one by one (as the navigator's batch deletion decides).
constexpr int kRereadAbove = 200;

// A refusal of the change's own check; the engine's errors come as AppError.
struct Refused {
    QString text;
};

class RowIndex {
public:
    explicit RowIndex(const TableStore &table, size_t lookups)
    {
        // Many rows: one pass over the table instead of a search per row.
        if (lookups > 32)
            for (int p = 0; p < table.rowCount(); ++p)
                m_index.emplace(table.rowId(p), p);
        m_table = &table;
    }
    int physical(qint64 rowId) const
    {
        if (m_index.empty())
            return m_table->physicalOfRowId(rowId);
        auto it = m_index.find(rowId);
        return it == m_index.end() ? -1 : it->second;
    }

private:
    const TableStore *m_table = nullptr;
    std::unordered_map<qint64, int> m_index;
};

}  // namespace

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
    TableStore &table = *m_table;
    if (const QString editing = table.pendingEdit(); !editing.isEmpty())
        throw AppError(refusal(undo, QStringLiteral("“%1”有尚未保存的修改").arg(editing)));
    static const std::vector<FieldType> noColumns;
    static const Rows none(noColumns);
    const Rows &remove = undo ? (m_inserted ? *m_inserted : none) : (m_deleted ? *m_deleted : none);
    const Rows &add = undo ? (m_deleted ? *m_deleted : none) : (m_inserted ? *m_inserted : none);

    try {
        if (table.isMemory()) {
            checkMemory(undo, remove, add);
        } else {
            GameDatabase *db = table.database();
            if (!db || !db->isOpen())
                throw Refused {refusal(undo, QStringLiteral("数据库未打开"))};
            writeTable(*db, undo, remove, add);
        }
    } catch (const Refused &r) {
        throw AppError(r.text);
    } catch (const AppError &e) {
        throw AppError(refusal(undo, e.text()));
    }
    followInTable(undo, remove, add);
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
        if (gameTable(t).name.compare(m_table->tableName(), Qt::CaseInsensitive) == 0)
            return gameTable(t).exportBaseName + QStringLiteral("表");
    return QStringLiteral("“%1”").arg(m_table->objectName());
}

QString TableChange::nameColumn() const
{
    for (GameTable t : kGameTables)
        if (gameTable(t).name.compare(m_table->tableName(), Qt::CaseInsensitive) == 0)
            return gameTable(t).nameColumn;
    return QString();
}

QString TableChange::rowLabel(GameDatabase *db, qint64 rowId, const QString &classId,
                              const QString &name) const
{
    const QString table = m_table->tableName();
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
    sql.table = quoteIdentifier(m_table->tableName());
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

// A change of one row (an edit in the grid, the undo an operator makes most)
// is one statement that checks and writes the row. A change of two rows or
// more goes through a mapping: the engine then finds each row once, and the
// values of a UNIQUE column may move between the rows in any order. Below
// some dozen rows the mapping's own statements cost a little more than single
// writes, but both stay far under a millisecond there, and one path for every
// bulk change keeps the handling of moving values in one place.
void TableChange::updateCells(GameDatabase &db, const Sql &sql, bool undo)
{
    if (!m_cells || m_cells->rowIds.empty())
        return;
    if (m_cells->rowIds.size() == 1) {
        if (!updateRow(db, sql, undo, 0))
            refuseCellsOf(db, undo, 0);
        return;
    }
    if (const std::optional<size_t> row = updateThroughMapping(db, sql, undo))
        refuseCellsOf(db, undo, *row);
}

bool TableChange::updateRow(GameDatabase &db, const Sql &sql, bool undo, size_t row)
{
    const Cells &cells = *m_cells;
    const std::vector<ColumnStore> &expected = undo ? cells.after : cells.before;
    const std::vector<ColumnStore> &target = undo ? cells.before : cells.after;
    QStringList sets, checks;
    for (size_t j = 0; j < cells.columns.size(); ++j) {
        if (!cells.changed[j][row])
            continue;
        sets << QStringLiteral("%1=?").arg(sql.columns[cells.columns[j]]);
        checks << QStringLiteral("%1 IS ?").arg(sql.columns[cells.columns[j]]);
    }
    // Written only while it holds what the change left in it: the check and
    // the write in one step. The table's column compares in its own affinity,
    // as the value was stored. OR ABORT: a constraint declared to replace or
    // ignore on conflict must not act on a collision; the engine's refusal is
    // the answer.
    auto st =
        db.prepare(QStringLiteral("UPDATE OR ABORT %1 SET %2 WHERE rowid=? AND %3")
                       .arg(sql.table, sets.join(u','), checks.join(QStringLiteral(" AND "))));
    int b = 1;
    for (size_t j = 0; j < cells.columns.size(); ++j)
        if (cells.changed[j][row])
            st->bind(b++, target[j].get(int(row)));
    st->bindInt64(b++, cells.rowIds[row]);
    for (size_t j = 0; j < cells.columns.size(); ++j)
        if (cells.changed[j][row])
            st->bind(b++, expected[j].get(int(row)));
    st->execute();
    return db.changes() == 1;
}

void TableChange::refuseCellsOf(GameDatabase &db, bool undo, size_t row) const
{
    const Cells &cells = *m_cells;
    auto exists = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid=?")
                                 .arg(quoteIdentifier(m_table->tableName())));
    exists->bindInt64(1, cells.rowIds[row]);
    const bool there = exists->step();
    // A row that is gone is named by the ClassID the change left in it.
    QString classId;
    const int id = int(m_names.indexOf(QStringLiteral("ClassID")));
    const auto j = std::find(cells.columns.begin(), cells.columns.end(), id);
    if (!there && j != cells.columns.end()) {
        const std::vector<ColumnStore> &expected = undo ? cells.after : cells.before;
        classId = expected[size_t(j - cells.columns.begin())].display(int(row));
    }
    throw Refused {
        changedBehind(undo, rowLabel(&db, cells.rowIds[row], classId, QString()), !there)};
}

// ---- a table in memory -------------------------------------------------------------

void TableChange::checkMemory(bool undo, const Rows &remove, const Rows &add) const
{
    // Nothing but this program changes rows in memory; a mismatch means the
    // rows were put back another way (a reload) and the change no longer fits.
    const TableStore &table = *m_table;
    auto refuse = [&] {
        throw Refused {refusal(undo, QStringLiteral("“%1”已重新载入").arg(table.objectName()))};
    };
    if (!table.holdsRows())
        refuse();
    for (qint64 rowId : remove.rowIds)
        if (table.physicalOfRowId(rowId) < 0)
            refuse();
    for (qint64 rowId : add.rowIds)
        if (table.physicalOfRowId(rowId) >= 0)
            refuse();
    if (!m_cells)
        return;
    const Cells &cells = *m_cells;
    const std::vector<ColumnStore> &expected = undo ? cells.after : cells.before;
    for (size_t i = 0; i < cells.rowIds.size(); ++i) {
        const int p = table.physicalOfRowId(cells.rowIds[i]);
        if (p < 0)
            refuse();
        for (size_t j = 0; j < cells.columns.size(); ++j) {
            const int c = table.columnIndex(m_names[cells.columns[j]]);
            if (cells.changed[j][i] &&
                (c < 0 || !sameStoredValue(table.value(p, c), expected[j].get(int(i)))))
                refuse();
        }
    }
}

// ---- the table's rows ----------------------------------------------------------------

void TableChange::followInTable(bool undo, const Rows &remove, const Rows &add)
{
    TableStore &table = *m_table;
    // A table not read yet reads the rows as the change left them.
    if (!table.holdsRows())
        return;
    // Putting the rows back describes no new change: restore() describes nothing.
    TableStore::Restored what;
    what.text = m_text;
    if (!table.isMemory() && (remove.size() + add.size() > kRereadAbove || table.loading())) {
        // The database holds the result; rows read in the background meanwhile
        // would otherwise come twice.
        what.reread = true;
        table.restore(what);
        return;
    }
    std::vector<int> columnOf;  // the table's column of each column of the change
    for (const QString &name : std::as_const(m_names))
        columnOf.push_back(table.columnIndex(name));
    what.removed = remove.rowIds;
    if (m_cells) {
        const Cells &cells = *m_cells;
        const std::vector<ColumnStore> &target = undo ? cells.before : cells.after;
        const RowIndex index(table, cells.rowIds.size());
        what.cells.reserve(cells.rowIds.size());
        for (size_t i = 0; i < cells.rowIds.size(); ++i) {
            if (index.physical(cells.rowIds[i]) < 0)
                continue;
            for (size_t j = 0; j < cells.columns.size(); ++j) {
                const int c = columnOf[size_t(cells.columns[j])];
                if (cells.changed[j][i] && c >= 0)
                    what.cells.push_back({cells.rowIds[i], c, target[j].get(int(i))});
            }
        }
    }
    what.inserted.reserve(size_t(add.size()));
    for (int i = 0; i < add.size(); ++i) {
        const QVector<QVariant> values = add.row(i);
        QVector<QVariant> row(table.columnCount());
        for (size_t c = 0; c < columnOf.size(); ++c)
            if (columnOf[c] >= 0)
                row[columnOf[c]] = values[qsizetype(c)];
        what.inserted.emplace_back(add.rowIds[size_t(i)], std::move(row));
    }
    table.restore(what);
}
