/*
 * Sets a view's search text, and on request its filter, aside for the life of the object, with the
 * view's controls disabled. On destruction it moves to the first row, puts back what was lifted,
 * and re-enables the controls.
 */
#include "setaside.h"

#include "dataset.h"

ViewSetAside::ViewSetAside(Dataset &view, bool liftFilter) : m_view(view)
{
    m_search = view.searchText();
    m_filter = view.filter();
    m_filtered = view.filtered();
    view.disableControls();
    try {
        if (!m_search.isEmpty())
            view.setSearchText(QString());
        if (liftFilter && m_filtered) {
            view.clearFilter();
            m_lifted = true;
        }
    } catch (...) {
        // A constructor that throws runs no destructor, so the controls are re-enabled here before
        // rethrowing.
        view.enableControls();
        throw;
    }
}

ViewSetAside::~ViewSetAside()
{
    try {
        if (m_view.isActive()) {
            m_view.first();
            if (m_lifted) {
                m_view.setFilter(m_filter);
                m_view.setFiltered(m_filtered);
            }
            if (!m_search.isEmpty())
                m_view.setSearchText(m_search);
        }
    } catch (...) {
        // Both texts were in force when they were set aside; nothing better is left to do.
    }
    m_view.enableControls();
}
