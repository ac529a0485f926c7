// TableChange: describing a change and putting it into its compact form; the
// group of one operation's changes. Applying it is in tablechangeapply.cpp.
#include "tablechange_p.h"

#include "dataset.h"
#include "gamedatabase.h"

#include <algorithm>
#include <unordered_map>

// Null and invalid count as the same value. Otherwise, type and value must both match: integer 1
// and real 1.0 differ, as do NULL and empty text.
bool sameStoredValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a.typeId() == b.typeId() && a == b;
}

// Names and field types come from the table's loaded columns. When none are loaded, they come from
// the declared columns of the open database. m_types then sets the column kinds of every Rows and
// Cells store made later.
TableChange::TableChange(TableStore &table, const QString &text) : m_table(&table), m_text(text)
{
    if (table.columnCount() > 0) {
        for (int c = 0; c < table.columnCount(); ++c) {
            m_names << table.column(c).name;
            m_types.push_back(table.column(c).type);
        }
    } else if (GameDatabase *db = table.database();
               db && db->isOpen() && !table.tableName().isEmpty()) {
        for (const GameDatabase::ColumnInfo &col : db->tableColumns(table.tableName())) {
            m_names << col.name;
            m_types.push_back(fieldTypeFromDeclared(col.declaredType));
        }
    }
}

TableChange::~TableChange() = default;

bool TableChange::isEmpty() const
{
    return rowCount() == 0 && m_steps.empty();
}

int TableChange::rowCount() const
{
    // Counts rows, not cells: raw cells on rows 5, 5 and 9 add 2. Inserted rows, deleted rows,
    // held cells and raw cells are added up separately.
    int n = m_inserted ? m_inserted->size() : 0;
    n += m_deleted ? m_deleted->size() : 0;
    if (m_cells)
        n += int(m_cells->rowIds.size());
    if (!m_raw.empty()) {
        std::vector<qint64> ids;
        ids.reserve(m_raw.size());
        for (const Cell &c : m_raw)
            ids.push_back(c.rowId);
        std::sort(ids.begin(), ids.end());
        n += int(std::unique(ids.begin(), ids.end()) - ids.begin());
    }
    return n;
}

void TableChange::addCell(qint64 rowId, int column, const QVariant &before, const QVariant &after)
{
    // Only appended here: repeats of one cell are merged and sorted later, in seal().
    m_raw.push_back({rowId, column, before, after});
}

void TableChange::addInsertedRow(qint64 rowId, const QVector<QVariant> &values)
{
    // The store is made on first use, with one column store per entry of m_types.
    if (!m_inserted)
        m_inserted = std::make_unique<Rows>(m_types);
    m_inserted->add(rowId, values);
}

void TableChange::addDeletedRow(qint64 rowId, const QVector<QVariant> &values)
{
    if (!m_deleted)
        m_deleted = std::make_unique<Rows>(m_types);
    m_deleted->add(rowId, values);
}

namespace {

void addRowsFrom(SqlStatement &st, std::vector<qint64> &rowIds, std::vector<ColumnStore> &cells)
{
    const int n = int(cells.size());
    while (st.step()) {
        rowIds.push_back(st.int64(0));
        for (int c = 0; c < n; ++c) {
            // Result column 0 is the rowid, and result column c+1 fills store c. Stores past the
            // result's last column get NULL, so a narrower SELECT still adds a full row.
            if (c + 1 < st.columnCount())
                cells[size_t(c)].appendFrom(st, c + 1);
            else
                cells[size_t(c)].appendNull();
        }
    }
}

}  // namespace

void TableChange::addDeletedRows(SqlStatement &rows)
{
    if (!m_deleted)
        m_deleted = std::make_unique<Rows>(m_types);
    addRowsFrom(rows, m_deleted->rowIds, m_deleted->cells);
}

void TableChange::addInsertedRows(SqlStatement &rows)
{
    if (!m_inserted)
        m_inserted = std::make_unique<Rows>(m_types);
    addRowsFrom(rows, m_inserted->rowIds, m_inserted->cells);
}

