// Dataset: sources, open/close, the cursor, editing and the writes to the table.
#include "backgroundread.h"
#include "dataset_p.h"

#include "errors.h"
#include "gamedatabase.h"
#include "guard.h"
#include "sqlquote.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

struct Dataset::Loaded {
    QVector<DatasetColumn> columns;
    std::vector<std::unique_ptr<ColumnStore>> store;
    std::vector<qint64> rowIds;
};

Dataset::Dataset(const QString &objectName, QObject *parent) : QObject(parent)
{
    setObjectName(objectName);
}

Dataset::~Dataset()
{
    m_reader.reset();  // its thread ends before the view goes
    dropStatements();
}

// ---- source ------------------------------------------------------------------

void Dataset::setTable(GameDatabase *db, const QString &table)
{
    close();
    disconnect(m_dbClosing);
    m_db = db;
    m_table = table;
    m_sql = QStringLiteral("select * from ") + table;
    m_selectSql = QStringLiteral("select rowid, * from ") + quoteIdentifier(table);
    m_writable = true;
    if (db)
        m_dbClosing = connect(db, &GameDatabase::aboutToClose, this, [this] {
            // Half a table would outlive the connection it came from.
            if (m_openPending || loading())
                close();
            dropStatements();
        });
}

void Dataset::setQuery(GameDatabase *db, const QString &selectSql)
{
    static const QRegularExpression wholeTable(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+("?)([A-Za-z_][A-Za-z0-9_]*)\1\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = wholeTable.match(selectSql);
    if (m.hasMatch()) {
        setTable(db, m.captured(2));
        m_sql = selectSql;
        return;
    }
    close();
    disconnect(m_dbClosing);
    m_db = db;
    m_table.clear();
    m_sql = selectSql;
    m_selectSql = selectSql;
    m_writable = false;
    if (db)
        m_dbClosing = connect(db, &GameDatabase::aboutToClose, this, [this] {
            // Half a table would outlive the connection it came from.
            if (m_openPending || loading())
                close();
            dropStatements();
        });
}

void Dataset::setMemoryColumns(const QVector<DatasetColumn> &columns)
{
    close();
    disconnect(m_dbClosing);
    m_db = nullptr;
    m_table.clear();
    m_sql.clear();
    m_selectSql.clear();
    m_writable = true;
    m_columns = columns;
    for (DatasetColumn &col : m_columns)
        if (col.type == FieldType::Text && !col.declaredType.isEmpty())
            col.type = fieldTypeFromDeclared(col.declaredType);
}

bool Dataset::canModify() const
{
    // A connection that cannot write (a backup being looked at, a write-protected
    // file) would refuse the row only once the operator has typed it.
    return isActive() && (isMemory() || (m_writable && !m_db->isReadOnly()));
}

// ---- open / close --------------------------------------------------------------

Dataset::Loaded Dataset::load(int limit)
{
    if (!m_db || !m_db->isOpen())
        throw AppError(QStringLiteral("数据库未打开"));
    const bool withRowId = !m_table.isEmpty();
    // The row count first, so that every column takes its memory once instead
    // of growing (and copying) all the way up.
    qint64 expected = limit;
    if (withRowId && limit <= 0)
        expected = m_db->scalar(QStringLiteral("select count(*) from ") + quoteIdentifier(m_table))
                       .toLongLong();
    SqlStatement st(m_db->handle(), limit > 0
                                        ? m_selectSql + QStringLiteral(" order by rowid limit ") +
                                              QString::number(limit)
                                        : m_selectSql);
    const int first = withRowId ? 1 : 0;
    const int n = st.columnCount() - first;
    bool hasRow = st.step();

    Loaded l;
    l.columns.resize(n);
    for (int c = 0; c < n; ++c) {
        DatasetColumn &col = l.columns[c];
        col.name = st.columnName(c + first);
        col.declaredType = st.columnDeclType(c + first);
        if (!col.declaredType.isEmpty()) {
            col.type = fieldTypeFromDeclared(col.declaredType);
        } else if (hasRow) {
            // An expression column has no declared type: its first value decides.
            const int kind = st.columnKind(c + first);
            col.type = kind == SqlStatement::Integer ? FieldType::Int64
                       : kind == SqlStatement::Float ? FieldType::Float
                                                     : FieldType::Text;
        }
        l.store.push_back(std::make_unique<ColumnStore>(col.type));
        l.store.back()->reserve(int(expected));
    }
    l.rowIds.reserve(size_t(expected));
    while (hasRow) {
        l.rowIds.push_back(withRowId ? st.int64(0) : m_memoryRowCounter++);
        for (int c = 0; c < n; ++c)
            l.store[size_t(c)]->appendFrom(st, c + first);
        hasRow = st.step();
    }
    return l;
}

void Dataset::adopt(Loaded &loaded)
{
    m_shownCurrent = false;
    m_columns = std::move(loaded.columns);
    m_store = std::move(loaded.store);
    m_rowIds = std::move(loaded.rowIds);
    m_bookmarks.clear();
    m_shown.clear();
}

void Dataset::clearData()
{
    m_shownCurrent = false;
    m_store.clear();
    m_rowIds.clear();
    m_bookmarks.clear();
    m_shown.clear();
    if (!isMemory())
        m_columns.clear();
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
    if (!m_db || !m_db->isOpen())
        throw AppError(QStringLiteral("数据库未打开"));
    // What open() would refuse (a missing table, a bad statement) is refused now,
    // and the columns come with the statement.
    SqlStatement st(m_db->handle(), m_selectSql);
    const int first = m_table.isEmpty() ? 0 : 1;
    m_columns.resize(st.columnCount() - first);
    for (int c = 0; c < m_columns.size(); ++c) {
        DatasetColumn &col = m_columns[c];
        col.name = st.columnName(c + first);
        col.declaredType = st.columnDeclType(c + first);
        col.type = fieldTypeFromDeclared(col.declaredType);
    }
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

void Dataset::openWith(bool inBackground)
{
    // Titles and visibility given while the view waited to be read stay.
    const QVector<DatasetColumn> waited = m_openPending ? m_columns : QVector<DatasetColumn>();
    m_openPending = false;
    if (isActive())
        close();
    inBackground = inBackground && m_readsInBackground && !isMemory() && !m_table.isEmpty();
    qint64 lastRowId = 0;
    if (isMemory()) {
        m_store.clear();
        for (const DatasetColumn &col : std::as_const(m_columns))
            m_store.push_back(std::make_unique<ColumnStore>(col.type));
        m_rowIds.clear();
        m_bookmarks.clear();
        m_shown.clear();
    } else {
        // The table's last rowid before its first rows: the reader stops there,
        // so a row added meanwhile (by this view, too) is never read twice.
        if (inBackground)
            lastRowId =
                m_db->scalar(QStringLiteral("select max(rowid) from ") + quoteIdentifier(m_table))
                    .toLongLong();
        Loaded l = load(inBackground ? kFirstRows : 0);
        inBackground =
            inBackground && int(l.rowIds.size()) == kFirstRows && l.rowIds.back() < lastRowId;
        for (const DatasetColumn &before : waited)
            for (DatasetColumn &col : l.columns)
                if (col.name == before.name) {
                    col.title = before.title;
                    col.visible = before.visible;
                    break;
                }
        adopt(l);
        m_bookmarks.reserve(m_rowIds.size());
        for (size_t p = 0; p < m_rowIds.size(); ++p)
            m_bookmarks.push_back(m_nextBookmark++);
    }
    m_state = State::Browse;
    m_insertPhysical = -1;
    m_buffer.clear();
    m_bufferTouched.clear();
    m_modified = false;
    recompileAfterLoad();
    m_cur = -1;
    rebuildShown(false);
    if (inBackground)
        startReading(lastRowId);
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
        m_columns.clear();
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
    dropStatements();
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
    const bool byRowId = !m_table.isEmpty();
    const int oldCur = m_cur;
    std::optional<qint64> curRowId;
    if (byRowId && m_cur >= 0)
        curRowId = m_rowIds[size_t(m_shown[size_t(m_cur)])];

    Loaded l = load();  // on failure everything stays as it was
    bool sameColumns = l.columns.size() == m_columns.size();
    for (int c = 0; c < l.columns.size(); ++c) {
        DatasetColumn &col = l.columns[c];
        const int old = columnIndex(col.name);
        if (old >= 0) {
            col.title = m_columns[old].title;
            col.visible = m_columns[old].visible;
        }
        if (old != c)
            sameColumns = false;
    }
    std::unordered_map<qint64, Bookmark> bookmarkOf;
    if (byRowId)
        for (size_t p = 0; p < m_rowIds.size(); ++p)
            bookmarkOf.emplace(m_rowIds[p], m_bookmarks[p]);

    dropStatements();
    adopt(l);
    m_bookmarks.reserve(m_rowIds.size());
    for (qint64 id : m_rowIds) {
        auto it = bookmarkOf.find(id);
        m_bookmarks.push_back(byRowId && it != bookmarkOf.end() ? it->second : m_nextBookmark++);
    }
    recompileAfterLoad();
    m_cur = -1;
    rebuildShown(false);
    int row = -1;
    if (curRowId) {
        auto it = std::find(m_rowIds.begin(), m_rowIds.end(), *curRowId);
        if (it != m_rowIds.end())
            row = shownIndexOf(int(it - m_rowIds.begin()));
    } else if (!byRowId && oldCur >= 0 && recordCount() > 0) {
        row = std::min(oldCur, recordCount() - 1);
    }
    if (row >= 0) {
        m_cur = row;
        m_bof = m_eof = false;
    }
    if (!sameColumns)
        notifyColumns();
    notifyReset();
    notifyCurrent();
}

// ---- columns -------------------------------------------------------------------

int Dataset::columnIndex(const QString &name) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void Dataset::setColumnTitle(int c, const QString &title)
{
    requireColumn(c);
    if (m_columns[c].title == title)
        return;
    m_columns[c].title = title;
    notifyColumns();
}

void Dataset::setColumnVisible(int c, bool visible)
{
    requireColumn(c);
    if (m_columns[c].visible == visible)
        return;
    m_columns[c].visible = visible;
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
    return m_bookmarks[size_t(m_shown[size_t(row)])];
}

bool Dataset::gotoBookmark(Bookmark b)
{
    openIfPending();
    if (!isActive())
        return false;
    auto it = std::find(m_bookmarks.begin(), m_bookmarks.end(), b);
    if (it == m_bookmarks.end())
        return false;
    const int row = shownIndexOf(int(it - m_bookmarks.begin()));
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
    return b > 0 && std::find(m_bookmarks.begin(), m_bookmarks.end(), b) != m_bookmarks.end();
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
    return m_store[size_t(c)]->display(m_shown[size_t(row)]);
}

QStringView Dataset::textViewAt(int row, int c, QString &scratch) const
{
    openIfPending();
    requireColumn(c);
    if (row < 0 || row >= recordCount())
        return {};
    return m_store[size_t(c)]->displayView(m_shown[size_t(row)], scratch);
}

bool Dataset::isNullAt(int row, int c) const
{
    openIfPending();
    requireColumn(c);
    if (row < 0 || row >= recordCount())
        return true;
    return m_store[size_t(c)]->isNull(m_shown[size_t(row)]);
}
