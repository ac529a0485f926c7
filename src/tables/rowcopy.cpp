/*
 * Copies one stored row back into its table. The count of all rows plus the rule's offset becomes
 * the new ClassID in column 0 and, after the prefix, the ClassName in column 1. The name column
 * gets "*" appended, and every other column keeps the source row's value. A refused insert is
 * caught and reported. After a successful insert the copy is read back by its rowid, recorded as
 * an undoable change when the table keeps changes, and put among the table's rows.
 */
#include "rowcopy.h"

#include "columnstore.h"
#include "errors.h"
#include "gamedatabase.h"
#include "sqltext.h"
#include "tablechange.h"
#include "tablestore.h"

#include <QVector>

RowCopyRule rowCopyRule(GameTable table)
{
    const GameTableFacts &t = gameTable(table);
    return {t.firstClassId, t.classNamePrefix, t.nameColumnIndex};
}

RowCopyResult CopyDatas(TableStore &table, int row, const RowCopyRule &rule, QString *refusal)
{
    if (!table.holdsRows() || row < 0 || row >= table.rowCount())
        return RowCopyResult::Nothing;
    GameDatabase *db = table.database();
    if (!db || table.tableName().isEmpty())
        return RowCopyResult::Nothing;

    const QString name = quoteIdentifier(table.tableName());
    const qint64 count = db->scalar(QStringLiteral("select count(*) from ") + name).toLongLong();
    // For example, a monster table of 150 rows with offset 200000 gives 200150 and "mon_200150". A
    // gap in the existing numbers can make this number already taken.
    const qint64 number = count + rule.offset;

    QStringList names;
    QStringList marks;
    QVector<QVariant> values;
    for (int c = 0; c < table.columnCount(); ++c) {
        names << quoteIdentifier(table.column(c).name);
        marks << QStringLiteral("?");
        if (c == 0)
            values << QVariant(number);
        else if (c == 1)
            values << QVariant(rule.prefix + QString::number(number));
        else if (c == rule.nameColumn)
            values << QVariant(datasetDisplayText(table.value(row, c)) + QLatin1Char('*'));
        else
            values << table.value(row, c);
    }

    try {
        db->execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                        .arg(name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    values);
    } catch (const AppError &e) {
        if (refusal)
            *refusal = e.text();
        return RowCopyResult::Refused;
    }
    // The copy as the table stored it: defaults and affinity decided its values.
    const qint64 copied = db->lastInsertRowId();
    QVector<QVariant> stored = table.readBack(copied);
    if (table.keepsChanges()) {
        auto change = std::make_unique<TableChange>(table, QStringLiteral("复制记录"));
        change->addInsertedRow(copied, stored);
        table.recordChange(std::move(change));
    }
    TableStore::Restored put;
    put.text = QStringLiteral("复制记录");
    put.inserted.emplace_back(copied, std::move(stored));
    table.restore(put);
    return RowCopyResult::Inserted;
}
