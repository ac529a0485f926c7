#include "tableimport.h"

#include "backup.h"
#include "datamodule.h"
#include "dataset.h"
#include "errors.h"
#include "fieldtype.h"
#include "gamedatabase.h"
#include "messages.h"
#include "setup.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

QString quoteIdentifier(const QString &name) {
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

// The new row: one cell per column, untouched until a value is stored. Untouched
// columns are left out of the INSERT so the table's own defaults apply, as for a
// row appended in the grid.
class InsertRow : public RowSink {
public:
    enum class Kind : unsigned char { Untouched, Null, Int, Real, Text };
    struct Cell {
        Kind kind = Kind::Untouched;
        qint64 i = 0;
        double d = 0;
        QString s;
    };

    explicit InsertRow(const QVector<GameDatabase::ColumnInfo> &columns) {
        for (const auto &c : columns) {
            DatasetColumn col;
            col.name = c.name;
            col.declaredType = c.declaredType;
            col.type = fieldTypeFromDeclared(c.declaredType);
            m_columns.push_back(col);
        }
        m_cells.resize(m_columns.size());
    }

    int columnCount() const { return int(m_columns.size()); }
    const Cell &cell(int c) const { return m_cells[c]; }

    void clear() {
        for (Cell &c : m_cells)
            c.kind = Kind::Untouched;
    }

    void setNumber(int column, qint64 value) override { store(column, QVariant(value)); }

    void setText(int column, const QString &text) override {
        check(column);
        const FieldType t = m_columns[column].type;
        Cell &cell = m_cells[column];
        if (t == FieldType::Text) {
            cell.s = text;
            cell.kind = Kind::Text;
            return;
        }
        if (isIntegerType(t)) {
            // The common case, a plain whole number, without the general conversion.
            bool ok = false;
            const qint64 v = text.toLongLong(&ok, 10);
            if (ok && v >= fieldMin(t) && v <= fieldMax(t)) {
                cell.i = v;
                cell.kind = Kind::Int;
                return;
            }
        }
        // Everything else is read as the table view reads typed text: empty is no
        // value, "7.0" is 7, a text that is not a number is refused.
        store(column, QVariant(text));
    }

private:
    void check(int column) const {
        if (column < 0 || column >= int(m_columns.size()))
            throw AppError(QStringLiteral("数据表没有第 %1 列").arg(column));
    }

    void store(int column, const QVariant &v) {
        check(column);
        const QVariant x = Dataset::coerce(m_columns[column], v);  // throws when refused
        Cell &cell = m_cells[column];
        if (x.isNull()) {
            cell.kind = Kind::Null;
        } else if (x.typeId() == QMetaType::Double) {
            cell.d = x.toDouble();
            cell.kind = Kind::Real;
        } else if (x.typeId() == QMetaType::QString) {
            cell.s = x.toString();
            cell.kind = Kind::Text;
        } else {
            cell.i = x.toLongLong();
            cell.kind = Kind::Int;
        }
    }

    std::vector<DatasetColumn> m_columns;
    std::vector<Cell> m_cells;
};

// One prepared INSERT per set of stored columns; nearly every line of a paste
// stores the same set, so in practice one statement is reused for all rows.
class Inserter {
public:
    Inserter(GameDatabase &db, const QString &table, const QVector<GameDatabase::ColumnInfo> &cols)
        : m_db(db), m_table(table), m_columns(cols) {}

    void insert(const InsertRow &row) {
        std::vector<bool> mask(row.columnCount());
        for (int c = 0; c < row.columnCount(); ++c)
            mask[c] = row.cell(c).kind != InsertRow::Kind::Untouched;
        SqlStatement &st = statementFor(mask);
        int param = 1;
        for (int c = 0; c < row.columnCount(); ++c) {
            const InsertRow::Cell &cell = row.cell(c);
            switch (cell.kind) {
            case InsertRow::Kind::Untouched: continue;
            case InsertRow::Kind::Null: st.bindNull(param); break;
            case InsertRow::Kind::Int: st.bindInt64(param, cell.i); break;
            case InsertRow::Kind::Real: st.bindDouble(param, cell.d); break;
            case InsertRow::Kind::Text: st.bindText(param, cell.s); break;
            }
            ++param;
        }
        try {
            st.step();
        } catch (...) {
            st.reset();
            throw;
        }
        st.reset();
    }

private:
    SqlStatement &statementFor(const std::vector<bool> &mask) {
        auto it = m_statements.find(mask);
        if (it != m_statements.end())
            return *it->second;
        QStringList names, marks;
        for (int c = 0; c < int(mask.size()); ++c) {
            if (!mask[c])
                continue;
            names << quoteIdentifier(m_columns[c].name);
            marks << QStringLiteral("?");
        }
        const QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(m_table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoteIdentifier(m_table), names.join(u','), marks.join(u','));
        auto st = m_db.prepare(sql);
        SqlStatement &ref = *st;
        m_statements.emplace(mask, std::move(st));
        return ref;
    }

    GameDatabase &m_db;
    QString m_table;
    QVector<GameDatabase::ColumnInfo> m_columns;
    std::unordered_map<std::vector<bool>, std::unique_ptr<SqlStatement>> m_statements;
};

bool isBlankLine(const QString &line) {
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

qint64 continueNumbering(GameDatabase &db, const TableInfo &info) {
    // The last row in table order is the last row the table's view shows unfiltered.
    const QVariant last = db.scalar(QStringLiteral("SELECT ClassID FROM %1 ORDER BY rowid DESC LIMIT 1")
                                        .arg(quoteIdentifier(QString::fromLatin1(info.table))));
    if (!last.isValid())
        return info.firstNumber;
    if (last.isNull())
        return 1;  // a row without a number counts as number 0
    bool ok = false;
    const qint64 n = last.toString().toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("最后一行的ClassID“%1”不是整数").arg(last.toString()));
    return n + 1;
}

}  // namespace

