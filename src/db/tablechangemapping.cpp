// TableChange: the cells of a change of many rows, checked and written
// through one mapping, as the renumbering writes its numbers.
//
// The mapping is a temporary table, one row per changed row of the change:
//   rid         the row's rowid (the key, so the engine meets the rows in
//               rowid order and finds each row of the table once);
//   shape       which columns the row changes, as an index into the change's
//               list of such sets (one UPDATE statement per set);
//   park        for a row that steps aside first, a value of the UNIQUE
//               column below every value in use and every value written;
//   cJ, eJ, tJ  for the change's J-th column: 1 where the row changes it
//               (NULL where not), the value the row must hold now, the value
//               it is to hold.
// Its columns have no declared type, so every value keeps the storage class
// it was bound with, as a bound parameter does; the check compares it with a
// unary + in front, which takes its affinity away as well, so the table's
// column decides the comparison exactly as in a statement per row.
#include "tablechange_p.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "sqlquote.h"

#include <QSet>
#include <algorithm>
#include <unordered_set>

namespace {

const QString kMap = QStringLiteral("korvel_change_map");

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

bool integral(const QVariant &v, qint64 *out)
{
    if (!isIntegralVariant(v))
        return false;
    *out = v.toLongLong();
    return true;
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

}  // namespace

struct TableChange::Mapping {
    Mapping(GameDatabase &db, const Sql &sql, const Cells &cells, bool undo)
        : db(db), sql(sql), cells(cells), now(undo ? cells.after : cells.before),
          target(undo ? cells.before : cells.after)
    {
    }

    GameDatabase &db;
    const Sql &sql;
    const Cells &cells;
    const std::vector<ColumnStore> &now;  // what each row must hold
    const std::vector<ColumnStore> &target;  // what it is to hold
    std::vector<std::vector<bool>> shapes;  // the columns changed together
    std::vector<int> shapeOf;  // per row
    int unique = -1;  // the column entry of a UNIQUE column whose values move
    std::vector<std::pair<size_t, qint64>> aside;  // row, the value it steps aside to

