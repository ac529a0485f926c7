// Dataset: sources, open/close, the cursor, editing and the writes to the table.
#include "dataset_p.h"

#include "errors.h"
#include "gamedatabase.h"
#include "guard.h"
#include "sqlquote.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

Dataset::Dataset(const QString &objectName, QObject *parent)
    : QObject(parent), m_table(std::make_unique<TableStore>())
{
    setObjectName(objectName);
    m_table->setObjectName(objectName);  // the table's changes name it in their messages
    m_table->addListener(this);
}

Dataset::~Dataset()
{
    m_table->removeListener(this);
}

// ---- source ------------------------------------------------------------------

void Dataset::setTable(GameDatabase *db, const QString &table)
{
    close();
    m_table->setTable(db, table);
}

void Dataset::setQuery(GameDatabase *db, const QString &selectSql)
{
    close();
    m_table->setQuery(db, selectSql);
}

void Dataset::setMemoryColumns(const QVector<DatasetColumn> &columns)
{
    close();
    m_table->setMemoryColumns(columns);
}

void Dataset::sourceClosing()
{
    // Half a table would outlive the connection it came from.
    if (m_openPending || loading())
        close();
}

bool Dataset::canModify() const
{
    // A connection that cannot write (a backup being looked at, a write-protected
    // file) would refuse the row only once the operator has typed it.
    return isActive() && (isMemory() || (m_table->writable() && !database()->isReadOnly()));
}

// ---- open / close --------------------------------------------------------------

void Dataset::clearData()
{
    m_shownCurrent = false;
    m_table->clear();
    m_shown.clear();
}

void Dataset::recompileAfterLoad()
{
    if (!m_filtered) {
        m_filterExpr.reset();
        return;
    }
    try {
        m_filterExpr = parseFilter(m_filterText);
    } catch (const AppError &e) {
        // The columns changed under a stored filter; opening must not fail for
        // it, and showing all rows silently would mislead.
        m_filtered = false;
        m_filterExpr.reset();
        ErrorHook::report(QStringLiteral("“%1”的过滤条件已取消：%2").arg(objectName(), e.text()));
    }
}

void Dataset::openOnDemand()
{
    if (isMemory()) {
        open();
        return;
    }
    close();
    // What open() would refuse (a missing table, a bad statement) is refused now,
    // and the columns come with the statement.
    m_table->readColumns();
    m_openPending = true;
    notifyColumns();  // grids lay their columns out; the rows come with the read
}

void Dataset::openPendingNow() const
{
    // The view counts as open already: the first reader fills it, through a
    // const accessor as well, so it is the one place where rows are read late.
    auto *self = const_cast<Dataset *>(this);
    try {
        self->open();
    } catch (const AppError &e) {
        ErrorHook::report(QStringLiteral("“%1”打开失败：%2").arg(objectName(), e.text()));
    }
}

void Dataset::open()
{
    openWith(false);
}

qint64 Dataset::readFirstRows()
{
    // The table's last rowid before its first rows: the reader stops there,
    // so a row added meanwhile (by this view, too) is never read twice.
    const qint64 lastRowId =
        database()
            ->scalar(QStringLiteral("select max(rowid) from ") + quoteIdentifier(tableName()))
            .toLongLong();
    m_table->read(kFirstRows);
    if (m_table->rowCount() != kFirstRows || m_table->rowId(m_table->rowCount() - 1) >= lastRowId)
        return 0;
    return lastRowId;
}

