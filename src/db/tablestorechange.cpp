// TableStore: the changes it keeps for undo, and putting a change undone or
// done again into its rows.
#include "tablestore.h"

#include "columnstore.h"
#include "tablechange.h"

#include <algorithm>

TableChange *TableStore::describe(std::unique_ptr<TableChange> &own, const QString &text)
{
    if (m_collecting)
        return m_collecting;
    if (!m_changeSink)
        return nullptr;
    own = std::make_unique<TableChange>(*this, text);
    return own.get();
}

void TableStore::handOver(std::unique_ptr<TableChange> own)
{
    if (!own || !m_changeSink)
        return;
    own->seal();
    if (!own->isEmpty())
        m_changeSink(std::move(own));
}

void TableStore::recordChange(std::unique_ptr<TableChange> change)
{
    if (!change)
        return;
    if (m_collecting) {
        m_collecting->absorb(*change);
        return;
    }
    handOver(std::move(change));
}

void TableStore::tellWritten(const Written &what)
{
    // A copy so that a listener may leave while it hears it.
    const std::vector<Listener *> listeners = m_listeners;
    for (Listener *l : listeners)
        l->written(what);
}

void TableStore::restore(const Restored &what)
{
    Written done;
    done.text = what.text;
    done.restores = true;
    if (what.reread) {
        done.bookmarksBefore = m_bookmarks;
        const bool wasLoading = loading();
        read();  // keeps the bookmarks of the rows that stay; throws before changing any
        stopReading();
        const std::vector<Listener *> listeners = m_listeners;
        if (wasLoading)
            for (Listener *l : listeners)
                l->readingEnded(QString());
        done.reread = true;
        tellWritten(done);
        return;
    }
    // Taken out from the last place back, so the places still to go stay put.
    for (qint64 rowId : what.removed)
        if (const int p = physicalOfRowId(rowId); p >= 0)
            done.removed.push_back(p);
    std::sort(done.removed.begin(), done.removed.end());
    done.removed.erase(std::unique(done.removed.begin(), done.removed.end()), done.removed.end());
    for (auto it = done.removed.rbegin(); it != done.removed.rend(); ++it)
        remove(*it);

    std::vector<qint64> insertedIds;
    insertedIds.reserve(what.inserted.size());
    for (const auto &[rowId, values] : what.inserted)
        if (physicalOfRowId(rowId) < 0) {
            insert(rowId, values);
            insertedIds.push_back(rowId);
        }
    for (qint64 rowId : insertedIds)
        done.inserted.push_back(physicalOfRowId(rowId));
    std::sort(done.inserted.begin(), done.inserted.end());

    done.cells.reserve(what.cells.size());
    for (const Restored::Cell &cell : what.cells) {
        const int p = physicalOfRowId(cell.rowId);
        if (p < 0 || cell.column < 0 || cell.column >= columnCount())
            continue;
        Written::Cell &c = done.cells.emplace_back();
        c.rowId = cell.rowId;
        c.physical = p;
        c.column = cell.column;
        c.after = cell.value;
        m_store[size_t(cell.column)]->set(p, cell.value);
    }
    if (!done.isEmpty())
        tellWritten(done);
}
