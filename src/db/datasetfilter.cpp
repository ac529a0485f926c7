// Dataset: the filter expression and the search text.
#include "dataset_p.h"

#include "errors.h"
#include "tablechange.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

// Decimal digits of v into the end of buf (24 units); returns the first index.
// The search formats every integer cell of every row: no allocation here.
int formatInteger(qint64 v, char16_t *buf)
{
    // The digits are written from the end of the buffer backward and the returned index marks the
    // first one; for example, v = -305 puts '3', '0' and '5' in buf[21..23] and '-' in buf[20],
    // and returns 20. Twenty-four units hold the 19 digits of the widest qint64 plus a sign.
    int i = 24;
    // The magnitude is taken in unsigned arithmetic, so the most negative qint64 wraps to its
    // absolute value without signed overflow.
    quint64 m = v < 0 ? 0 - quint64(v) : quint64(v);
    // A do-while loop still writes one digit for zero, giving "0".
    do {
        buf[--i] = char16_t(u'0' + m % 10);
        m /= 10;
    } while (m);
    if (v < 0)
        buf[--i] = u'-';
    return i;
}

}  // namespace

// ---- filters -----------------------------------------------------------------

std::unique_ptr<FilterExpression> Dataset::parseFilter(const QString &text) const
{
    // An unknown name resolves to index -1, and such a column is never numeric.
    auto resolve = [this](const QString &name) {
        FilterExpression::ColumnInfo info;
        info.index = columnIndex(name);
        info.numeric = info.index >= 0 && isNumericType(column(info.index).type);
        return info;
    };
    return std::make_unique<FilterExpression>(FilterExpression::parse(text, resolve));
}

// Only the columns kept by Search::of are read, and a null cell never matches. An odd cell is
// matched by its display text. Integer cells are compared case-sensitively, because their text
// holds only digits and '-'.
bool Dataset::searchMatches(int physical, const Search &search) const
{
    const QStringView needle(search.needle);
    char16_t digits[24];
    for (int c : search.columns) {
        const ColumnStore &s = m_table->cells(c);
        if (s.isNull(physical))
            continue;
        if (const QVariant *o = s.oddCell(physical)) {
            if (datasetDisplayText(*o).contains(needle, Qt::CaseInsensitive))
                return true;
            continue;
        }
        switch (s.kind()) {
        case ColumnStore::Kind::I32:
        case ColumnStore::Kind::I64: {
            // A column with odd cells is kept whatever the needle is, so its integer cells are
            // skipped here when the needle holds anything else.
            if (!search.couldBeInteger)
                continue;
            const int from = formatInteger(s.integerAt(physical), digits);
            if (QStringView(digits + from, 24 - from).contains(needle))
                return true;
            break;
        }
        case ColumnStore::Kind::Real: {
            const double v = s.realAt(physical);
            // Formatting is skipped when the value's text could not hold the needle. For example,
            // with the needle "n", couldBeNonFinite is set (because "inf" contains it) and
            // couldBeFiniteReal is not, so only non-finite cells get formatted.
            if (!(std::isfinite(v) ? search.couldBeFiniteReal : search.couldBeNonFinite))
                continue;
            if (datasetFormatReal(v).contains(needle, Qt::CaseInsensitive))
                return true;
            break;
        }
        case ColumnStore::Kind::Text:
            if (QStringView(s.textAt(physical)).contains(needle, Qt::CaseInsensitive))
                return true;
            break;
        }
    }
    return false;
}

// The search runs only on rows the expression passes. A single view serves every row: only its
// physical index changes per call.
bool Dataset::rowMatches(int physical, RowView &view, const Search *search) const
{
    if (m_filtered && m_filterExpr && !m_filterExpr->isEmpty()) {
        view.physical = physical;
        if (!m_filterExpr->matches(view))
            return false;
    }
    return !search || searchMatches(physical, *search);
}