void Dataset::openWith(bool inBackground)
{
    // Titles and visibility given while the view waited to be read stay (the
    // table keeps them for the columns it reads again); a closed view has none.
    const bool waited = m_openPending;
    m_openPending = false;
    if (isActive())
        close();
    inBackground = inBackground && m_readsInBackground && !isMemory() && !tableName().isEmpty();
    qint64 readUpTo = 0;  // the rest is read in the background up to this rowid
    if (isMemory()) {
        m_table->startEmpty();
    } else {
        if (!waited)
            m_table->clear();
        if (inBackground)
            readUpTo = readFirstRows();
        else
            m_table->read();
    }
    m_shown.clear();
    m_shownCurrent = false;
    m_state = State::Browse;
    m_insertPhysical = -1;
    m_buffer.clear();
    m_bufferTouched.clear();
    m_modified = false;
    recompileAfterLoad();
    m_cur = -1;
    rebuildShown(false);
    if (readUpTo)
        startReading(readUpTo);
    notifyActive();
    notifyColumns();
    notifyReset();
    notifyState();
    notifyCurrent();
}

void Dataset::close()
{
    if (m_openPending) {
        m_openPending = false;
        m_table->clear();
        return;
    }
    stopReading();
    if (!isActive())
        return;
    m_buffer.clear();
    m_bufferTouched.clear();
    m_modified = false;
    m_insertPhysical = -1;
    clearData();
    m_filterExpr.reset();
    m_state = State::Inactive;
    m_cur = -1;
    m_bof = m_eof = true;
    notifyActive();
    notifyColumns();
    notifyReset();
    notifyState();
    notifyCurrent();
}

void Dataset::refresh()
{
    if (m_openPending)
        return;  // nothing read yet: the first use reads the table as it is then
    if (!isActive()) {
        open();
        return;
    }
    checkBrowseMode();
    if (isMemory()) {
        refilter();
        return;
    }
    stopReading();
    const int oldCur = m_cur;
    std::optional<qint64> curRowId;
    if (m_table->byRowId() && m_cur >= 0)
        curRowId = m_table->rowId(m_shown[size_t(m_cur)]);

    const bool sameColumns = m_table->read();  // on failure everything stays as it was
    m_shownCurrent = false;
    recompileAfterLoad();
    m_cur = -1;
    rebuildShown(false);
    restoreCurrent(curRowId, oldCur);
    if (!sameColumns)
        notifyColumns();
    notifyReset();
    notifyCurrent();
}

// After a re-read: the row that was current where it still is (by rowid), or
// for rows without one the same place.
void Dataset::restoreCurrent(std::optional<qint64> curRowId, int oldCur)
{
    int row = -1;
    if (curRowId) {
        const int p = m_table->physicalOfRowId(*curRowId);
        if (p >= 0)
            row = shownIndexOf(p);
    } else if (!m_table->byRowId() && oldCur >= 0 && recordCount() > 0) {
        row = std::min(oldCur, recordCount() - 1);
    }
    if (row >= 0) {
        m_cur = row;
        m_bof = m_eof = false;
    }
}

// ---- columns -------------------------------------------------------------------

void Dataset::setColumnTitle(int c, const QString &title)
{
    requireColumn(c);
    if (column(c).title == title)
        return;
    m_table->setColumnTitle(c, title);
    notifyColumns();
}

void Dataset::setColumnVisible(int c, bool visible)
{
    requireColumn(c);
    if (column(c).visible == visible)
        return;
    m_table->setColumnVisible(c, visible);
    m_shownCurrent = false;  // the search looks at the visible columns
    notifyColumns();
}

void Dataset::requireColumn(int c) const
{
    if (c < 0 || c >= columnCount())
        throw AppError(QStringLiteral("“%1”没有第 %2 个字段（共 %3 个）")
                           .arg(objectName())
                           .arg(c + 1)
                           .arg(columnCount()));
}

void Dataset::requireActive() const
{
    if (!isActive())
        throw AppError(QStringLiteral("“%1”没有打开").arg(objectName()));
}

void Dataset::requireModifiable() const
{
    requireActive();
    if (!canModify())
        throw AppError(QStringLiteral("“%1”是只读的，不能修改").arg(objectName()));
}

// ---- the cursor ----------------------------------------------------------------

