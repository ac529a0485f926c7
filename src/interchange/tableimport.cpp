#include "tableimport.h"

#include "backup.h"
#include "dataset.h"
#include "errors.h"
#include "fieldtype.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "sqlquote.h"
#include "statementwriter.h"
#include "tablechange.h"
#include "textrules.h"
#include "viewloan.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The new row: one value per column, untouched until a value is stored.
// Untouched columns are left out of the INSERT so the table's own defaults
// apply, as for a row appended in the grid.
class InsertRow : public RowSink {
public:
    explicit InsertRow(const QVector<GameDatabase::ColumnInfo> &columns)
    {
        for (const auto &c : columns) {
            DatasetColumn col;
            col.name = c.name;
            col.declaredType = c.declaredType;
            col.type = fieldTypeFromDeclared(c.declaredType);
            m_columns.push_back(col);
        }
        m_values.resize(m_columns.size());
        m_touched.assign(m_columns.size(), false);
    }

    const std::vector<SqlValue> &values() const { return m_values; }
    // The stored columns, ascending.
    const std::vector<int> &touched()
    {
        m_list.clear();
        for (int c = 0; c < int(m_touched.size()); ++c)
            if (m_touched[c])
                m_list.push_back(c);
        return m_list;
    }

    void clear() { std::fill(m_touched.begin(), m_touched.end(), false); }

    void setNumber(int column, qint64 value) override { store(column, QVariant(value)); }

    void setText(int column, const QString &text) override
    {
        check(column);
        const FieldType t = m_columns[column].type;
        SqlValue &cell = m_values[column];
        if (t == FieldType::Text) {
            cell.kind = SqlValue::Kind::Text;
            cell.text = text;
            m_touched[column] = true;
            return;
        }
        if (isIntegerType(t)) {
            // The common case, a plain whole number, without the general conversion.
            bool ok = false;
            const qint64 v = text.toLongLong(&ok, 10);
            if (ok && v >= fieldMin(t) && v <= fieldMax(t)) {
                cell.kind = SqlValue::Kind::Integer;
                cell.integer = v;
                m_touched[column] = true;
                return;
            }
        }
        // Everything else is read as the table view reads typed text: empty is no
        // value, "7.0" is 7, a text that is not a number is refused.
        store(column, QVariant(text));
    }

private:
    void check(int column) const
    {
        if (column < 0 || column >= int(m_columns.size()))
            throw AppError(QStringLiteral("数据表没有第 %1 列").arg(column));
    }

    void store(int column, const QVariant &v)
    {
        check(column);
        const QVariant x = Dataset::coerce(m_columns[column], v);  // throws when refused
        SqlValue &cell = m_values[column];
        if (x.isNull()) {
            cell.kind = SqlValue::Kind::Null;
        } else if (x.typeId() == QMetaType::Double) {
            cell.kind = SqlValue::Kind::Real;
            cell.real = x.toDouble();
        } else if (x.typeId() == QMetaType::QString) {
            cell.kind = SqlValue::Kind::Text;
            cell.text = x.toString();
        } else {
            cell.kind = SqlValue::Kind::Integer;
            cell.integer = x.toLongLong();
        }
        m_touched[column] = true;
    }

    std::vector<DatasetColumn> m_columns;
    std::vector<SqlValue> m_values;
    std::vector<bool> m_touched;
    std::vector<int> m_list;
};

bool isBlankLine(QStringView line)
{
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

qint64 continueNumbering(GameDatabase &db, const GameTableFacts &facts)
{
    // The last row in table order is the last row the table's view shows unfiltered.
    const QVariant last =
        db.scalar(QStringLiteral("SELECT ClassID FROM %1 ORDER BY rowid DESC LIMIT 1")
                      .arg(quoteIdentifier(facts.name)));
    if (!last.isValid())
        return facts.firstClassId;
    if (last.isNull())
        return 1;  // a row without a number counts as number 0
    bool ok = false;
    const qint64 n = last.toString().toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("最后一行的ClassID“%1”不是整数").arg(last.toString()));
    return n + 1;
}

}  // namespace

