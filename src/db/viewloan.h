#pragma once
// ViewLoan: how an operation borrows a window's view. While the loan lasts the
// grid hears nothing (one reset when it ends, not a repaint per row) and the
// operation may see rows the window hides; when it ends, however it ends, the
// window gets its filter, its search and its row back.
//
// It posts a pending edit first, so the operation starts from stored rows.
// The cursor goes, when the loan ends, to the row that was current where it is
// still shown, unless the operation says otherwise (returnTo, returnToFirst,
// stayWhereLeft). An operation that ends by a throw has its own half-made edit
// cancelled, not posted. Loans nest: only the outermost one's end is heard.
#include "dataset.h"

#include <QString>
#include <exception>
#include <optional>

class ViewLoan {
public:
    // What the operation must see past: the grid's search text, the filter
    // expression. What is not lifted stays in force during the loan.
    struct Lift {
        bool search = false;
        bool filter = false;
    };
    // Where the cursor goes when the wanted row is not shown (or none was named).
    enum class Otherwise { WhereLeft, First };

    // Throws what posting the pending edit throws (nothing is lent then), and
    // what lifting throws, after putting back what was lifted already.
    ViewLoan(Dataset &view, Lift lift);
    explicit ViewLoan(Dataset &view) : ViewLoan(view, Lift {}) {}
    ~ViewLoan();
    ViewLoan(const ViewLoan &) = delete;
    ViewLoan &operator=(const ViewLoan &) = delete;

    // The row that was current when the loan began (-1: none).
    Dataset::Bookmark remembered() const { return m_remembered; }
    // When the loan ends, the cursor goes to this row where it is shown in the
    // restored view, otherwise as said: where the operation left it (as the
    // restored filters allow) or the first row.
    void returnTo(Dataset::Bookmark row, Otherwise otherwise = Otherwise::WhereLeft);
    void returnToFirst() { returnTo(-1, Otherwise::First); }
    void stayWhereLeft() { returnTo(-1, Otherwise::WhereLeft); }
    // The filter that comes back in place of the one the loan found: switched
    // on, or off and empty when the text is empty.
    void putBackFilter(const QString &expression) { m_putBackFilter = expression; }
    // The operation wrote past the view: the rows are read again as it comes back.
    void rereadOnReturn() { m_reread = true; }

    // Ends the loan now. Every part of the view is put back even when one
    // fails; the first failure is thrown afterwards. The destructor ends a loan
    // still open and reports a failure to the error hook instead.
    void giveBack();

private:
    // Puts everything back and hands the first failure over.
    std::exception_ptr restore(bool unwinding);
    void restoreFilter();

    Dataset &m_view;
    bool m_open = true;
    int m_uncaught = 0;  // exceptions in flight when the loan began
    QString m_search;
    bool m_searchLifted = false;
    QString m_filter;
    bool m_filterLifted = false;
    std::optional<QString> m_putBackFilter;
    bool m_reread = false;
    Dataset::Bookmark m_remembered = -1;
    Dataset::Bookmark m_returnTo = -1;
    Otherwise m_otherwise = Otherwise::WhereLeft;
};
