// TableChange: the cells of a change of many rows, checked and written
// through one mapping, as the renumbering writes its numbers: one statement
// checks every row, one statement per set of changed columns writes them,
// and the engine finds each row of the table once.
//
// The mapping is a temporary table, one row per changed row of the change:
//   rid         the row's rowid (the key; statements led by it meet the rows
//               in rowid order);
//   shape       which columns the row changes, as an index into the change's
//               list of such sets (one UPDATE statement per set);
//   park        for a row that gives up a value of the UNIQUE column another
//               row wants, a number below every one in use and every one
//               written, where it can step aside first (NULL where not);
//   early       1 where the row steps aside in the planned order too;
//   cJ, eJ, tJ  for the change's J-th column: 1 where the row changes it
//               (NULL where not), the value the row must hold now, the value
//               it is to hold.
// Its columns have no declared type, so every value keeps the storage class
// it was bound with, as a bound parameter does; the check compares it with a
// unary + in front, which takes its affinity away as well, so the table's
// column decides the comparison exactly as in a statement per row.
#include "tablechange_p.h"

#include "errors.h"
#include "gamedatabase.h"
#include "runcache.h"
#include "sqlquote.h"
#include "tablestore.h"

#include <QSet>
#include <algorithm>
#include <unordered_map>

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

// While it lasts, the engine takes the rows of a statement without ORDER BY
// by falling rowid (a setting of this connection only).
class FallingRowids {
public:
    FallingRowids(GameDatabase &db, bool on) : m_db(db), m_on(on)
    {
        if (!on)
            return;
        m_old = db.scalar(QStringLiteral("PRAGMA reverse_unordered_selects")).toLongLong();
        db.exec(QStringLiteral("PRAGMA reverse_unordered_selects=1"));
    }
    ~FallingRowids()
    {
        if (!m_on)
            return;
        try {
            m_db.exec(QStringLiteral("PRAGMA reverse_unordered_selects=%1").arg(m_old));
        } catch (...) {
        }
    }
    FallingRowids(const FallingRowids &) = delete;
    FallingRowids &operator=(const FallingRowids &) = delete;

private:
    GameDatabase &m_db;
    bool m_on = false;
    qint64 m_old = 0;
};

}  // namespace

struct TableChange::Mapping {
    Mapping(GameDatabase &db, const Sql &sql, const Cells &cells, bool undo)
        : db(db), sql(sql), cells(cells), now(undo ? cells.after : cells.before),
          target(undo ? cells.before : cells.after)
    {
    }

    // A row that gives up a value of the UNIQUE column another row wants.
    struct Aside {
        bool any = false;  // steps aside when the engine may take the rows in any order
        bool rising = false;  // ... when it takes each statement's rows by rising rowid
        bool falling = false;  // ... by falling rowid
        qint64 to = 0;
    };

    GameDatabase &db;
    const Sql &sql;
    const Cells &cells;
    const std::vector<ColumnStore> &now;  // what each row must hold
    const std::vector<ColumnStore> &target;  // what it is to hold
    std::vector<std::vector<bool>> shapes;  // the columns changed together
    std::vector<int> shapeOf;  // per row
    int unique = -1;  // the column entry of a UNIQUE column the change changes
    std::vector<Aside> aside;  // per row; empty when no row steps aside
    bool falling = false;  // the planned order: each statement's rows by falling rowid
    size_t plannedSteps = 0;  // rows that step aside in the planned order

    void findShapes();
    void findUnique(const QString &table, const QStringList &names);
    void planAside();
    void fill();
    std::optional<size_t> firstChanged();
    void write();
    void writeRows(bool planned);
    QString column(size_t j) const { return sql.columns[cells.columns[j]]; }
};

std::optional<size_t> TableChange::updateThroughMapping(GameDatabase &db, const Sql &sql, bool undo)
{
    // The mapping of a whole table's renumbering is some megabytes: held in
    // memory instead of spilt to a temporary file and read back by each statement.
    CacheForRun cache(db, 64 * 1024, QStringLiteral("temp"));
    Mapping mapping(db, sql, *m_cells, undo);
    mapping.findShapes();
    mapping.findUnique(m_table->tableName(), m_names);
    mapping.planAside();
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

void TableChange::Mapping::findUnique(const QString &table, const QStringList &names)
{
    const QSet<QString> uniqueNames = uniqueColumns(db, table);
    for (size_t j = 0; j < cells.columns.size() && unique < 0; ++j)
        if (uniqueNames.contains(names[cells.columns[j]].toLower()))
            unique = int(j);
}

// A UNIQUE column whose values move between rows of the change collides
// halfway unless each value is given up before another row takes it. The
// engine writes a statement's rows one after the other, by rising rowid (or
// falling, see FallingRowids), and the shapes one statement after the other:
// a row whose value a row written before it wants steps aside first, to a
// number below every one in use and every one written. The order that needs
// fewer such steps is planned (the undo of a renumbering that closed gaps
// moves every number up: by falling rowid no row steps aside, by rising
// rowid nearly every row would). Every row that gives up a wanted value gets
// a place aside in case the engine keeps to neither order.
void TableChange::Mapping::planAside()
{
    if (unique < 0)
        return;
    const auto u = size_t(unique);
    const size_t n = cells.rowIds.size();
    std::vector<std::optional<qint64>> wants(n);
    std::unordered_map<qint64, size_t> holder;  // a value → the row that gives it up
    std::optional<qint64> lowest;
    qint64 v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!cells.changed[u][i])
            continue;
        if (integralCell(target[u], int(i), &v)) {
            wants[i] = v;
            lowest = std::min(lowest.value_or(v), v);
        }
        if (integralCell(now[u], int(i), &v) && wants[i] != v)
            holder.emplace(v, i);
    }
    aside.assign(n, {});
    size_t risingSteps = 0, fallingSteps = 0, any = 0;
    for (size_t r = 0; r < n; ++r) {
        const auto h = wants[r] ? holder.find(*wants[r]) : holder.end();
        if (h == holder.end())
            continue;  // a value nobody of the change holds: free, or the table refuses it
        const size_t s = h->second;
        Aside &a = aside[s];
        any += !a.any;
        a.any = true;
        const bool laterStatement = shapeOf[s] > shapeOf[r];
        const bool sameStatement = shapeOf[s] == shapeOf[r];
        const bool beforeRising = laterStatement || (sameStatement && s > r);
        const bool beforeFalling = laterStatement || (sameStatement && s < r);
        risingSteps += !a.rising && beforeRising;
        fallingSteps += !a.falling && beforeFalling;
        a.rising = a.rising || beforeRising;
        a.falling = a.falling || beforeFalling;
    }
    if (any == 0) {
        aside.clear();
        return;
    }
    falling = fallingSteps < risingSteps;
    plannedSteps = std::min(fallingSteps, risingSteps);
    qint64 least = 0;
    if (integral(db.scalar(QStringLiteral("SELECT min(%1) FROM %2").arg(column(u), sql.table)),
                 &least))
        lowest = std::min(lowest.value_or(least), least);
    for (Aside &a : aside)
        if (a.any)
            a.to = --*lowest;
}

