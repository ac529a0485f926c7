#include "viewloan.h"

#include "guard.h"

ViewLoan::ViewLoan(Dataset &view, Lift lift)
    : m_view(view), m_uncaught(std::uncaught_exceptions())
{
    view.checkBrowseMode();
    view.disableControls();
    m_remembered = m_returnTo = view.bookmark();
    try {
        if (lift.search) {
            m_search = view.searchText();
            if (!m_search.isEmpty()) {
                view.setSearchText(QString());
                m_searchLifted = true;
            }
        }
        if (lift.filter && view.filtered()) {
            m_filter = view.filter();
            view.clearFilter();
            m_filterLifted = true;
        }
    } catch (...) {
        // The failure to lift is what the caller must hear, not one in putting back.
        restore(true);
        throw;
    }
}

ViewLoan::~ViewLoan()
{
    if (!m_open)
        return;
    // A destructor must not throw, and a failure here must not go unseen.
    if (const std::exception_ptr failure = restore(std::uncaught_exceptions() > m_uncaught))
        runGuarded([&] { std::rethrow_exception(failure); });
}

void ViewLoan::returnTo(Dataset::Bookmark row, Otherwise otherwise)
{
    m_returnTo = row;
    m_otherwise = otherwise;
}

void ViewLoan::giveBack()
{
    if (!m_open)
        return;
    if (const std::exception_ptr failure = restore(false))
        std::rethrow_exception(failure);
}

std::exception_ptr ViewLoan::restore(bool unwinding)
{
    m_open = false;
    std::exception_ptr first;
    // One part that cannot come back must not keep the others from coming back.
    const auto step = [&](auto &&part) {
        try {
            part();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    };
    const auto editing = [&] {
        return m_view.state() == Dataset::State::Edit || m_view.state() == Dataset::State::Insert;
    };
    // The edit of an operation that failed is part of the failure: moving the
    // cursor below would post it.
    if (unwinding && m_view.isActive() && editing())
        step([&] { m_view.cancel(); });
    // Taken before the filters return: they keep the cursor where they show
    // its row and start at their own first row otherwise, so it ends on the
    // first row either way.
    if (m_otherwise == Otherwise::First && m_view.isActive())
        step([&] { m_view.first(); });
    step([&] { restoreFilter(); });
    if (m_searchLifted)
        step([&] { m_view.setSearchText(m_search); });
    if (m_reread && m_view.isActive())
        step([&] { m_view.refresh(); });
    if (m_returnTo > 0 && m_view.isActive())
        step([&] { m_view.gotoBookmark(m_returnTo); });
    step([&] { m_view.enableControls(); });
    return first;
}

void ViewLoan::restoreFilter()
{
    if (m_putBackFilter) {
        if (m_putBackFilter->isEmpty())
            m_view.clearFilter();
        else
            m_view.applyFilter(*m_putBackFilter);
    } else if (m_filterLifted) {
        m_view.setFilter(m_filter);
        m_view.setFiltered(true);
    }
}
