#include "tableimport.h"

#include "backup.h"
#include "datamodule.h"
#include "dataset.h"
#include "errors.h"
#include "fieldtype.h"
#include "gamedatabase.h"
#include "sqlquote.h"
#include "statementwriter.h"

#include <algorithm>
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

bool isBlankLine(const QString &line)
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
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

ImportResult ImportLines(GameDatabase &db, GameTable table, const QStringList &lines,
                         const ImportOptions &options, const ImportProgress &progress)
{
    const GameTableFacts &facts = gameTable(table);
    const QString &tableName = facts.name;
    const auto columns = db.tableColumns(tableName);
    if (columns.isEmpty())
        throw AppError(QStringLiteral("数据库中没有数据表 %1").arg(tableName));

    int skillTypeColumn = -1;
    if (table == GameTable::Skill)
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].name.compare(QLatin1String("SkillType"), Qt::CaseInsensitive) == 0) {
                skillTypeColumn = c;
                break;
            }

    const bool dbc = options.dataType == ImportDataType::DbcText;
    const QChar delimiter = ImportDelimiter(lines);
    const QString &prefix = facts.sqliteTextPrefix;
    const int interval = options.progressInterval > 0 ? options.progressInterval : 1;
    const int total = int(lines.size());

    ImportResult result;
    Transaction tx(db);
    if (options.clearFirst) {
        db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(tableName)));
        result.firstNumber = facts.firstClassId;
    } else {
        result.firstNumber = continueNumbering(db, facts);
    }
    qint64 number = result.firstNumber;

    QStringList columnNames;
    for (const auto &c : columns)
        columnNames << c.name;
    // Nearly every line of a paste stores the same columns: one prepared INSERT
    // serves them all.
    StatementWriter writer(db, tableName, columnNames);
    InsertRow row(columns);
    try {
        for (int i = 0; i < total; ++i) {
            const QString &line = lines[i];
            if (!isBlankLine(line)) {
                const QStringList tokens = SplitTokens(line, delimiter);
                if (!IsHeadingTokens(tokens)) {
                    row.clear();
                    if (dbc) {
                        const QStringList dbcTokens =
                            delimiter == u';' ? tokens : SplitTokens(line, u';');
                        if (!buildDbcRow(table, number, dbcTokens, row))
                            result.dbcErrorLines.append(i);
                    } else {
                        fillSQLiteRow(number, prefix, tokens, int(columns.size()), skillTypeColumn,
                                      row);
                    }
                    ++number;
                    writer.insert(row.touched(), row.values());
                    ++result.rows;
                }
            }
            if (progress && ((i + 1) % interval == 0 || i + 1 == total))
                progress(i, total);
        }
    } catch (...) {
        // Keep the rows stored before the failing one; the error goes on to the caller.
        try {
            tx.commit();
        } catch (...) {
        }
        throw;
    }
    tx.commit();
    result.nextNumber = number;
    return result;
}

ImportResult ImportTable(TDataModule1 &dm, GameTable table, const QString &text,
                         const ImportOptions &options, const ImportProgress &progress)
{
    const QStringList lines = splitImportText(text);
    ImportResult result;
    if (options.dataType == ImportDataType::DbcText) {
        QString refusal;
        if (!CheckBDEStr(lines.value(0), &table, &refusal)) {
            result.refused = true;
            result.messages << refusal;
            return result;
        }
    }
    if (!dm.UniConnection1.isOpen())
        throw AppError(QStringLiteral("数据库未打开"));

    BackupDB(&dm.UniConnection1, options.serverRoot, BackupImport);

    Dataset &view = dm.tableView(table);
    view.checkBrowseMode();
    if (table == GameTable::Item && (view.filtered() || !view.filter().isEmpty()))
        view.clearFilter();
    const QString search = view.searchText();
    view.setSearchText(QString());
    view.disableControls();

    auto restoreView = [&] {
        view.enableControls();
        if (table == GameTable::Item && !options.categoryFilter.isEmpty())
            view.applyFilter(options.categoryFilter);
        view.setSearchText(search);
        if (view.isActive())
            view.refresh();
    };

    try {
        result = ImportLines(dm.UniConnection1, table, lines, options, progress);
    } catch (...) {
        try {
            restoreView();
        } catch (...) {
        }
        throw;
    }
    restoreView();

    const QString rowError = dbcRowErrorMessage(table);
    for (int i = 0; i < result.dbcErrorLines.size(); ++i)
        result.messages << rowError;
    result.messages << QStringLiteral("导入完成！");
    return result;
}
