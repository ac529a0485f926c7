#pragma once
// The suit operations called as the suit tab calls them: the tab lends its
// view (ViewLoan) and hands the operation the table and the stored rows it
// works on, then the view shows where the operation left things.
#include "dataset.h"
#include "suitedit.h"
#include "suitskills.h"
#include "suittable.h"
#include "viewloan.h"

#include <limits>

namespace SuitTest {

// The navigator's insert: the new suit becomes current.
inline int insertSuitInView(Dataset &view, TSuite &suite)
{
    ViewLoan loan(view);
    const int row = InsertSuit(view.table(), suite);
    loan.returnTo(view.table().bookmark(row));
    return row;
}

// The navigator's delete: the selected rows when batch delete is on (none
// when it is off), the current row when none is selected.
inline int deleteSuitsInView(Dataset &view, TSuite &suite, const QList<int> &selected,
                             bool batchDel)
{
    if (!view.isActive())
        return 0;
    QList<int> shown;
    if (selected.isEmpty()) {
        if (view.recNo() >= 0)
            shown << view.recNo();
    } else if (batchDel) {
        shown = selected;
    }
    ViewLoan loan(view);
    loan.stayWhereLeft();
    return DeleteSuits(view.table(), suite, view.storedRows(shown));
}

// F1: copies the current suit, which stays current.
inline int copyCurrentSuit(Dataset &view, TSuite &suite)
{
    ViewLoan loan(view);
    return CopySuit(view.table(), suite, view.recNo() >= 0 ? view.physicalRow(view.recNo()) : -1);
}

// The replace dialog: the suits the view shows with its search text set aside.
inline SuitReplaceCheck replaceInView(Dataset &view, const QStringList &keys,
                                      const QStringList &repl)
{
    if (const SuitReplaceCheck check = checkSuitReplace(keys, repl); check != SuitReplaceCheck::Ok)
        return check;
    if (!view.isActive())
        return SuitReplaceCheck::Ok;
    ViewLoan loan(view, {.search = true});
    loan.returnTo(loan.remembered(), ViewLoan::Otherwise::First);
    return SuitKeywordReplace(view.table(), view.shownStoredRows(), keys, repl);
}

// The skills of the suit the panel shows, into the skill view (opened with
// its columns the first time), which stands on the first of them.
inline bool splitIntoView(const QString &skillPlus, const SkillDictionary &dict, Dataset &view)
{
    if (view.columnCount() != 4)
        view.setMemoryColumns(suitSkillColumns());
    view.cancel();
    if (!view.isActive())
        view.open();
    ViewLoan loan(view);
    loan.returnToFirst();
    return SplitSkillPlus(skillPlus, dict, view.table());
}

// The fill: the view opens empty and unfiltered and is lent until the fill
// ends; then it reads every row once and stands on the first.
class SuitViewFill {
public:
    SuitViewFill(const SuitIni &ini, Dataset &view, TSuite &suite)
        : m_view(view), m_loan(openEmpty(view)), m_fill(ini, view.table(), suite)
    {
        m_loan.returnToFirst();
        m_loan.rereadOnReturn();
    }
    bool step(int suits)
    {
        const bool done = m_fill.step(suits);
        if (!done)
            m_view.refilter();
        return done;
    }
    void finish() { m_loan.giveBack(); }
    const SuitFillResult &result() const { return m_fill.result(); }

private:
    static Dataset &openEmpty(Dataset &view)
    {
        if (view.columnCount() != SuitCol::Count)
            makeSuitTable(view);
        view.clearFilter();
        view.open();
        return view;
    }
    Dataset &m_view;
    ViewLoan m_loan;
    SuitTableFill m_fill;
};

inline SuitFillResult fillSuitView(const SuitIni &ini, Dataset &view, TSuite &suite)
{
    SuitViewFill fill(ini, view, suite);
    fill.step(std::numeric_limits<int>::max());
    fill.finish();
    return fill.result();
}

}  // namespace SuitTest
