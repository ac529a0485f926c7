/*
 * Runs an SQL text from the console against the game database and turns the outcome into messages
 * for the operator. RunSqlText hands the text to a ConsoleRun. It backs up the database, runs each
 * statement through execEach, and tracks which statement opened the transaction still open, if
 * any. It rolls back a transaction left open at the end and refreshes the active views. On failure
 * it rolls back whatever is still open and records the failing statement. sqlRunMessages and
 * sqlRolledBackMessage read the resulting SqlRunResult. SqlPresets supplies fixed UPDATE
 * statements for the console.
 */
#include "sqlconsole.h"

#include "backup.h"
#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"

const QList<SqlPreset> &SqlPresets()
{
    // Built once on first use. The third field is true for presets that set a bit with | and false
    // for those that clear it with & ~. For example, RareItem 5 | 2 gives 7, and 7 & ~2 gives 5
    // again. The two 256 presets change only rows whose StdMode is in the list or in 15..30.
    static const QList<SqlPreset> presets = {
        {QStringLiteral("所有“物品”怪物掉落通知"),
         QStringLiteral("UPDATE item SET RareItem = RareItem | 1"), true},
        {QStringLiteral("所有“物品”拾取触发"),
         QStringLiteral("UPDATE item SET RareItem = RareItem | 2"), true},
        {QStringLiteral("所有“物品”商铺购买通知"),
         QStringLiteral("UPDATE item SET RareItem = RareItem | 4"), true},
        {QStringLiteral("所有“物品”人物死亡掉落触发"),
         QStringLiteral("UPDATE item SET RareItem = RareItem | 8"), true},
        {QStringLiteral("所有“物品”队伍拾取通知"),
         QStringLiteral("UPDATE item SET RareItem = RareItem | 16"), true},
        {QStringLiteral("所有“物品”商店买卖触发"),
         QStringLiteral("UPDATE item SET RareItem = RareItem | 32"), true},
        {QStringLiteral("所有“物品”仓库存取触发"),
         QStringLiteral("UPDATE item SET RareItem = RareItem | 64"), true},
        {QStringLiteral("所有“物品”产出时触发附加注释、来源等"),
         QStringLiteral("UPDATE item SET RareItem = RareItem | 128"), true},
        {QStringLiteral("所有“装备”持久0不消失"),
         QStringLiteral(
             "UPDATE item SET RareItem = RareItem | 256 WHERE (StdMode IN "
             "(5,6,7,10,11,12,13,51,52,53,54,62,63,64)) OR ((StdMode >= 15) AND (StdMode <= 30))"),
         true},
        {QStringLiteral("所有“物品”仅允许组队队长拾取"),
         QStringLiteral("UPDATE item SET PickMask = PickMask | 1"), true},
        {QStringLiteral("所有“物品”禁止批量拾取自动捡物"),
         QStringLiteral("UPDATE item SET PickMask = PickMask | 2"), true},
        {QStringLiteral("所有“物品”假人、宠物允许拾取"),
         QStringLiteral("UPDATE item SET PickMask = PickMask | 4"), true},
        {QStringLiteral("所有“物品”怪物掉落不通知"),
         QStringLiteral("UPDATE item SET RareItem = RareItem & ~1"), false},
        {QStringLiteral("所有“物品”拾取不触发"),
         QStringLiteral("UPDATE item SET RareItem = RareItem & ~2"), false},
        {QStringLiteral("所有“物品”商铺购买不通知"),
         QStringLiteral("UPDATE item SET RareItem = RareItem & ~4"), false},
        {QStringLiteral("所有“物品”人物死亡掉落不触发"),
         QStringLiteral("UPDATE item SET RareItem = RareItem & ~8"), false},
        {QStringLiteral("所有“物品”队伍拾取不通知"),
         QStringLiteral("UPDATE item SET RareItem = RareItem & ~16"), false},
        {QStringLiteral("所有“物品”商店买卖不触发"),
         QStringLiteral("UPDATE item SET RareItem = RareItem & ~32"), false},
        {QStringLiteral("所有“物品”仓库存取不触发"),
         QStringLiteral("UPDATE item SET RareItem = RareItem & ~64"), false},
        {QStringLiteral("所有“物品”产出时不触发附加注释、来源等"),
         QStringLiteral("UPDATE item SET RareItem = RareItem & ~128"), false},
        {QStringLiteral("所有“物品”持久0时会消失"),
         QStringLiteral(
             "UPDATE item SET RareItem = RareItem & (~256) WHERE (StdMode IN "
             "(5,6,7,10,11,12,13,51,52,53,54,62,63,64)) OR ((StdMode >= 15) AND (StdMode <= 30))"),
         false},
        {QStringLiteral("所有“物品”取消仅允许组队队长拾取"),
         QStringLiteral("UPDATE item SET PickMask = PickMask & ~1"), false},
        {QStringLiteral("所有“物品”允许批量拾取自动捡物"),
         QStringLiteral("UPDATE item SET PickMask = PickMask & ~2"), false},
        {QStringLiteral("所有“物品”假人、宠物禁止拾取"),
         QStringLiteral("UPDATE item SET PickMask = PickMask & ~4"), false},
    };
    return presets;
}