    void findShapes();
    void planAside(const QString &table, const QStringList &names);
    void fill();
    std::optional<size_t> firstChanged();
    void write();
    QString column(size_t j) const { return sql.columns[cells.columns[j]]; }
};

std::optional<size_t> TableChange::updateThroughMapping(GameDatabase &db, const Sql &sql,
                                                        bool undo)
{
    Mapping mapping(db, sql, *m_cells, undo);
    mapping.findShapes();
    mapping.planAside(m_view->tableName(), m_names);
    // Made inside the change's transaction: a refusal of the engine rolls it
    // back with the rest, and a mapping left from such a run is gone then too.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(kMap));
    mapping.fill();
    const std::optional<size_t> changed = mapping.firstChanged();
    if (!changed)
        mapping.write();
    db.exec(QStringLiteral("DROP TABLE temp.%1").arg(kMap));
    return changed;
}

void TableChange::Mapping::findShapes()
{
    const size_t k = cells.columns.size();
    shapeOf.resize(cells.rowIds.size());
    std::vector<bool> shape(k);
    for (size_t i = 0; i < cells.rowIds.size(); ++i) {
        for (size_t j = 0; j < k; ++j)
            shape[j] = cells.changed[j][i];
        auto it = std::find(shapes.begin(), shapes.end(), shape);
        shapeOf[i] = int(it - shapes.begin());
        if (it == shapes.end())
            shapes.push_back(shape);
    }
}

// A UNIQUE column whose values move between rows of the change would collide
// halfway whatever order the engine writes the rows in: a row whose value
// another row of the change wants steps aside first, to a number below every
// one in use and every one written, and then all rows take their values.
void TableChange::Mapping::planAside(const QString &table, const QStringList &names)
{
    const QSet<QString> uniqueNames = uniqueColumns(db, table);
    for (size_t j = 0; j < cells.columns.size() && unique < 0; ++j)
        if (uniqueNames.contains(names[cells.columns[j]].toLower()))
            unique = int(j);
    if (unique < 0)
        return;
    const auto u = size_t(unique);
    std::unordered_set<qint64> wanted;
    qint64 cur = 0, want = 0;
    std::optional<qint64> lowest;
    for (size_t i = 0; i < cells.rowIds.size(); ++i) {
        if (!cells.changed[u][i] || !integralCell(target[u], int(i), &want))
            continue;
        lowest = std::min(lowest.value_or(want), want);
        if (integralCell(now[u], int(i), &cur) && cur != want)
            wanted.insert(want);
    }
    for (size_t i = 0; i < cells.rowIds.size(); ++i)
        if (cells.changed[u][i] && integralCell(now[u], int(i), &cur) && wanted.count(cur) &&
            !(integralCell(target[u], int(i), &want) && want == cur))
            aside.emplace_back(i, 0);
    if (aside.empty())
        return;
    qint64 least = 0;
    if (integral(db.scalar(QStringLiteral("SELECT min(%1) FROM %2").arg(column(u), sql.table)),
                 &least))
        lowest = std::min(lowest.value_or(least), least);
    for (auto &row : aside)
        row.second = --*lowest;
}

void TableChange::Mapping::fill()
{
    const size_t k = cells.columns.size();
    QStringList columns {QStringLiteral("rid INTEGER PRIMARY KEY"), QStringLiteral("shape"),
                         QStringLiteral("park")};
    QStringList marks {QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
    for (size_t j = 0; j < k; ++j) {
        columns << QStringLiteral("c%1, e%1, t%1").arg(j);
        marks << QStringLiteral("?, ?, ?");
    }
    db.exec(QStringLiteral("CREATE TEMP TABLE %1(%2)").arg(kMap, columns.join(QStringLiteral(", "))));
    if (shapes.size() > 1)
        db.exec(QStringLiteral("CREATE INDEX temp.%1_shape ON %1(shape)").arg(kMap));
    auto insert = db.prepare(QStringLiteral("INSERT INTO temp.%1 VALUES(%2)")
                                 .arg(kMap, marks.join(QStringLiteral(", "))));
    auto park = aside.begin();
    for (size_t i = 0; i < cells.rowIds.size(); ++i) {
        const int p = int(i);
        insert->bindInt64(1, cells.rowIds[i]);
        insert->bindInt64(2, shapeOf[i]);
        if (park != aside.end() && park->first == i)
            insert->bindInt64(3, (park++)->second);
        for (size_t j = 0; j < k; ++j) {
            if (!cells.changed[j][i])
                continue;
            const int b = 4 + 3 * int(j);
            insert->bindInt64(b, 1);
            bindCell(*insert, b + 1, now[j], p);
            bindCell(*insert, b + 2, target[j], p);
        }
        insert->execute();
        insert->reset();
    }
}

// One statement checks every row: the first by rowid that is gone or holds
// another value in a column the change changes in it.
std::optional<size_t> TableChange::Mapping::firstChanged()
{
    QStringList same;
    for (size_t j = 0; j < cells.columns.size(); ++j)
        same << QStringLiteral("(m.c%1 IS NULL OR t.%2 IS +m.e%1)").arg(j).arg(column(j));
    auto st = db.prepare(QStringLiteral("SELECT m.rid FROM temp.%1 AS m LEFT JOIN %2 AS t "
                                        "ON t.rowid = m.rid WHERE t.rowid IS NULL OR NOT (%3) "
                                        "ORDER BY m.rid LIMIT 1")
                             .arg(kMap, sql.table, same.join(QStringLiteral(" AND "))));
    if (!st->step())
        return std::nullopt;
    const auto at = std::lower_bound(cells.rowIds.begin(), cells.rowIds.end(), st->int64(0));
    return size_t(at - cells.rowIds.begin());
}

// OR ABORT: a constraint declared to replace or ignore on conflict must not
// act on a collision; the engine refuses it and the transaction rolls back.
void TableChange::Mapping::write()
{
    if (!aside.empty())
        db.exec(QStringLiteral("UPDATE OR ABORT %1 SET %2 = m.park FROM temp.%3 AS m "
                               "WHERE %1.rowid = m.rid AND m.park IS NOT NULL")
                    .arg(sql.table, column(size_t(unique)), kMap));
    for (size_t s = 0; s < shapes.size(); ++s) {
        QStringList sets;
        for (size_t j = 0; j < cells.columns.size(); ++j)
            if (shapes[s][j])
                sets << QStringLiteral("%1 = m.t%2").arg(column(j)).arg(j);
        QString text = QStringLiteral("UPDATE OR ABORT %1 SET %2 FROM temp.%3 AS m "
                                      "WHERE %1.rowid = m.rid")
                           .arg(sql.table, sets.join(QStringLiteral(", ")), kMap);
        if (shapes.size() > 1)
            text += QStringLiteral(" AND m.shape = %1").arg(s);
        db.exec(text);
    }
}
