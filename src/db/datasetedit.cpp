// Dataset: the edit buffer, posts and deletes, and the change signals.
#include "dataset_p.h"

#include "errors.h"
#include "gamedatabase.h"
#include "sqlquote.h"
#include "statementwriter.h"
#include "tablechange.h"

#include <QStringList>

namespace {

bool sameStored(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    return a.typeId() == b.typeId() && a == b;
}

}  // namespace

void Dataset::handOver(std::unique_ptr<TableChange> own)
{
    m_table->handOver(std::move(own));
}

QString Dataset::pendingEditOf() const
{
    // Not read yet: nothing typed either.
    if (m_openPending || (m_state != State::Edit && m_state != State::Insert))
        return QString();
    return objectName();
}

// ---- editing -----------------------------------------------------------------

void Dataset::edit()
{
    openIfPending();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    requireModifiable();
    if (m_cur < 0) {  // nothing to edit: a new row, as the grid expects
        append();
        return;
    }
    const int p = m_shown[size_t(m_cur)];
    m_buffer.resize(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        m_buffer[c] = cell(p, c);
    m_bufferTouched.assign(size_t(columnCount()), false);
    m_modified = false;
    setState(State::Edit);
}

void Dataset::append()
{
    openIfPending();
    // A new row goes after the last one: the rows still being read come first.
    fetchAll();
    requireModifiable();
    checkBrowseMode();
    m_beforeInsertCur = m_cur;
    const int p = appendPhysical();
    m_insertPhysical = p;
    m_shown.push_back(p);
    m_buffer = QVector<QVariant>(columnCount());
    m_bufferTouched.assign(size_t(columnCount()), false);
    m_modified = false;
    m_cur = recordCount() - 1;
    m_bof = m_eof = false;
    notifyRowInserted(m_cur);
    setState(State::Insert);
    notifyCurrent();
}

void Dataset::setValue(int c, const QVariant &v)
{
    openIfPending();
    requireColumn(c);
    if (m_state == State::Browse)
        edit();
    if (m_state != State::Edit && m_state != State::Insert)
        requireActive();
    const QVariant x = TableStore::coerce(column(c), v);
    m_buffer[c] = x;
    const bool touched = m_state != State::Edit || !sameStored(x, cell(m_shown[size_t(m_cur)], c));
    m_bufferTouched[size_t(c)] = touched;
    // Only a cell set back to its stored value can leave the row unmodified:
    // a fill setting every cell of a new row would otherwise walk all of them
    // at each one.
    m_modified = touched || std::find(m_bufferTouched.begin(), m_bufferTouched.end(), true) !=
                                m_bufferTouched.end();
    notifyRowChanged(m_cur);
}

void Dataset::appendRow(const DatasetRow &row)
{
    openIfPending();
    requireModifiable();
    if (!isMemory() || &row.m_table != m_table.get() || int(row.m_cells.size()) != columnCount())
        throw AppError(QStringLiteral("“%1”不能整行追加这条记录").arg(objectName()));
    checkBrowseMode();
    m_shownCurrent = false;
    const int p = m_table->appendRow(row);
    m_shown.push_back(p);
    m_cur = recordCount() - 1;
    m_bof = m_eof = false;
    std::unique_ptr<TableChange> own;
    if (TableChange *change = describe(own, QStringLiteral("新增记录")))
        change->addInsertedRow(m_table->rowId(p), storedRow(p));
    handOver(std::move(own));
    notifyRowInserted(m_cur);
    notifyCurrent();
    emit stored();
}

void Dataset::setValue(const QString &name, const QVariant &v)
{
    const int c = columnIndex(name);
    if (c < 0)
        throw AppError(QStringLiteral("“%1”没有字段“%2”").arg(objectName(), name));
    setValue(c, v);
}

void Dataset::post()
{
    // The state is read as it is: a view not read yet has nothing to post and stays unread.
    if (m_state == State::Edit)
        postEdit();
    else if (m_state == State::Insert)
        postInsert();
}

void Dataset::checkBrowseMode()
{
    post();
}

// A posted row stays among the shown rows even when it no longer passes the
// filter expression or the search text; it goes at the next refilter (a filter
// or search change, refresh(), refilter()). The operator should not lose sight
// of the row they just typed, and the cursor must not jump under them.
void Dataset::postEdit()
{
    const int p = m_shown[size_t(m_cur)];
    std::vector<int> changed;
    for (int c = 0; c < columnCount(); ++c)
        if (m_bufferTouched[size_t(c)])
            changed.push_back(c);

    if (!changed.empty() && !isMemory()) {
        // Only the changed columns: a cell the editor could not represent in
        // its field type is never written back.
        if (m_table->writer().update(m_table->rowId(p), changed, m_buffer) == 0)
            throw AppError(
                QStringLiteral("这条记录已不在表“%1”中（可能已在别处删除），修改没有保存")
                    .arg(tableName()));
    }
    std::unique_ptr<TableChange> own;
    if (!changed.empty())
        if (TableChange *change = describe(own, QStringLiteral("修改记录")))
            for (int c : changed)
                change->addCell(m_table->rowId(p), c, cell(p, c), m_buffer[c]);
    for (int c : changed)
        putCell(p, c, m_buffer[c]);
    handOver(std::move(own));
    m_buffer.clear();
    m_bufferTouched.clear();
    m_modified = false;
    setState(State::Browse);
    if (!changed.empty()) {
        notifyRowChanged(m_cur);
        emit stored();
    }
}

void Dataset::postInsert()
{
    const int p = m_insertPhysical;
    if (isMemory()) {
        for (int c = 0; c < columnCount(); ++c)
            putCell(p, c, m_buffer[c]);
        m_table->setRowId(p, m_table->nextMemoryRowId());
    } else {
        std::vector<int> touched;
        for (int c = 0; c < columnCount(); ++c)
            if (m_bufferTouched[size_t(c)])
                touched.push_back(c);
        const qint64 newRowId = m_table->writer().insert(touched, m_buffer);
        m_table->setRowId(p, newRowId);

        // Read the row back: defaults and the engine's type affinity decide
        // what was really stored.
        bool reread = false;
        try {
            const QVector<QVariant> stored = m_table->readBack(newRowId);
            for (int c = 0; c < stored.size(); ++c)
                putCell(p, c, stored[c]);
            reread = !stored.isEmpty();
        } catch (const AppError &) {
            // The row is written; showing the values as typed is the best left.
        }
        if (!reread)
            for (int c = 0; c < columnCount(); ++c)
                putCell(p, c, m_buffer[c]);
    }
    m_insertPhysical = -1;
    m_buffer.clear();
    m_bufferTouched.clear();
    m_modified = false;
    std::unique_ptr<TableChange> own;
    if (TableChange *change = describe(own, QStringLiteral("新增记录")))
        change->addInsertedRow(m_table->rowId(p), storedRow(p));
    handOver(std::move(own));
    setState(State::Browse);
    notifyRowChanged(m_cur);
    emit stored();
}

void Dataset::cancel()
{
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_bufferTouched.clear();
        m_modified = false;
        setState(State::Browse);
        notifyRowChanged(m_cur);
    } else if (m_state == State::Insert) {
        const int p = m_insertPhysical;
        m_insertPhysical = -1;
        m_buffer.clear();
        m_bufferTouched.clear();
        m_modified = false;
        removePhysical(p);
        const int back = m_beforeInsertCur;
        m_cur = back >= 0 && back < recordCount() ? back : recordCount() - 1;
        m_bof = m_eof = m_shown.empty();
        notifyReset();
        setState(State::Browse);
        notifyCurrent();
    }
}