void Dataset::setCurrent(int row)
{
    if (row == m_cur)
        return;
    m_cur = row;
    notifyCurrent();
}

void Dataset::first()
{
    openIfPending();
    requireActive();
    checkBrowseMode();
    m_bof = true;
    m_eof = m_shown.empty();
    setCurrent(m_shown.empty() ? -1 : 0);
}

void Dataset::last()
{
    openIfPending();
    requireActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_shown.empty();
    setCurrent(recordCount() - 1);
}

void Dataset::next()
{
    openIfPending();
    requireActive();
    checkBrowseMode();
    if (m_cur >= 0 && m_cur + 1 < recordCount()) {
        m_bof = m_eof = false;
        setCurrent(m_cur + 1);
    } else {
        m_eof = true;
    }
}

void Dataset::prior()
{
    openIfPending();
    requireActive();
    checkBrowseMode();
    if (m_cur > 0) {
        m_bof = m_eof = false;
        setCurrent(m_cur - 1);
    } else {
        m_bof = true;
    }
}

void Dataset::moveTo(int row)
{
    openIfPending();
    requireActive();
    if (m_shown.empty())
        return;
    row = std::clamp(row, 0, recordCount() - 1);
    if (row == m_cur)
        return;  // editing a cell of the row being edited must not post it
    checkBrowseMode();
    m_bof = m_eof = false;
    setCurrent(row);
}

Dataset::Bookmark Dataset::bookmark() const
{
    return bookmarkAt(m_cur);
}

Dataset::Bookmark Dataset::bookmarkAt(int row) const
{
    openIfPending();
    if (row < 0 || row >= recordCount())
        return -1;
    return m_table->bookmark(m_shown[size_t(row)]);
}

bool Dataset::gotoBookmark(Bookmark b)
{
    openIfPending();
    if (!isActive())
        return false;
    const int p = m_table->physicalOfBookmark(b);
    if (p < 0)
        return false;
    const int row = shownIndexOf(p);
    if (row < 0)
        return false;
    if (row != m_cur) {
        checkBrowseMode();
        m_bof = m_eof = false;
        setCurrent(row);
    }
    return true;
}

bool Dataset::bookmarkValid(Bookmark b) const
{
    openIfPending();
    return b > 0 && m_table->physicalOfBookmark(b) >= 0;
}

// ---- values --------------------------------------------------------------------

QVariant Dataset::value(int c) const
{
    openIfPending();
    requireColumn(c);
    if ((m_state == State::Edit || m_state == State::Insert) && c < m_buffer.size())
        return m_buffer[c];
    if (m_cur < 0)
        return QVariant();
    return cell(m_shown[size_t(m_cur)], c);
}

QVariant Dataset::value(const QString &name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw AppError(QStringLiteral("“%1”没有字段“%2”").arg(objectName(), name));
    return value(c);
}

QString Dataset::text(int c) const
{
    return datasetDisplayText(value(c));
}

QVariant Dataset::valueAt(int row, int c) const
{
    openIfPending();
    requireColumn(c);
    if (row < 0 || row >= recordCount())
        return QVariant();
    return cell(m_shown[size_t(row)], c);
}

QString Dataset::textAt(int row, int c) const
{
    openIfPending();
    requireColumn(c);
    if (row < 0 || row >= recordCount())
        return QString();
    return m_table->cells(c).display(m_shown[size_t(row)]);
}

QStringView Dataset::textViewAt(int row, int c, QString &scratch) const
{
    openIfPending();
    requireColumn(c);
    if (row < 0 || row >= recordCount())
        return {};
    return m_table->cells(c).displayView(m_shown[size_t(row)], scratch);
}

bool Dataset::isNullAt(int row, int c) const
{
    openIfPending();
    requireColumn(c);
    if (row < 0 || row >= recordCount())
        return true;
    return m_table->cells(c).isNull(m_shown[size_t(row)]);
}
