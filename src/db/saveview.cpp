#include "saveview.h"

#include "guard.h"

bool hasPendingEdit(const Dataset &view)
{
    // A view not read yet holds no edit; asking it would read the whole table
    // there and then (the edit menu asks whenever the focus moves).
    if (view.openPending() || !view.isActive())
        return false;
    const auto state = view.state();
    return state == Dataset::State::Edit || state == Dataset::State::Insert;
}

bool SaveView(Dataset &view)
{
    if (!hasPendingEdit(view))
        return false;
    // Shown in the status bar, never as a box: the row stays as typed so the
    // user can correct it.
    return runGuarded([&] { view.post(); });
}
