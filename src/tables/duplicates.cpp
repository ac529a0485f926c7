/*
 * Builds the duplicates filters of the table tabs. DRTextSQL runs a group-by query that keeps
 * values occurring more than once and joins them into an or-expression on the field.
 * duplicatesExpression maps each drop-down entry, by its position in duplicatesEntries, to such a
 * query or to a fixed condition. DuplicatesToggle::click fetches the whole view, sets the search
 * box aside and applies the expression. A second click clears the filter and restores the search
 * text.
 */
#include "duplicates.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "sqltext.h"

QString DRTextSQL(GameDatabase &db, DuplicateSource source, const QString &field,
                  const QString &groupBy)
{
    const QString &F = field;
    QString sql;
    switch (source) {
    case DuplicateSource::TriggerNumbers:
        // This query ignores field in its select and always reads Anicount; the expression is
        // still built on F, so the caller passes "Anicount".
        sql = QStringLiteral("select Anicount from Item  where (StdMode=2 and Anicount > 0) or "
                             "(StdMode=31 and Anicount > 3) group by Anicount having count(*)>1");
        break;
    case DuplicateSource::Item:
        sql = QStringLiteral("select ") + F + QStringLiteral(" from Item group by ") + F +
              QStringLiteral(" having count(*)>1");
        break;
    case DuplicateSource::Monster:
        sql = QStringLiteral("select ") + F + QStringLiteral(" from Monster group by ") + F +
              QStringLiteral(" having count(*)>1");
        break;
    case DuplicateSource::Skill:
        // Skill groups by groupBy while selecting F. With "SkillID,SkillType", a SkillID shared
        // only by rows of different types is not returned.
        sql = QStringLiteral("select ") + F + QStringLiteral(" from skill group by ") + groupBy +
              QStringLiteral(" having count(*)>1");
        break;
    default: return QString();
    }
    auto st = db.prepare(sql);
    QString expr;
    // Example: names "A" and "B" each found more than once give "Name='A' or Name='B'"; only the
    // first result column is read.
    while (st->step()) {
        if (!expr.isEmpty())
            expr += QStringLiteral(" or ");
        expr += F + QLatin1Char('=') + quoteText(st->text(0));
    }
    return expr;
}

QStringList duplicatesEntries(GameTable table)
{
    switch (table) {
    case GameTable::Item: return {QStringLiteral("重复物品名字"), QStringLiteral("重复双击触发")};
    case GameTable::Monster:
        return {QStringLiteral("仅显示人型怪"), QStringLiteral("重复怪物名字"),
                QStringLiteral("怪物过滤0血")};
    case GameTable::Skill: return {QStringLiteral("重复技能名字"), QStringLiteral("重复技能ID")};
    }
    return {};
}

QString duplicatesExpression(GameDatabase &db, GameTable table, int entry)
{
    // Entry numbers are positions in the list from duplicatesEntries; a number without a case
    // returns an empty expression.
    switch (table) {
    case GameTable::Item:
        if (entry == 0)
            return DRTextSQL(db, DuplicateSource::Item, QStringLiteral("Name"),
                             QStringLiteral("Name"));
        if (entry == 1)
            return DRTextSQL(db, DuplicateSource::TriggerNumbers, QStringLiteral("Anicount"),
                             QStringLiteral("Anicount"));
        break;
    case GameTable::Monster:
        if (entry == 0)
            return QStringLiteral("Race=60 or Race=61");
        if (entry == 1)
            return DRTextSQL(db, DuplicateSource::Monster, QStringLiteral("Name"),
                             QStringLiteral("Name"));
        if (entry == 2)
            return QStringLiteral("HP=0");
        break;
    case GameTable::Skill:
        if (entry == 0)
            return DRTextSQL(db, DuplicateSource::Skill, QStringLiteral("SkillName"),
                             QStringLiteral("SkillName"));
        if (entry == 1)
            return DRTextSQL(db, DuplicateSource::Skill, QStringLiteral("SkillID"),
                             QStringLiteral("SkillID,SkillType"));
        break;
    }
    return QString();
}

QString DuplicatesToggle::caption() const
{
    return m_tag == 0 ? QStringLiteral("开始过滤") : QStringLiteral("取消过滤");
}

void DuplicatesToggle::reset()
{
    m_tag = 0;
    m_savedSearch.clear();
}

DuplicatesToggle::Outcome
DuplicatesToggle::click(Dataset &view, const std::function<QString()> &expression,
                        const std::function<QString()> &getSearch,
                        const std::function<void(const QString &)> &setSearch)
{
    if (m_tag != 0) {
        m_tag = 0;
        view.clearFilter();
        setSearch(m_savedSearch);
        return Outcome::Cancelled;
    }
    // Never over part of the table: rows still read in the background come first.
    view.fetchAll();
    // The tag is set before expression runs and put back to 0 on each path that does not start.
    // The old filter and its on/off state are kept so a failure can restore them.
    m_tag = 1;
    m_savedSearch = getSearch();
    const QString oldFilter = view.filter();
    const bool oldFiltered = view.filtered();
    setSearch(QString());
    QString e;
    try {
        e = expression();
        if (!e.isEmpty())
            view.applyFilter(e);
    } catch (...) {
        // Nothing was filtered: leave the tab as the click found it.
        m_tag = 0;
        // The restore has its own guard, so the error rethrown below is the original one and not a
        // failure of the restore.
        try {
            view.setFilter(oldFilter);
            view.setFiltered(oldFiltered);
        } catch (...) {
        }
        setSearch(m_savedSearch);
        throw;
    }
    // No duplicates means applyFilter was never called, so the view's filter is still the one the
    // click found.
    if (e.isEmpty()) {
        // Nothing to show: the user's search comes back rather than vanishing.
        m_tag = 0;
        setSearch(m_savedSearch);
        return Outcome::NothingFound;
    }
    return Outcome::Started;
}
