// TableChange: undoing and doing again, in the game database and in the view.
#include "tablechange_p.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "gametables.h"
#include "sqlquote.h"

#include <QSet>
#include <algorithm>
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
        throw AppError(refusal(undo, QStringLiteral("“%1”有尚未保存的修改").arg(view.objectName())));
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
    return shown.isEmpty() ? QStringLiteral("%1中 ClassID %2 的记录").arg(tableLabel(), id)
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
    // the check and the writes.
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
            throw Refused {QStringLiteral("%1中记录原来的位置（rowid %2）已被其他程序写入的记录占用，无法%3“%4”")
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
    const size_t n = cells.rowIds.size();
    const std::vector<ColumnStore> &expected = undo ? cells.after : cells.before;
    const std::vector<ColumnStore> &target = undo ? cells.before : cells.after;

    // Rows that move a value of a UNIQUE column to another row of this change
    // would collide with it halfway, whatever order the engine writes in: the
    // rows whose value another row wants step aside to a number below every
    // one in use first.
    const QSet<QString> unique = uniqueColumns(db, m_view->tableName());
    std::vector<std::vector<qint64>> park(k);  // [column entry][row], 0: stays
    std::vector<bool> parks(k, false);
    for (size_t j = 0; j < k; ++j) {
        const QString &name = m_names[cells.columns[j]];
        if (!unique.contains(name.toLower()))
            continue;
        std::unordered_set<qint64> wanted;
        qint64 lowest = 0;
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            qint64 t = 0;
            if (cells.changed[j][i] && integral(target[j].get(int(i)), &t)) {
                wanted.insert(t);
                lowest = any ? std::min(lowest, t) : t;
                any = true;
            }
        }
        if (wanted.empty())
            continue;
        const QVariant least = db.scalar(QStringLiteral("SELECT min(%1) FROM %2")
                                             .arg(sql.columns[cells.columns[j]], sql.table));
        qint64 l = 0;
        if (integral(least, &l))
            lowest = std::min(lowest, l);
        park[j].assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            qint64 e = 0;
            if (cells.changed[j][i] && integral(expected[j].get(int(i)), &e) && wanted.count(e)) {
                park[j][i] = --lowest;
                parks[j] = true;
            }
        }
    }

    // The rows of one shape (the columns they change) are written by one statement.
    std::vector<std::vector<bool>> shapes;
    std::vector<int> shapeOf(n);
    for (size_t i = 0; i < n; ++i) {
        std::vector<bool> shape(k);
        for (size_t j = 0; j < k; ++j)
            shape[j] = cells.changed[j][i];
        auto it = std::find(shapes.begin(), shapes.end(), shape);
        shapeOf[i] = int(it - shapes.begin());
        if (it == shapes.end())
            shapes.push_back(std::move(shape));
    }

    const QString map = QStringLiteral("temp.korvel_change");
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(map));
    QStringList defs {QStringLiteral("rid INTEGER PRIMARY KEY"), QStringLiteral("shape")};
    for (size_t j = 0; j < k; ++j)
        defs << QStringLiteral("h%1").arg(j) << QStringLiteral("e%1").arg(j)
             << QStringLiteral("v%1").arg(j) << QStringLiteral("p%1").arg(j);
    db.exec(QStringLiteral("CREATE TABLE %1(%2)").arg(map, defs.join(u',')));
    {
        QStringList marks;
        for (qsizetype m = 0; m < defs.size(); ++m)
            marks << QStringLiteral("?");
        auto insert =
            db.prepare(QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(map, marks.join(u',')));
        for (size_t i = 0; i < n; ++i) {
            insert->bindInt64(1, cells.rowIds[i]);
            insert->bindInt64(2, shapeOf[i]);
            for (size_t j = 0; j < k; ++j) {
                const int at = 3 + int(j) * 4;
                if (!cells.changed[j][i])
                    continue;  // NULLs
                insert->bindInt64(at, 1);
                insert->bind(at + 1, expected[j].get(int(i)));
                insert->bind(at + 2, target[j].get(int(i)));
                if (parks[j] && park[j][i] != 0)
                    insert->bindInt64(at + 3, park[j][i]);
            }
            insert->execute();
            insert->reset();
        }
    }

    // The check: every row there and holding what the change left in it. The
    // table's column compares in its own affinity, as the value was stored.
    {
        QString differs = QStringLiteral("t.rowid IS NULL");
        for (size_t j = 0; j < k; ++j)
            differs += QStringLiteral(" OR (m.h%1 AND t.%2 IS NOT m.e%1)")
                           .arg(j)
                           .arg(sql.columns[cells.columns[j]]);
        auto check = db.prepare(QStringLiteral("SELECT m.rid, t.rowid IS NOT NULL FROM %1 AS m "
                                               "LEFT JOIN %2 AS t ON t.rowid = m.rid WHERE %3 LIMIT 1")
                                    .arg(map, sql.table, differs));
        if (check->step()) {
            const qint64 rowId = check->int64(0);
            const bool there = check->int64(1) != 0;
            QString classId;
            const int id = m_names.indexOf(QStringLiteral("ClassID"));
            if (!there && id >= 0) {
                const auto j = std::find(cells.columns.begin(), cells.columns.end(), id);
                const auto row = std::lower_bound(cells.rowIds.begin(), cells.rowIds.end(), rowId);
                if (j != cells.columns.end() && row != cells.rowIds.end())
                    classId = expected[size_t(j - cells.columns.begin())].display(
                        int(row - cells.rowIds.begin()));
            }
            throw Refused {changedBehind(undo, rowLabel(&db, rowId, classId, QString()), !there)};
        }
    }

    // OR ABORT: a constraint declared to replace or ignore on conflict must not
    // act on a collision; the engine's refusal is the answer then.
    for (size_t j = 0; j < k; ++j)
        if (parks[j])
            db.exec(QStringLiteral("UPDATE OR ABORT %1 SET %2 = m.p%3 FROM %4 AS m "
                                   "WHERE %1.rowid = m.rid AND m.p%3 IS NOT NULL")
                        .arg(sql.table, sql.columns[cells.columns[j]])
                        .arg(j)
                        .arg(map));
    for (size_t s = 0; s < shapes.size(); ++s) {
        QStringList sets;
        for (size_t j = 0; j < k; ++j)
            if (shapes[s][j])
                sets << QStringLiteral("%1 = m.v%2").arg(sql.columns[cells.columns[j]]).arg(j);
        db.exec(QStringLiteral("UPDATE OR ABORT %1 SET %2 FROM %3 AS m WHERE %1.rowid = m.rid%4")
                    .arg(sql.table, sets.join(u','), map,
                         shapes.size() > 1 ? QStringLiteral(" AND m.shape = %1").arg(s)
                                           : QString()));
    }
    db.exec(QStringLiteral("DROP TABLE %1").arg(map));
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