void Dataset::deleteRow()
{
    openIfPending();
    requireModifiable();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_cur < 0)
        throw AppError(QStringLiteral("“%1”没有可删除的记录").arg(objectName()));
    const int p = m_shown[size_t(m_cur)];
    if (!isMemory())
        m_table->writer().remove(m_table->rowId(p));
    std::unique_ptr<TableChange> own;
    if (TableChange *change = describe(own, QStringLiteral("删除记录")))
        change->addDeletedRow(m_table->rowId(p), storedRow(p));
    const int row = m_cur;
    removePhysical(p);
    handOver(std::move(own));
    const int count = recordCount();
    if (count == 0) {
        m_cur = -1;
        m_bof = m_eof = true;
    } else if (row >= count) {
        // The last row went: the cursor stands on the new last one and at the
        // end, so "while not eof: delete or next" loops stop.
        m_cur = count - 1;
        m_bof = false;
        m_eof = true;
    } else {
        m_cur = row;
        m_bof = m_eof = false;
    }
    notifyReset();
    notifyCurrent();
    emit stored();
}

void Dataset::setState(State s)
{
    if (s == m_state)
        return;
    m_state = s;
    notifyState();
}

// ---- change signals ----------------------------------------------------------

bool Dataset::quiet()
{
    if (m_disableCount == 0)
        return false;
    m_pendingReset = true;
    return true;
}

void Dataset::notifyReset()
{
    if (!quiet())
        emit rowsReset();
}

void Dataset::notifyRowChanged(int row)
{
    if (row >= 0 && !quiet())
        emit rowChanged(row);
}

void Dataset::notifyRowInserted(int row)
{
    if (!quiet())
        emit rowInserted(row);
}

void Dataset::notifyCurrent()
{
    if (!quiet())
        emit currentChanged(m_cur);
}

void Dataset::notifyState()
{
    if (!quiet())
        emit stateChanged(m_state);
}

void Dataset::notifyActive()
{
    if (!quiet())
        emit activeChanged(isActive());
}

void Dataset::notifyColumns()
{
    if (m_disableCount > 0) {
        m_pendingColumns = true;
        return;
    }
    emit columnsChanged();
}

void Dataset::disableControls()
{
    if (m_disableCount++ == 0) {
        m_activeAtDisable = isActive();
        m_stateAtDisable = m_state;
    }
}

void Dataset::enableControls()
{
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_pendingColumns) {
        m_pendingColumns = false;
        emit columnsChanged();
    }
    if (!m_pendingReset)
        return;
    m_pendingReset = false;
    if (isActive() != m_activeAtDisable)
        emit activeChanged(isActive());
    emit rowsReset();
    if (m_state != m_stateAtDisable)
        emit stateChanged(m_state);
    emit currentChanged(m_cur);
}