namespace {

void refreshViews(const QList<Dataset *> &views)
{
    // Null or inactive views are skipped. Every other view is refreshed, in list order.
    for (Dataset *view : views)
        if (view && view->isActive())
            view->refresh();
}

void markRolledBack(SqlRunResult &r, int from, int to, const QString &fromText)
{
    r.rolledBack = true;
    r.rolledBackFrom = from;
    r.rolledBackTo = to;
    r.rolledBackFromText = fromText;
}

QString statementRange(int from, int to)
{
    // (3, 3) gives "第 3 条语句", while (2, 5) gives "第 2 至 5 条语句".
    return from == to ? QStringLiteral("第 %1 条语句").arg(from)
                      : QStringLiteral("第 %1 至 %2 条语句").arg(from).arg(to);
}

// A statement as one short line, enough to find it in the editor.
QString statementHead(const QString &statement)
{
    constexpr int kMax = 60;
    // simplified() folds runs of whitespace and line breaks into single spaces. Trailing
    // semicolons and spaces are then chopped, so "UPDATE  item\n SET x=1 ;;" becomes "UPDATE item
    // SET x=1". A longer head keeps 59 characters plus an ellipsis, 60 in all.
    QString head = statement.simplified();
    while (head.endsWith(u';') || head.endsWith(u' '))
        head.chop(1);
    if (head.size() > kMax)
        head = head.left(kMax - 1) + u'…';
    return head;
}

// The operator's next step depends on this: a text run again repeats what it
// already committed.
QString keptSentence(int lastKept)
{
    // Callers pass a lastKept of at least 1.
    return statementRange(1, lastKept) +
           QStringLiteral("已执行完毕，其修改已提交，不会回滚；再次执行会把这些修改重复一遍。");
}

}  // namespace

namespace {

// One run of a text. Besides the result it follows the statement running now
// and the one that opened the transaction still open, so that a rollback can
// say which statements it undid.
class ConsoleRun {
public:
    // Holds references only, so db and views must outlive the run. RunSqlText uses it as a
    // temporary.
    ConsoleRun(GameDatabase &db, const QList<Dataset *> &views) : m_db(db), m_views(views) { }

    SqlRunResult run(const QString &serverRoot, const QString &sql)
    {
        try {
            // The backup comes first. If it throws, m_backedUp stays false and no clean-up runs,
            // because nothing was executed.
            BackupDB(&m_db, serverRoot, BackupSql);
            m_backedUp = true;
            execute(sql);
            refreshViews(m_views);
            m_r.status = SqlRunResult::Done;
        } catch (const AppError &e) {
            m_r.status = SqlRunResult::Failed;
            m_r.error = e.text();
        } catch (const std::exception &e) {
            m_r.status = SqlRunResult::Failed;
            m_r.error = QString::fromLocal8Bit(e.what());
        }
        // Only AppError and std::exception are caught here. Any other exception leaves without
        // clean-up.
        if (m_r.status == SqlRunResult::Failed && m_backedUp)
            cleanUpAfterFailure();
        return m_r;
    }

private:
    void statementFinished()
    {
        // Called once a statement has run. m_r.statements is then that statement's 1-based number.
        // For "BEGIN; UPDATE a; COMMIT; UPDATE b", statement 1 sets m_openFrom to 1 with the text
        // "BEGIN", statement 2 keeps it, and statement 3 resets it to 0.
        if (!m_db.inTransaction())
            m_openFrom = 0;
        else if (m_openFrom == 0) {
            m_openFrom = m_r.statements;
            m_openText = m_current;
        }
    }

    void execute(const QString &sql)
    {
        m_running = true;
        m_db.execEach(sql, [&](const QString &statement) {
            // The statement before this one is settled at the start of the next callback. The last
            // statement is settled after execEach returns.
            if (m_r.statements > 0)
                statementFinished();
            ++m_r.statements;
            m_current = statement;
        });
        // Reached only when execEach returns. After a throw, m_running stays true, and
        // cleanUpAfterFailure reads that as a failure inside a statement.
        m_running = false;
        if (m_r.statements > 0)
            statementFinished();
        m_r.executed = true;
        if (m_db.inTransaction()) {
            m_db.exec(QStringLiteral("ROLLBACK"));
            // When no recorded statement opened the transaction, both ends of the range are 0 and
            // the message names no range.
            markRolledBack(m_r, m_openFrom, m_openFrom > 0 ? m_r.statements : 0, m_openText);
        }
    }