void TableChange::Mapping::fill()
{
    const size_t k = cells.columns.size();
    QStringList columns {QStringLiteral("rid INTEGER PRIMARY KEY"), QStringLiteral("shape"),
                         QStringLiteral("park"), QStringLiteral("early")};
    QStringList marks(4, QStringLiteral("?"));
    for (size_t j = 0; j < k; ++j) {
        columns << QStringLiteral("c%1, e%1, t%1").arg(j);
        marks << QStringLiteral("?, ?, ?");
    }
    db.exec(
        QStringLiteral("CREATE TEMP TABLE %1(%2)").arg(kMap, columns.join(QStringLiteral(", "))));
    if (shapes.size() > 1)
        db.exec(QStringLiteral("CREATE INDEX temp.%1_shape ON %1(shape)").arg(kMap));
    auto insert = db.prepare(QStringLiteral("INSERT INTO temp.%1 VALUES(%2)")
                                 .arg(kMap, marks.join(QStringLiteral(", "))));
    for (size_t i = 0; i < cells.rowIds.size(); ++i) {
        const int p = int(i);
        insert->bindInt64(1, cells.rowIds[i]);
        insert->bindInt64(2, shapeOf[i]);
        if (!aside.empty() && aside[i].any) {
            insert->bindInt64(3, aside[i].to);
            insert->bindInt64(4, falling ? aside[i].falling : aside[i].rising);
        }
        for (size_t j = 0; j < k; ++j) {
            if (!cells.changed[j][i])
                continue;
            const int b = 5 + 3 * int(j);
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

// The planned order first. Should the engine take the rows in another order,
// it refuses a collision the plan did not foresee; the rows then go again
// with every row that gives up a wanted value stepped aside, which no order
// can upset, so that a refusal then is the table's own.
void TableChange::Mapping::write()
{
    if (aside.empty()) {
        writeRows(false);
        return;
    }
    db.exec(QStringLiteral("SAVEPOINT korvel_change"));
    try {
        writeRows(true);
        db.exec(QStringLiteral("RELEASE korvel_change"));
        return;
    } catch (const AppError &e) {
        try {
            db.exec(QStringLiteral("ROLLBACK TO korvel_change"));
            db.exec(QStringLiteral("RELEASE korvel_change"));
        } catch (const AppError &) {
            throw e;  // the engine ended the transaction itself (a full disk, say)
        }
    }
    writeRows(false);
}

// OR ABORT: a constraint declared to replace or ignore on conflict must not
// act on a collision; the engine refuses it instead.
void TableChange::Mapping::writeRows(bool planned)
{
    if (!aside.empty() && (!planned || plannedSteps > 0))
        db.exec(QStringLiteral("UPDATE OR ABORT %1 SET %2 = m.park FROM temp.%3 AS m "
                               "WHERE %1.rowid = m.rid AND m.park IS NOT NULL%4")
                    .arg(sql.table, column(size_t(unique)), kMap,
                         planned ? QStringLiteral(" AND m.early") : QString()));
    // Not UPDATE ... FROM: that one takes the rows by rising rowid whatever
    // the setting; a statement led by the mapping's rowids follows it.
    const FallingRowids order(db, planned && falling);
    for (size_t s = 0; s < shapes.size(); ++s) {
        QStringList columns, values;
        for (size_t j = 0; j < cells.columns.size(); ++j)
            if (shapes[s][j]) {
                columns << column(j);
                values << QStringLiteral("m.t%1").arg(j);
            }
        db.exec(
            QStringLiteral("UPDATE OR ABORT %1 SET (%2) = (SELECT %3 FROM temp.%4 AS m "
                           "WHERE m.rid = %1.rowid) WHERE rowid IN (SELECT rid FROM temp.%4%5)")
                .arg(sql.table, columns.join(QStringLiteral(", ")),
                     values.join(QStringLiteral(", ")), kMap,
                     shapes.size() > 1 ? QStringLiteral(" WHERE shape = %1").arg(s) : QString()));
    }
}