void TableChange::addRows(std::unique_ptr<Rows> &to, const std::vector<qint64> &rowIds,
                          const std::vector<std::unique_ptr<ColumnStore>> &cells)
{
    if (!to)
        to = std::make_unique<Rows>(m_types);
    const int n = int(rowIds.size());
    to->rowIds.insert(to->rowIds.end(), rowIds.begin(), rowIds.end());
    // Stores with no given cells get one NULL per new row. A given store of the same kind is
    // appended whole; one of another kind is copied value by value through get().
    for (size_t c = 0; c < to->cells.size(); ++c) {
        ColumnStore &into = to->cells[c];
        if (c >= cells.size()) {
            for (int i = 0; i < n; ++i)
                into.appendNull();
        } else if (cells[c]->kind() == into.kind()) {
            into.appendStore(*cells[c]);
        } else {
            for (int i = 0; i < n; ++i)
                into.appendValue(cells[c]->get(i));
        }
    }
}

void TableChange::addDeletedRows(const std::vector<qint64> &rowIds,
                                 const std::vector<std::unique_ptr<ColumnStore>> &cells)
{
    addRows(m_deleted, rowIds, cells);
}

void TableChange::addInsertedRows(const std::vector<qint64> &rowIds,
                                  const std::vector<std::unique_ptr<ColumnStore>> &cells)
{
    addRows(m_inserted, rowIds, cells);
}

void TableChange::addStep(std::unique_ptr<ChangeStep> step)
{
    m_steps.push_back(std::move(step));
}

void TableChange::absorb(TableChange &other)
{
    // Sealing other first merges its raw cells into held cells. These are replayed below as raw
    // cells here, so they merge with this change's own cells at its next seal.
    other.seal();
    if (other.m_cells) {
        const Cells &c = *other.m_cells;
        for (size_t i = 0; i < c.rowIds.size(); ++i)
            for (size_t j = 0; j < c.columns.size(); ++j)
                if (c.changed[j][i])
                    m_raw.push_back({c.rowIds[i], c.columns[j], c.before[j].get(int(i)),
                                     c.after[j].get(int(i))});
        other.m_cells.reset();
    }
    // Rows are copied one at a time through row(i) into stores built from this change's m_types,
    // then the source store is released.
    for (auto [from, to] :
         {std::pair {&other.m_inserted, &m_inserted}, std::pair {&other.m_deleted, &m_deleted}}) {
        if (!*from)
            continue;
        if (!*to)
            *to = std::make_unique<Rows>(m_types);
        for (int i = 0; i < (*from)->size(); ++i)
            (*to)->add((*from)->rowIds[size_t(i)], (*from)->row(i));
        from->reset();
    }
    // Other's steps go after this change's own, keeping the order in which they were added.
    for (auto &step : other.m_steps)
        m_steps.push_back(std::move(step));
    other.m_steps.clear();
}

void TableChange::seal()
{
    // With nothing new, the held cells stay as they are.
    if (m_raw.empty())
        return;
    // What an earlier seal left joins in again, so a cell keeps its first value.
    if (m_cells) {
        const Cells &c = *m_cells;
        std::vector<Cell> earlier;
        for (size_t i = 0; i < c.rowIds.size(); ++i)
            for (size_t j = 0; j < c.columns.size(); ++j)
                if (c.changed[j][i])
                    earlier.push_back({c.rowIds[i], c.columns[j], c.before[j].get(int(i)),
                                       c.after[j].get(int(i))});
        // Earlier cells go in front. The stable sort below keeps them ahead of later entries for
        // the same cell, so their before value is the one kept.
        m_raw.insert(m_raw.begin(), earlier.begin(), earlier.end());
        m_cells.reset();
    }
    const auto byRowAndColumn = [](const Cell &a, const Cell &b) {
        return a.rowId != b.rowId ? a.rowId < b.rowId : a.column < b.column;
    };
    // A bulk operation describes its rows in table order already.
    if (!std::is_sorted(m_raw.begin(), m_raw.end(), byRowAndColumn))
        std::stable_sort(m_raw.begin(), m_raw.end(), byRowAndColumn);
    std::vector<Cell> cells = changedCells();
    m_raw.clear();
    // Releases the raw buffer, since from here the compact column stores hold the result.
    m_raw.shrink_to_fit();
    if (!cells.empty())
        holdCells(cells);
}