QStringList splitImportText(const QString &text)
{
    QStringList lines;
    forEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

namespace {

// What an import did to the table, for its step on the table's undo stack:
// the rows the clearing took away and the rows it stored, as the table holds
// them, once the transaction has committed.
struct ImportChange {
    TableChange *change = nullptr;  // nothing is kept without one
    std::vector<qint64> stored;  // rowids
    bool committed = false;

    void cleared(GameDatabase &db, const QString &table)
    {
        if (!change)
            return;
        auto rows =
            db.prepare(QStringLiteral("SELECT rowid, * FROM %1").arg(quoteIdentifier(table)));
        change->addDeletedRows(*rows);
    }
    void commit(GameDatabase &db, const QString &table)
    {
        committed = true;
        if (!change || stored.empty())
            return;
        auto row = db.prepare(
            QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid=?").arg(quoteIdentifier(table)));
        for (qint64 id : stored) {
            row->bindInt64(1, id);
            change->addInsertedRows(*row);
            row->reset();
        }
    }
};

// One import of a text into a table, record by record. What it holds: the
// table's columns, the row being filled and one prepared INSERT for every
// row (nearly every line of a paste stores the same columns), the next
// ClassID, and the values the current record's row refused until they are
// reported. Fills `result` as it goes, so that a caller still has what was
// done when a row fails.
class TextImport {
public:
    TextImport(GameDatabase &db, GameTable table, const QString &text, const ImportOptions &options,
               ImportResult &result, ImportChange *kept)
        : m_db(db), m_table(table), m_facts(gameTable(table)), m_text(text),
          m_columns(db.tableColumns(m_facts.name)),
          m_dbc(options.dataType == ImportDataType::DbcText), m_delimiter(ImportDelimiter(text)),
          m_clearFirst(options.clearFirst),
          m_interval(options.progressInterval > 0 ? options.progressInterval : 1), m_result(result),
          m_kept(kept)
    {
        if (m_columns.isEmpty())
            throw AppError(QStringLiteral("数据库中没有数据表 %1").arg(m_facts.name));
        if (table == GameTable::Skill)
            for (int c = 0; c < m_columns.size(); ++c)
                if (m_columns[c].name.compare(QLatin1String("SkillType"), Qt::CaseInsensitive) ==
                    0) {
                    m_skillTypeColumn = c;
                    break;
                }
        for (const auto &c : m_columns)
            m_columnNames << c.name;
    }

    const QString &tableName() const { return m_facts.name; }
    qint64 nextNumber() const { return m_number; }

    // Clears the table (keeping its rows for undo) or continues its numbering.
    void start()
    {
        if (m_clearFirst) {
            if (m_kept)
                m_kept->cleared(m_db, tableName());
            m_db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(tableName())));
            m_result.firstNumber = m_facts.firstClassId;
        } else {
            m_result.firstNumber = continueNumbering(m_db, m_facts);
        }
        m_number = m_result.firstNumber;
    }

    // Every record of the text; throws at the first row that cannot be stored.
    void readAll(const ImportProgress &progress)
    {
        StatementWriter writer(m_db, tableName(), m_columnNames);
        InsertRow row(m_columns);
        // DBC rows are always split at ';'; the text's delimiter then only serves the
        // heading test.
        RecordReader reader(m_text, m_dbc ? QChar(u';') : m_delimiter);
        TextRecord record;
        const int total = importLineCount(m_text);
        int reportedBlocks = 0;
        while (reader.next(record)) {
            const QStringView recordText =
                QStringView(m_text).mid(record.begin, record.end - record.begin);
            if (!isBlankLine(recordText) && !isHeading(record, recordText))
                store(record, row, writer);
            const int blocks = (record.lastLine + 1) / m_interval;
            if (progress && (blocks > reportedBlocks || reader.atEnd())) {
                reportedBlocks = blocks;
                progress(record.lastLine, total);
            }
        }
    }

private:
    bool isHeading(const TextRecord &record, QStringView recordText) const
    {
        return m_dbc && m_delimiter != u';' ? IsHeadingLine(recordText, m_delimiter)
                                            : record.heading;
    }

    void store(const TextRecord &record, InsertRow &row, StatementWriter &writer)
    {
        row.clear();
        if (m_dbc) {
            RefusedValue v;
            if (!buildDbcRow(m_table, m_number, record.tokens, row, &v)) {
                m_result.dbcErrorLines.append(record.firstLine);
                if (v.column >= 0)
                    m_refused.append(v);
            }
        } else {
            fillSQLiteRow(m_number, m_facts.sqliteTextPrefix, record.tokens, int(m_columns.size()),
                          m_skillTypeColumn, row, &m_refused);
        }
        reportRefused(m_number, record.firstLine);
        ++m_number;
        const qint64 rowId = writer.insert(row.touched(), row.values());
        if (m_kept && m_kept->change)
            m_kept->stored.push_back(rowId);
        ++m_result.rows;
    }

    void reportRefused(qint64 classId, int line)
    {
        for (const RefusedValue &v : std::as_const(m_refused))
            m_result.refusedValues.append(
                {line + 1, classId, v.column, m_columnNames.value(v.column), v.text, v.reason});
        m_refused.clear();
    }

    GameDatabase &m_db;
    const GameTable m_table;
    const GameTableFacts &m_facts;
    const QString &m_text;
    const QVector<GameDatabase::ColumnInfo> m_columns;
    QStringList m_columnNames;
    int m_skillTypeColumn = -1;
    const bool m_dbc;
    const QChar m_delimiter;
    const bool m_clearFirst;
    const int m_interval;
    ImportResult &m_result;
    ImportChange *m_kept;
    qint64 m_number = 0;
    QList<RefusedValue> m_refused;
};

// beforeCommit runs just before the commit (also the one that keeps the rows
// before a failing row); an error it throws rolls everything back and takes
// the place of the row's error. A dry run reads what would be kept and then
// lets the transaction's end take it all back.
void importText(GameDatabase &db, GameTable table, const QString &text,
                const ImportOptions &options, const ImportProgress &progress, ImportResult &result,
                const std::function<void()> &beforeCommit = {}, ImportChange *kept = nullptr,
                bool dryRun = false)
{
    TextImport import(db, table, text, options, result, kept);
    const QString &tableName = import.tableName();
    Transaction tx(db);
    // Before either commit: a failure there leaves nothing stored, so nothing was done.
    auto passBeforeCommit = [&] {
        if (!beforeCommit)
            return;
        try {
            beforeCommit();
        } catch (...) {
            result = ImportResult();
            throw;
        }
    };
    import.start();
    try {
        import.readAll(progress);
    } catch (...) {
        // Keep the rows stored before the failing one; the error goes on to the caller.
        result.nextNumber = import.nextNumber();
        if (dryRun) {
            if (kept)
                kept->commit(db, tableName);
            throw;
        }
        passBeforeCommit();
        try {
            tx.commit();
            if (kept)
                kept->commit(db, tableName);
        } catch (...) {
        }
        throw;
    }
    if (dryRun) {
        result.nextNumber = import.nextNumber();
        if (kept)
            kept->commit(db, tableName);
        return;
    }
    passBeforeCommit();
    tx.commit();
    if (kept)
        kept->commit(db, tableName);
    result.nextNumber = import.nextNumber();
}

QString visibleText(QStringView text, int maxChars)
{
    QString out;
    const bool cut = text.size() > maxChars;
    for (const QChar c : text.left(maxChars)) {
        switch (c.unicode()) {
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 32)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    if (cut)
        out += u'…';
    return out;
}

void addClosingMessages(GameTable table, ImportResult &result)
{
    const QString rowError = dbcRowErrorMessage(table);
    for (int i = 0; i < result.dbcErrorLines.size(); ++i)
        result.messages << rowError;
    if (!result.refusedValues.isEmpty())
        result.messages << refusedValuesMessage(result.refusedValues);
    result.messages << QStringLiteral("导入完成！");
}

// The import with a preview: the rows are stored once inside a transaction
// that is then taken back, and what they became (the table's defaults and
// affinities included, and the rows the clearing would take away) is the plan
// the operator sees. Written is that plan, through the same change an undo
// takes back: row for row what was shown, in one transaction that first checks
// the rows are still as they were read.
ImportResult importPlanned(GameData &dm, GameTable table, const QString &text,
                           const ImportOptions &options, const ImportProgress &progress,
                           const ConfirmChange &confirm)
{
    Dataset &view = dm.tableView(table);
    view.checkBrowseMode();
    GameDatabase &db = dm.UniConnection1;
    ImportResult result;
    auto plan = std::make_unique<TableChange>(view, QStringLiteral("导入数据"));
    ImportChange kept;
    kept.change = plan.get();
    QString failure;
    try {
        importText(db, table, text, options, progress, result, {}, &kept, true);
    } catch (const AppError &e) {
        failure = e.text();
    }
    plan->seal();
    QStringList notes;
    if (!failure.isEmpty())
        notes << QStringLiteral("第 %1 条数据无法存入，只写入它之前的 %2 条：%3")
                     .arg(result.rows + 1)
                     .arg(result.rows)
                     .arg(failure);
    if (!result.dbcErrorLines.isEmpty())
        notes << QStringLiteral("%1 行数据不完整：%2")
                     .arg(result.dbcErrorLines.size())
                     .arg(dbcRowErrorMessage(table));
    if (!result.refusedValues.isEmpty())
        notes << refusedValuesMessage(result.refusedValues);
    if (!confirm(*plan, notes)) {
        ImportResult cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }

    // A copy that cannot be made or fails its check stops here: nothing written.
    CheckedBackup(&db, options.serverRoot, BackupImport).wait();
    if (!plan->isEmpty()) {
        try {
            plan->redo();
        } catch (const AppError &e) {
            throw AppError(QStringLiteral("导入失败，数据表未作任何修改：") + e.text());
        }
        view.recordChange(std::move(plan));
    }
    if (!failure.isEmpty()) {
        if (result.refusedValues.isEmpty())
            throw AppError(failure);
        throw AppError(failure + u'\n' + refusedValuesMessage(result.refusedValues));
    }
    return result;
}

}  // namespace

QString refusedValuesMessage(const QList<ImportRefusal> &refused, int maxListed)
{
    if (refused.isEmpty())
        return QString();
    QString message =
        QStringLiteral("以下 %1 个值未能存入，所在列保留新行的值：").arg(refused.size());
    const int listed = std::min<int>(int(refused.size()), std::max(maxListed, 0));
    for (int i = 0; i < listed; ++i) {
        const ImportRefusal &r = refused[i];
        message += QStringLiteral("\n第 %1 行（ClassID %2）%3：“%4”（%5）")
                       .arg(r.line)
                       .arg(r.classId)
                       .arg(r.columnName.isEmpty() ? QString::number(r.column) : r.columnName,
                            visibleText(r.text, 40), visibleText(r.reason, 200));
    }
    if (refused.size() > listed)
        message += QStringLiteral("\n……另有 %1 个未列出").arg(refused.size() - listed);
    return message;
}

ImportResult ImportText(GameDatabase &db, GameTable table, const QString &text,
                        const ImportOptions &options, const ImportProgress &progress)
{
    ImportResult result;
    importText(db, table, text, options, progress, result);
    return result;
}

namespace {

// A DBC import whose first record (the first line, or more when a quoted
// value spans lines) is not one of the table's is refused before anything runs.
bool refusedFirstRecord(const QString &text, GameTable table, ImportResult &result)
{
    RecordReader reader(text, u';');
    TextRecord first;
    QStringView firstText;
    if (reader.next(first))
        firstText = QStringView(text).mid(first.begin, first.end - first.begin);
    QString refusal;
    if (CheckBDEStr(firstText.toString(), &table, &refusal))
        return false;
    result.refused = true;
    result.messages << refusal;
    return true;
}

}  // namespace

ImportResult ImportTable(GameData &dm, GameTable table, const QString &text,
                         const ImportOptions &options, const ImportProgress &progress,
                         const ConfirmChange &confirm)
{
    ImportResult result;
    if (options.dataType == ImportDataType::DbcText && refusedFirstRecord(text, table, result))
        return result;
    if (!dm.UniConnection1.isOpen())
        throw AppError(QStringLiteral("数据库未打开"));
    if (confirm) {
        RefuseReadOnly(&dm.UniConnection1);
        result = importPlanned(dm, table, text, options, progress, confirm);
        if (!result.cancelled)
            addClosingMessages(table, result);
        return result;
    }

    // The copy is checked while the rows are stored; nothing is committed before
    // it has passed, and a copy that fails leaves the table as it was.
    CheckedBackup backup(&dm.UniConnection1, options.serverRoot, BackupImport);
    Dataset &view = dm.tableView(table);
    // The rows are written past the view: the item table's filter and the
    // search are lifted meanwhile, and the view reads the rows again as it comes
    // back, the item table with its category filter.
    ViewLoan loan(view, {.search = true, .filter = table == GameTable::Item});
    loan.stayWhereLeft();
    if (table == GameTable::Item)
        loan.putBackFilter(options.categoryFilter);
    loan.rereadOnReturn();

    // The whole import is one step on the table's undo stack, also when a
    // failing row ends it after the rows before it were kept.
    std::unique_ptr<TableChange> change;
    if (view.keepsChanges())
        change = std::make_unique<TableChange>(view, QStringLiteral("导入数据"));
    ImportChange kept;
    kept.change = change.get();
    auto keep = [&] {
        if (kept.committed)
            view.recordChange(std::move(change));
    };
    try {
        importText(
            dm.UniConnection1, table, text, options, progress, result, [&] { backup.wait(); },
            &kept);
    } catch (const AppError &e) {
        keep();
        // The values refused before the failing row are part of what happened.
        if (result.refusedValues.isEmpty())
            throw;
        throw AppError(e.text() + u'\n' + refusedValuesMessage(result.refusedValues));
    } catch (...) {
        keep();
        throw;
    }
    keep();
    loan.giveBack();
    addClosingMessages(table, result);
    return result;
}