QStringList splitImportText(const QString &text) {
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

ImportResult ImportLines(GameDatabase &db, TableKind table, const QStringList &lines,
                         const ImportOptions &options, const ImportProgress &progress) {
    const TableInfo &info = tableInfo(table);
    const QString tableName = QString::fromLatin1(info.table);
    const auto columns = db.tableColumns(tableName);
    if (columns.isEmpty())
        throw AppError(QStringLiteral("数据库中没有数据表 %1").arg(tableName));

    int skillTypeColumn = -1;
    if (table == TableKind::Skill)
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].name.compare(QLatin1String("SkillType"), Qt::CaseInsensitive) == 0) {
                skillTypeColumn = c;
                break;
            }

    const bool dbc = options.dataType == ImportDataType::DbcText;
    const QChar delimiter = ImportDelimiter(lines);
    const QString prefix = QString::fromLatin1(info.sqlitePrefix);
    const int interval = options.progressInterval > 0 ? options.progressInterval : 1;
    const int total = int(lines.size());

    ImportResult result;
    Transaction tx(db);
    if (options.clearFirst) {
        db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(QString::fromLatin1(info.emptyTable))));
        result.firstNumber = info.firstNumber;
    } else {
        result.firstNumber = continueNumbering(db, info);
    }
    qint64 number = result.firstNumber;

    Inserter inserter(db, tableName, columns);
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
                        fillSQLiteRow(number, prefix, tokens, int(columns.size()), skillTypeColumn, row);
                    }
                    ++number;
                    inserter.insert(row);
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

Dataset &viewOf(TDataModule1 &dm, TableKind table) {
    switch (table) {
    case TableKind::Item: return dm.UniStdItems;
    case TableKind::Monster: return dm.UniMonster;
    case TableKind::Skill: break;
    }
    return dm.UniMagic;
}

bool ImportTable(TDataModule1 &dm, TableKind table, const QString &text,
                 const ImportOptions &options, const ImportProgress &progress,
                 ImportResult *resultOut) {
    const QStringList lines = splitImportText(text);
    if (options.dataType == ImportDataType::DbcText
        && !CheckBDEStr(lines.value(0), &table))
        return false;
    if (!dm.UniConnection1.isOpen())
        throw AppError(QStringLiteral("数据库未打开"));

    BackupDB(&dm.UniConnection1, Setup().Path, BackupImport);

    Dataset &view = viewOf(dm, table);
    view.checkBrowseMode();
    if (table == TableKind::Item && (view.filtered() || !view.filter().isEmpty()))
        view.clearFilter();
    const QString search = view.searchText();
    view.setSearchText(QString());
    view.disableControls();

    auto restoreView = [&] {
        view.enableControls();
        if (table == TableKind::Item && !Setup().FieldSeach.isEmpty())
            view.applyFilter(Setup().FieldSeach);
        view.setSearchText(search);
        if (view.isActive())
            view.refresh();
    };

    ImportResult result;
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
    if (resultOut)
        *resultOut = result;

    const QString rowError = tableInfo(table).rowErrorMessage;
    for (int i = 0; i < result.dbcErrorLines.size(); ++i)
        Messages::instance().information(rowError);
    Messages::instance().information(QStringLiteral("导入完成！"));
    return true;
}
