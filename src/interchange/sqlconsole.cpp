#include "sqlconsole.h"

#include "backup.h"
#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"

const QList<SqlPreset> &SqlPresets()
{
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
    return from == to ? QStringLiteral("第 %1 条语句").arg(from)
                      : QStringLiteral("第 %1 至 %2 条语句").arg(from).arg(to);
}

// A statement as one short line, enough to find it in the editor.
QString statementHead(const QString &statement)
{
    constexpr int kMax = 60;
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
    return statementRange(1, lastKept) +
           QStringLiteral("已执行完毕，其修改已提交，不会回滚；再次执行会把这些修改重复一遍。");
}

}  // namespace

SqlRunResult RunSqlText(GameDatabase &db, const QString &serverRoot, const QString &sql,
                        const QList<Dataset *> &views)
{
    SqlRunResult r;
    if (!db.isOpen() || sql.isEmpty())
        return r;
    bool backedUp = false, running = false;
    int openFrom = 0;  // the statement that opened the transaction still open
    QString openText, current;
    const auto statementFinished = [&] {
        if (!db.inTransaction())
            openFrom = 0;
        else if (openFrom == 0) {
            openFrom = r.statements;
            openText = current;
        }
    };
    try {
        BackupDB(&db, serverRoot, BackupSql);
        backedUp = true;
        running = true;
        db.execEach(sql, [&](const QString &statement) {
            if (r.statements > 0)
                statementFinished();
            ++r.statements;
            current = statement;
        });
        running = false;
        if (r.statements > 0)
            statementFinished();
        r.executed = true;
        if (db.inTransaction()) {
            db.exec(QStringLiteral("ROLLBACK"));
            markRolledBack(r, openFrom, openFrom > 0 ? r.statements : 0, openText);
        }
        refreshViews(views);
        r.status = SqlRunResult::Done;
    } catch (const AppError &e) {
        r.status = SqlRunResult::Failed;
        r.error = e.text();
    } catch (const std::exception &e) {
        r.status = SqlRunResult::Failed;
        r.error = QString::fromLocal8Bit(e.what());
    }
    if (r.status == SqlRunResult::Failed && backedUp) {
        // The error is what the user must read; the clean-up after it only
        // must not leave anything open or stale.
        const bool wasOpen = openFrom > 0;
        const bool leftOpen = db.isOpen() && db.inTransaction();
        try {
            if (leftOpen)
                db.exec(QStringLiteral("ROLLBACK"));
        } catch (const AppError &) {
        }
        const bool ended = !db.isOpen() || !db.inTransaction();
        if (running && r.statements > 0) {
            r.failedStatement = r.statements;
            r.failedText = current;
            // The engine ends the transaction itself after some failures (an
            // INSERT OR ROLLBACK, a full disk): undone all the same.
            if ((wasOpen || leftOpen) && ended)
                markRolledBack(r, wasOpen ? openFrom : r.statements, r.statements,
                               wasOpen ? openText : current);
        } else if (leftOpen && ended && !r.rolledBack) {
            markRolledBack(r, openFrom, wasOpen ? r.statements : 0, openText);
        }
        if (!r.executed) {
            try {
                refreshViews(views);
            } catch (const AppError &) {
            }
        }
    }
    return r;
}

QString sqlRolledBackMessage(const SqlRunResult &r)
{
    QString text = r.failedStatement > 0
                       ? QStringLiteral("第 %1 条语句出错，").arg(r.failedStatement)
                       : QStringLiteral("SQL语句结束时事务仍未提交，");
    if (r.rolledBackFrom > 0)
        text += QStringLiteral("已回滚") + statementRange(r.rolledBackFrom, r.rolledBackTo) +
                QStringLiteral("（从“%1”开始的事务），其中的修改都没有保存。")
                    .arg(statementHead(r.rolledBackFromText));
    else
        text += QStringLiteral("事务已全部回滚，其中的修改都没有保存。");
    if (r.rolledBackFrom > 1)
        text += u'\n' + QStringLiteral("在此之前的") + keptSentence(r.rolledBackFrom - 1);
    if (r.failedStatement == 0)
        text += u'\n' + QStringLiteral("要保存事务中的修改，请在语句末尾加上 COMMIT;");
    return text;
}

QStringList sqlRunMessages(const SqlRunResult &r)
{
    QStringList texts;
    if (r.executed && !r.rolledBack)
        texts << QStringLiteral("提交SQL成功！！");
    if (r.status == SqlRunResult::Failed) {
        QString text = QStringLiteral("SQL执行错误") + u'\n' + r.error;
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