void Dataset::rebuildShown(bool keepCurrent, bool narrow)
{
    // The current row is remembered by its physical index so it can be found again in the new
    // shown list.
    const int keep =
        keepCurrent && m_cur >= 0 && m_cur < recordCount() ? m_shown[size_t(m_cur)] : -1;
    const int n = m_table->rowCount();
    const bool byExpression = m_filtered && m_filterExpr && !m_filterExpr->isEmpty();

    const std::unique_ptr<Search> search = Search::of(m_search, *m_table);

    // With neither an expression nor a search, every row is shown in physical order without
    // reading a cell.
    if (!byExpression && !search) {
        m_shown.resize(size_t(n));
        std::iota(m_shown.begin(), m_shown.end(), 0);
    } else if (narrow && m_shownCurrent) {
        // A row that does not hold the shorter text cannot hold the longer one.
        RowView view(*this);
        // Only the rows already shown are checked again. The expression is re-applied as well, so
        // this path depends on m_shownCurrent being set; written() and appendRow clear that flag,
        // which forces a full pass.
        std::vector<int> kept;
        kept.reserve(m_shown.size());
        // The row being inserted stays whatever its cells hold, so the cursor does not lose it.
        for (int p : m_shown)
            if (p == m_insertPhysical || rowMatches(p, view, search.get()))
                kept.push_back(p);
        m_shown.swap(kept);
    } else {
        m_shown.clear();
        RowView view(*this);
        for (int p = 0; p < n; ++p)
            if (p == m_insertPhysical || rowMatches(p, view, search.get()))
                m_shown.push_back(p);
    }
    // Setting this flag marks m_shown as the result of a full or narrowed pass that a later,
    // longer search may narrow.
    m_shownCurrent = true;

    const int row = keep >= 0 ? shownIndexOf(keep) : -1;
    if (row >= 0) {
        m_cur = row;
        m_bof = m_eof = false;
    } else {
        // When the kept row is gone, the cursor goes to the first row with bof set; eof is set
        // only when nothing is shown.
        m_cur = m_shown.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_shown.empty();
    }
}

void Dataset::setFilter(const QString &expression)
{
    openIfPending();
    // The filter is parsed before either field is assigned, so if parseFilter throws, the old text
    // and expression stay. Otherwise only the text is stored, and setFiltered parses it later.
    if (m_filtered && isActive()) {
        checkBrowseMode();
        auto parsed = parseFilter(expression);
        m_filterText = expression;
        m_filterExpr = std::move(parsed);
        refilter();
        return;
    }
    m_filterText = expression;
}

void Dataset::setFiltered(bool on)
{
    openIfPending();
    if (on == m_filtered)
        return;
    if (!isActive()) {
        m_filtered = on;
        if (!on)
            m_filterExpr.reset();
        return;
    }
    checkBrowseMode();
    // If parsing throws here, m_filtered keeps its old value.
    if (on)
        m_filterExpr = parseFilter(m_filterText);
    else
        m_filterExpr.reset();
    m_filtered = on;
    refilter();
}

void Dataset::applyFilter(const QString &expression)
{
    openIfPending();
    if (!isActive()) {
        m_filterText = expression;
        m_filtered = true;
        return;
    }
    checkBrowseMode();
    auto parsed = parseFilter(expression);
    m_filterText = expression;
    m_filterExpr = std::move(parsed);
    m_filtered = true;
    refilter();
}

void Dataset::clearFilter()
{
    openIfPending();
    if (isActive())
        checkBrowseMode();
    m_filtered = false;
    m_filterText.clear();
    m_filterExpr.reset();
    if (isActive())
        refilter();
}

void Dataset::setSearchText(const QString &text)
{
    openIfPending();
    if (text == m_search)
        return;
    if (isActive())
        checkBrowseMode();
    // For example, changing "ab" to "xabc" narrows, because any row holding "xabc" holds "ab". An
    // empty old text always rebuilds from every row.
    const bool narrow = !m_search.isEmpty() && text.contains(m_search);
    m_search = text;
    if (isActive()) {
        rebuildShown(true, narrow);
        notifyReset();
        notifyCurrent();
    }
}

void Dataset::refilter()
{
    openIfPending();
    if (!isActive())
        return;
    checkBrowseMode();
    rebuildShown(true);
    notifyReset();
    notifyCurrent();
}

// ---- what a bulk write committed -------------------------------------------------