std::vector<TableChange::Cell> TableChange::changedCells()
{
    const auto indexOf = [](const std::unique_ptr<Rows> &rows) {
        std::unordered_map<qint64, int> index;
        if (rows)
            for (int r = 0; r < rows->size(); ++r)
                index.emplace(rows->rowIds[size_t(r)], r);
        return index;
    };
    const std::unordered_map<qint64, int> insertedAt = indexOf(m_inserted);
    const std::unordered_map<qint64, int> deletedAt = indexOf(m_deleted);

    // Each cell once: its value before the first change and after the last.
    std::vector<Cell> cells;
    cells.reserve(m_raw.size());
    // Expects m_raw sorted by row and column. Example: (7,2,a→b) followed by (7,2,b→c) merges into
    // (7,2,a→c), and when a equals c the cell is dropped as unchanged.
    for (size_t i = 0; i < m_raw.size();) {
        size_t j = i + 1;
        while (j < m_raw.size() && m_raw[j].rowId == m_raw[i].rowId &&
               m_raw[j].column == m_raw[i].column)
            ++j;
        if (j - 1 > i)
            m_raw[i].after = std::move(m_raw[j - 1].after);
        Cell merged = std::move(m_raw[i]);
        i = j;
        // A cell of a row this change inserts is part of that row; one of a row
        // it deletes was changed before the row went, so the row comes back
        // with the value before the change.
        if (auto it = insertedAt.find(merged.rowId); it != insertedAt.end()) {
            // The inserted row takes the final value, so the row as recorded already holds the
            // edit.
            m_inserted->cells[size_t(merged.column)].set(it->second, merged.after);
            continue;
        }
        if (auto it = deletedAt.find(merged.rowId); it != deletedAt.end()) {
            // The deleted row takes the value before the edit, so restoring the row also undoes
            // the edit.
            m_deleted->cells[size_t(merged.column)].set(it->second, merged.before);
            continue;
        }
        if (!sameStoredValue(merged.before, merged.after))
            cells.push_back(std::move(merged));
    }
    return cells;
}

// Builds a column-major store with one entry per distinct column, in ascending order. Each entry
// has a before value, an after value and a changed flag per row. Cells must arrive grouped by
// rowid, as seal's sort leaves them.
void TableChange::holdCells(const std::vector<Cell> &cells)
{
    auto held = std::make_unique<Cells>();
    for (const Cell &c : cells)
        if (std::find(held->columns.begin(), held->columns.end(), c.column) == held->columns.end())
            held->columns.push_back(c.column);
    std::sort(held->columns.begin(), held->columns.end());
    std::unordered_map<int, size_t> entryOf;
    for (size_t j = 0; j < held->columns.size(); ++j) {
        entryOf.emplace(held->columns[j], j);
        held->before.emplace_back(m_types[size_t(held->columns[j])]);
        held->after.emplace_back(m_types[size_t(held->columns[j])]);
    }
    held->changed.assign(held->columns.size(), {});
    for (size_t i = 0; i < cells.size();) {
        const qint64 rowId = cells[i].rowId;
        const int row = int(held->rowIds.size());
        held->rowIds.push_back(rowId);
        // Each new row starts as NULL and unchanged in every held column. Only the cells given for
        // that row set a flag: a row changed in column 3 but not in column 5 keeps changed false
        // at 5.
        for (size_t j = 0; j < held->columns.size(); ++j) {
            held->changed[j].push_back(false);
            held->before[j].appendNull();
            held->after[j].appendNull();
        }
        for (; i < cells.size() && cells[i].rowId == rowId; ++i) {
            const size_t j = entryOf[cells[i].column];
            held->changed[j][size_t(row)] = true;
            held->before[j].set(row, cells[i].before);
            held->after[j].set(row, cells[i].after);
        }
    }
    m_cells = std::move(held);
}

// ---- ChangeGroup -------------------------------------------------------------

ChangeGroup::ChangeGroup(TableStore &table, const QString &text) : m_table(table)
{
    // Only the outermost group collects, and only when the table has a sink. A nested group, or
    // one on a table without a sink, leaves m_change empty and does nothing later.
    if (table.m_collecting || !table.m_changeSink)
        return;
    m_change = std::make_unique<TableChange>(table, text);
    // The table holds a raw pointer to the change. discard and the destructor clear it before the
    // change is reset or moved to the sink.
    table.m_collecting = m_change.get();
}

void ChangeGroup::discard()
{
    // Drops the collected changes without sealing them or giving them to the sink.
    if (!m_change)
        return;
    m_table.m_collecting = nullptr;
    m_change.reset();
}

ChangeGroup::~ChangeGroup()
{
    if (!m_change)
        return;
    m_table.m_collecting = nullptr;
    try {
        m_change->seal();
        // A change that is empty after sealing is not passed on: for example, edits that put every
        // cell back to its first value, with no rows or steps.
        if (!m_change->isEmpty() && m_table.m_changeSink)
            m_table.m_changeSink(std::move(m_change));
    } catch (...) {
        // Only memory can fail here; the operation itself is done and stays so.
    }
}
