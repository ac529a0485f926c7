#include "rowcopy.h"

#include "dataset.h"
#include "errors.h"
#include "gamedatabase.h"
#include "sqltext.h"
#include "tablechange.h"

#include <QVector>

RowCopyRule rowCopyRule(GameTable table)
{
    const GameTableFacts &t = gameTable(table);
    return {t.firstClassId, t.classNamePrefix, t.nameColumnIndex};
}

RowCopyResult CopyDatas(Dataset &view, const RowCopyRule &rule, QString *refusal)
{
    // Never over part of the table: rows still read in the background come first.
    view.fetchAll();
    if (!view.isActive() || view.recordCount() == 0 || view.recNo() < 0)
        return RowCopyResult::Nothing;
    GameDatabase *db = view.database();
    if (!db || view.tableName().isEmpty())
        return RowCopyResult::Nothing;
    // A pending edit is written first, so the copy is of the row as stored.
    view.checkBrowseMode();

    const QString table = quoteIdentifier(view.tableName());
    const qint64 count = db->scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
    const qint64 number = count + rule.offset;

    QStringList names;
    QStringList marks;
    QVector<QVariant> values;
    for (int c = 0; c < view.columnCount(); ++c) {
        names << quoteIdentifier(view.column(c).name);
        marks << QStringLiteral("?");
        if (c == 0)
            values << QVariant(number);
        else if (c == 1)
            values << QVariant(rule.prefix + QString::number(number));
        else if (c == rule.nameColumn)
            values << QVariant(view.text(c) + QLatin1Char('*'));
        else
            values << view.value(c);
    }

    const qint64 rowid = view.rowId(view.physicalRow(view.recNo()));
    RowCopyResult result = RowCopyResult::Inserted;
    try {
        db->execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                        .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    values);
    } catch (const AppError &e) {
        result = RowCopyResult::Refused;
        if (refusal)
            *refusal = e.text();
    }
    if (result == RowCopyResult::Inserted && view.keepsChanges()) {
        // The copy as the table stored it: defaults and affinity decided its values.
        auto change = std::make_unique<TableChange>(view, QStringLiteral("复制记录"));
        auto stored =
            db->prepare(QStringLiteral("select rowid, * from %1 where rowid=?").arg(table));
        stored->bindInt64(1, db->lastInsertRowId());
        change->addInsertedRows(*stored);
        view.recordChange(std::move(change));
    }
    view.refresh();
    // Back on the copied row, found by its rowid (bookmarks do not outlive a re-read).
    if (view.recNo() < 0 || view.rowId(view.physicalRow(view.recNo())) != rowid) {
        for (int r = 0; r < view.recordCount(); ++r) {
            if (view.rowId(view.physicalRow(r)) == rowid) {
                view.moveTo(r);
                break;
            }
        }
    }
    return result;
}
