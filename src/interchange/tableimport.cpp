#include "tableimport.h"

#include "backup.h"
#include "errors.h"
#include "fieldtype.h"
#include "gamedatabase.h"
#include "sqlquote.h"
#include "statementwriter.h"
#include "tablechange.h"
#include "tablestore.h"
#include "textrules.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

namespace {

// The new row: one value per column, untouched until a value is stored.
// Untouched columns are left out of the INSERT so the table's own defaults
// apply, as for a row appended in the grid.
class InsertRow : public RowSink {
public:
    explicit InsertRow(const QVector<DatasetColumn> &columns)
        : m_columns(columns.begin(), columns.end())
    {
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
        const QVariant x = TableStore::coerce(m_columns[column], v);  // throws when refused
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

qint64 continueNumbering(GameDatabase &db, const QString &table, const GameTableFacts &facts)
{
    // The last row in table order is the last row the table's view shows unfiltered.
    const QVariant last =
        db.scalar(QStringLiteral("SELECT ClassID FROM %1 ORDER BY rowid DESC LIMIT 1")
                      .arg(quoteIdentifier(table)));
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

const QString kImportCommand = QStringLiteral("导入数据");

// One import of a text into a table, record by record. What it holds: the
// table's columns, the row being filled (nearly every line of a paste stores
// the same columns, so the table's writer keeps one INSERT prepared for them),
// the next ClassID, and the values the current record's row refused until
// they are reported. The rows go into the table through one Write. Fills
// `result` as it goes, so that a caller still has what was done when a row fails.
class TextImport {
public:
    TextImport(TableStore::Write &write, GameTable table, const QString &text,
               const ImportOptions &options, ImportResult &result)
        : m_write(write), m_db(*write.table().database()), m_table(table),
          m_facts(gameTable(table)), m_text(text), m_columns(tableColumns(write.table())),
          m_dbc(options.dataType == ImportDataType::DbcText), m_delimiter(ImportDelimiter(text)),
          m_clearFirst(options.clearFirst),
          m_interval(options.progressInterval > 0 ? options.progressInterval : 1), m_result(result)
    {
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

    qint64 nextNumber() const { return m_number; }

    // Clears the table (keeping its rows for undo) or continues its numbering.
    void start()
    {
        if (m_clearFirst) {
            m_write.removeAll();
            m_result.firstNumber = m_facts.firstClassId;
        } else {
            m_result.firstNumber = continueNumbering(m_db, m_write.table().tableName(), m_facts);
        }
        m_number = m_result.firstNumber;
    }

    // Every record of the text; throws at the first row that cannot be stored.
    void readAll(const ImportProgress &progress)
    {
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
                store(record, row);
            const int blocks = (record.lastLine + 1) / m_interval;
            if (progress && (blocks > reportedBlocks || reader.atEnd())) {
                reportedBlocks = blocks;
                progress(record.lastLine, total);
            }
        }
    }

private:
    // The table's columns, read when the table has not read its rows yet.
    static QVector<DatasetColumn> tableColumns(TableStore &table)
    {
        GameDatabase &db = *table.database();
        if (db.tableColumns(table.tableName()).isEmpty())
            throw AppError(QStringLiteral("数据库中没有数据表 %1").arg(table.tableName()));
        if (table.columnCount() == 0)
            table.readColumns();
        return table.columns();
    }

    bool isHeading(const TextRecord &record, QStringView recordText) const
    {
        return m_dbc && m_delimiter != u';' ? IsHeadingLine(recordText, m_delimiter)
                                            : record.heading;
    }

    void store(const TextRecord &record, InsertRow &row)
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
        m_write.insert(row.touched(), row.values());
        ++m_result.rows;
    }

    void reportRefused(qint64 classId, int line)
    {
        for (const RefusedValue &v : std::as_const(m_refused))
            m_result.refusedValues.append(
                {line + 1, classId, v.column, m_columnNames.value(v.column), v.text, v.reason});
        m_refused.clear();
    }

    TableStore::Write &m_write;
    GameDatabase &m_db;
    const GameTable m_table;
    const GameTableFacts &m_facts;
    const QString &m_text;
    const QVector<DatasetColumn> m_columns;
    QStringList m_columnNames;
    int m_skillTypeColumn = -1;
    const bool m_dbc;
    const QChar m_delimiter;
    const bool m_clearFirst;
    const int m_interval;
    ImportResult &m_result;
    qint64 m_number = 0;
    QList<RefusedValue> m_refused;
};

// The import in one transaction: the rows of the text go into the table
// when it commits, and a row that cannot be stored ends the import with the
// rows before it committed. beforeCommit runs just before the commit (also
// that one); an error it throws rolls everything back and takes the place of
// the row's error.
void importText(TableStore &table, GameTable kind, const QString &text,
                const ImportOptions &options, const ImportProgress &progress, ImportResult &result,
                const std::function<void()> &beforeCommit = {})
{
    TableStore::Write write(table, kImportCommand);
    TextImport import(write, kind, text, options, result);
    import.start();
    std::exception_ptr failure;
    try {
        import.readAll(progress);
    } catch (...) {
        failure = std::current_exception();
    }
    result.nextNumber = import.nextNumber();
    if (beforeCommit) {
        try {
            beforeCommit();
        } catch (...) {
            // A failure there leaves nothing stored, so nothing was done.
            result = ImportResult();
            throw;
        }
    }
    if (!failure) {
        write.commit();
        return;
    }
    // The rows before the failing one are kept; the row's error is what the caller hears.
    try {
        write.commit();
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

// The import done inside a transaction that is then taken back: what the
// rows became (the table's defaults and affinities included, and the rows
// the clearing would take away) goes into `plan`. Returns the error of a row
// that cannot be stored, empty when every row could be.
QString planImport(TableStore &table, GameTable kind, const QString &text,
                   const ImportOptions &options, const ImportProgress &progress,
                   ImportResult &result, TableChange &plan)
{
    TableStore::Write write(table, kImportCommand);
    QString failure;
    try {
        TextImport import(write, kind, text, options, result);
        import.start();
        try {
            import.readAll(progress);
        } catch (...) {
            result.nextNumber = import.nextNumber();
            throw;
        }
        result.nextNumber = import.nextNumber();
    } catch (const AppError &e) {
        failure = e.text();
    }
    write.describeRows(plan);
    return failure;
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

// A row's error with the report of the values refused before it: they are
// part of what happened.
QString withRefusedValues(const QString &error, const ImportResult &result)
{
    if (result.refusedValues.isEmpty())
        return error;
    return error + u'\n' + refusedValuesMessage(result.refusedValues);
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

// The import with a preview: the plan is the rows as the import stored them
// once in a transaction taken back (planImport), and the operator sees it.
// Written is that plan, through the same change an undo takes back: row for
// row what was shown, in one transaction that first checks the rows are
// still as they were read.
ImportResult importPlanned(TableStore &table, GameTable kind, const QString &text,
                           const ImportOptions &options, const ImportProgress &progress,
                           const ConfirmChange &confirm)
{
    ImportResult result;
    auto plan = std::make_unique<TableChange>(table, kImportCommand);
    const QString failure = planImport(table, kind, text, options, progress, result, *plan);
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
                     .arg(dbcRowErrorMessage(kind));
    if (!result.refusedValues.isEmpty())
        notes << refusedValuesMessage(result.refusedValues);
    if (!confirm(*plan, notes)) {
        ImportResult cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }

    // A copy that cannot be made or fails its check stops here: nothing written.
    CheckedBackup(table.database(), options.serverRoot, BackupImport).wait();
    if (!plan->isEmpty()) {
        try {
            plan->redo();
        } catch (const AppError &e) {
            throw AppError(QStringLiteral("导入失败，数据表未作任何修改：") + e.text());
        }
        table.recordChange(std::move(plan));
    }
    if (!failure.isEmpty())
        throw AppError(withRefusedValues(failure, result));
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

ImportResult ImportText(TableStore &table, GameTable kind, const QString &text,
                        const ImportOptions &options, const ImportProgress &progress)
{
    ImportResult result;
    importText(table, kind, text, options, progress, result);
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

ImportResult ImportTable(TableStore &table, GameTable kind, const QString &text,
                         const ImportOptions &options, const ImportProgress &progress,
                         const ConfirmChange &confirm)
{
    ImportResult result;
    if (options.dataType == ImportDataType::DbcText && refusedFirstRecord(text, kind, result))
        return result;
    GameDatabase *db = table.database();
    if (!db || !db->isOpen())
        throw AppError(QStringLiteral("数据库未打开"));
    if (const QString editing = table.pendingEdit(); !editing.isEmpty())
        throw AppError(QStringLiteral("“%1”有尚未保存的修改，未导入").arg(editing));
    if (confirm) {
        RefuseReadOnly(db);
        result = importPlanned(table, kind, text, options, progress, confirm);
        if (!result.cancelled)
            addClosingMessages(kind, result);
        return result;
    }

    // The copy is checked while the rows are stored; nothing is committed before
    // it has passed, and a copy that fails leaves the table as it was.
    CheckedBackup backup(db, options.serverRoot, BackupImport);
    try {
        importText(table, kind, text, options, progress, result, [&] { backup.wait(); });
    } catch (const AppError &e) {
        if (result.refusedValues.isEmpty())
            throw;
        throw AppError(withRefusedValues(e.text(), result));
    }
    addClosingMessages(kind, result);
    return result;
}