    // The error is what the user must read; the clean-up after it only must
    // not leave anything open or stale.
    void cleanUpAfterFailure()
    {
        // wasOpen comes from the last settled statement, before the failing one. leftOpen reflects
        // the connection as it is now.
        const bool wasOpen = m_openFrom > 0;
        const bool leftOpen = m_db.isOpen() && m_db.inTransaction();
        // A ROLLBACK that fails is ignored, so the error reported stays the first one.
        try {
            if (leftOpen)
                m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const AppError &) {
        }
        const bool ended = !m_db.isOpen() || !m_db.inTransaction();
        if (m_running && m_r.statements > 0) {
            m_r.failedStatement = m_r.statements;
            m_r.failedText = m_current;
            // The engine ends the transaction itself after some failures (an
            // INSERT OR ROLLBACK, a full disk): undone all the same.
            if ((wasOpen || leftOpen) && ended)
                markRolledBack(m_r, wasOpen ? m_openFrom : m_r.statements, m_r.statements,
                               wasOpen ? m_openText : m_current);
        } else if (leftOpen && ended && !m_r.rolledBack) {
            markRolledBack(m_r, m_openFrom, wasOpen ? m_r.statements : 0, m_openText);
        }
        // executed is false when the failure came during execution. The views are refreshed so
        // that they show whatever was committed before it, and a failing refresh is ignored.
        if (!m_r.executed) {
            try {
                refreshViews(m_views);
            } catch (const AppError &) {
            }
        }
    }

    GameDatabase &m_db;
    const QList<Dataset *> &m_views;
    SqlRunResult m_r;
    bool m_backedUp = false;
    bool m_running = false;
    int m_openFrom = 0;  // the statement that opened the transaction still open
    QString m_openText;
    QString m_current;
};

}  // namespace

SqlRunResult RunSqlText(GameDatabase &db, const QString &serverRoot, const QString &sql,
                        const QList<Dataset *> &views)
{
    // A closed database or an empty text returns a default result without a backup.
    // Whitespace-only text still goes through.
    if (!db.isOpen() || sql.isEmpty())
        return {};
    return ConsoleRun(db, views).run(serverRoot, sql);
}

QString sqlRolledBackMessage(const SqlRunResult &r)
{
    // A failedStatement of 0 means no statement failed and the text ended with a transaction still
    // open.
    QString text = r.failedStatement > 0
                       ? QStringLiteral("第 %1 条语句出错，").arg(r.failedStatement)
                       : QStringLiteral("SQL语句结束时事务仍未提交，");
    if (r.rolledBackFrom > 0)
        text += QStringLiteral("已回滚") + statementRange(r.rolledBackFrom, r.rolledBackTo) +
                QStringLiteral("（从“%1”开始的事务），其中的修改都没有保存。")
                    .arg(statementHead(r.rolledBackFromText));
    else
        text += QStringLiteral("事务已全部回滚，其中的修改都没有保存。");
    // Statements before the one that opened the transaction ran outside it and stay committed.
    if (r.rolledBackFrom > 1)
        text += u'\n' + QStringLiteral("在此之前的") + keptSentence(r.rolledBackFrom - 1);
    // Shown only when nothing failed, because only then would a COMMIT have kept the changes.
    if (r.failedStatement == 0)
        text += u'\n' + QStringLiteral("要保存事务中的修改，请在语句末尾加上 COMMIT;");
    return text;
}

QStringList sqlRunMessages(const SqlRunResult &r)
{
    QStringList texts;
    // executed can be true while status is Failed (for example, a refresh that failed after every
    // statement ran). The success line and the error then appear together.
    if (r.executed && !r.rolledBack)
        texts << QStringLiteral("提交SQL成功！！");
    if (r.status == SqlRunResult::Failed) {
        QString text = QStringLiteral("SQL执行错误") + u'\n' + r.error;
        // The number and head are added only when earlier statements ran. Those statements are
        // named as committed only when no rollback message will cover them.
        if (r.failedStatement > 1) {
            text += u'\n' + QStringLiteral("出错的是第 %1 条语句：%2")
                                .arg(r.failedStatement)
                                .arg(statementHead(r.failedText));
            if (!r.rolledBack)
                text += u'\n' + keptSentence(r.failedStatement - 1);
        }
        texts << text;
    }
    if (r.rolledBack)
        texts << sqlRolledBackMessage(r);
    return texts;
}