void Dataset::written(const TableStore::Written &what)
{
    // The flag is cleared even on the early return, so no later narrowing starts from a list made
    // before this write.
    m_shownCurrent = false;
    // Not read yet: the first use reads the rows as they are then.
    if (m_openPending || m_state == State::Inactive)
        return;
    if (what.reread) {
        // The current row's bookmark is read through its physical index as it stood before the
        // write, so physicalOfBookmark can find it after the rows are read again.
        const Bookmark keep =
            m_cur >= 0 && size_t(m_shown[size_t(m_cur)]) < what.bookmarksBefore.size()
                ? what.bookmarksBefore[size_t(m_shown[size_t(m_cur)])]
                : -1;
        const int oldCur = m_cur;
        m_insertPhysical = -1;  // a change is put back only while no view edits
        recompileAfterLoad();
        // Clearing the cursor makes rebuildShown keep no row. The cursor is then placed by
        // bookmark, or else at the old index clamped to the last row.
        m_cur = -1;
        rebuildShown(false);
        const int p = keep >= 0 ? m_table->physicalOfBookmark(keep) : -1;
        const int row = p >= 0 ? shownIndexOf(p) : -1;
        if (row >= 0) {
            m_cur = row;
            m_bof = m_eof = false;
        } else if (oldCur >= 0 && recordCount() > 0) {
            m_cur = std::min(oldCur, recordCount() - 1);
            m_bof = m_eof = false;
        }
    } else if (what.restores) {
        followMovedRows(what);
    } else {
        // The rows that changed may pass the filters now, or no longer: one
        // refilter and one reset, deferred while the controls are disabled.
        rebuildShown(true);
    }
    notifyReset();
    notifyCurrent();
    emit stored();
}

void Dataset::followMovedRows(const TableStore::Written &what)
{
    const std::vector<int> &removed = what.removed;
    const std::vector<int> &inserted = what.inserted;
    if (removed.empty() && inserted.empty())
        return;
    // Where a row that stays is now: its place less the rows taken out before
    // it, then past the rows put in before it.
    size_t r = 0, k = 0;
    // Both r and k only move forward, so removed, inserted and the p values passed in must all be
    // ascending. For example, with removed {1} and inserted {0}, p = 3 gives r = 1 and m = 2, then
    // k = 1, and the result is 3; p = 1 gives -1.
    const auto movedTo = [&](int p) {
        while (r < removed.size() && removed[r] < p)
            ++r;
        if (r < removed.size() && removed[r] == p)
            return -1;
        const int m = p - int(r);
        while (k < inserted.size() && inserted[k] <= m + int(k))
            ++k;
        return m + int(k);
    };
    const int curPhysical = m_cur >= 0 && m_cur < recordCount() ? m_shown[size_t(m_cur)] : -1;
    int curTo = -1;  // where the current row went, or the first shown row after it
    std::vector<int> kept;
    kept.reserve(m_shown.size());
    for (int p : m_shown) {
        const int to = movedTo(p);
        if (to < 0)
            continue;
        kept.push_back(to);
        // curTo becomes the first surviving shown row at or after the current one, so a removed
        // current row hands the cursor to the next survivor.
        if (curTo < 0 && p >= curPhysical && curPhysical >= 0)
            curTo = to;
    }
    if (m_insertPhysical >= 0) {
        // The counters are reset because the inserted row may lie before the last p visited.
        r = k = 0;
        m_insertPhysical = movedTo(m_insertPhysical);
    }
    std::vector<int> shown;
    shown.reserve(kept.size() + inserted.size());
    // std::merge needs kept in ascending order. Every inserted row is shown, without the filter or
    // the search being applied.
    std::merge(kept.begin(), kept.end(), inserted.begin(), inserted.end(),
               std::back_inserter(shown));
    m_shown.swap(shown);

    int row = curTo >= 0 ? shownIndexOf(curTo) : -1;
    if (row < 0 && curPhysical >= 0)
        row = recordCount() - 1;  // the current row went, and every row after it
    // When no row was current, the cursor goes to the first inserted row.
    if (row < 0 && curPhysical < 0 && !inserted.empty())
        row = shownIndexOf(inserted.front());
    m_cur = row;
    // Both bof and eof are set only when no row is current.
    m_bof = m_eof = m_cur < 0;
}
