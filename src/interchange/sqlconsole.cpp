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

// Ends what the text left open; nothing of it is kept.
void rollBackLeftOpen(GameDatabase &db, SqlRunResult &r)
{
    if (!db.isOpen() || !db.inTransaction())
        return;
    db.exec(QStringLiteral("ROLLBACK"));
    r.rolledBack = true;
}

void refreshViews(const QList<Dataset *> &views)
{
    for (Dataset *view : views)
        if (view && view->isActive())
            view->refresh();
}

}  // namespace

SqlRunResult RunSqlText(GameDatabase &db, const QString &serverRoot, const QString &sql,
                        const QList<Dataset *> &views)
{
    SqlRunResult r;
    if (!db.isOpen() || sql.isEmpty())
        return r;
    bool ran = false;
    try {
        BackupDB(&db, serverRoot, BackupSql);
        ran = true;
        db.exec(sql);
        r.executed = true;
        rollBackLeftOpen(db, r);
        refreshViews(views);
        r.status = SqlRunResult::Done;
    } catch (const AppError &e) {
        r.status = SqlRunResult::Failed;
        r.error = e.text();
    } catch (const std::exception &e) {
        r.status = SqlRunResult::Failed;
        r.error = QString::fromLocal8Bit(e.what());
    }
    if (r.status == SqlRunResult::Failed && ran) {
        // The error is what the user must read; the clean-up after it only
        // must not leave anything open or stale.
        try {
            rollBackLeftOpen(db, r);
        } catch (const AppError &) {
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

QString sqlRolledBackMessage()
{
    return QStringLiteral("SQL语句结束时事务仍未提交，已全部回滚，其中的修改都没有保存。\n"
                          "要保存修改，请在语句末尾加上 COMMIT;");
}

QStringList sqlRunMessages(const SqlRunResult &r)
{
    QStringList texts;
    if (r.executed && !r.rolledBack)
        texts << QStringLiteral("提交SQL成功！！");
    if (r.status == SqlRunResult::Failed)
        texts << QStringLiteral("SQL执行错误") + u'\n' + r.error;
    if (r.rolledBack)
        texts << sqlRolledBackMessage();
    return texts;
}
