/*
 * Converts between a suit's skill text and a four-column table of skill id, effect, power and
 * guard. SkillDictionary maps skill ids to names from a query, keeping the first name for each
 * non-negative id. SplitSkillPlus reads entries separated by "|", each an id followed by up to
 * three comma-separated numbers, drops ids the dictionary lacks, and replaces every row of the
 * table in one restore step. JoinSkills writes the table back in the same shape from each cell's
 * display text.
 */
#include "suitskills.h"

#include "columnstore.h"
#include "dataset.h"
#include "errors.h"
#include "helpers.h"
#include "suitini.h"
#include "tablestore.h"

#include <limits>

void SkillDictionary::clear()
{
    m_byId.clear();
    m_values.clear();
    m_names.clear();
}

void SkillDictionary::add(qint32 id, const QString &name)
{
    // Negative ids are ignored, and a repeated id keeps its first name; m_values and m_names grow
    // in step, in the order ids were added.
    if (id < 0 || m_byId.contains(id))
        return;
    m_byId.insert(id, TSkillData {id, name});
    m_values << QString::number(id);
    m_names << name;
}

void SkillDictionary::fill(const Dataset &query)
{
    const int idCol = query.columnIndex(QStringLiteral("SkillID"));
    const int nameCol = query.columnIndex(QStringLiteral("SkillName"));
    if (idCol < 0 || nameCol < 0)
        throw AppError(QStringLiteral("技能表缺少 SkillID 或 SkillName 字段"));
    for (int r = 0; r < query.recordCount(); ++r) {
        if (query.isNullAt(r, idCol))
            continue;
        const QVariant id = query.valueAt(r, idCol);
        bool ok = false;
        const qlonglong v = id.toLongLong(&ok);
        // Rows whose id is not a number or does not fit in qint32 are skipped rather than failing
        // the whole fill.
        if (!ok || v < 0 || v > std::numeric_limits<qint32>::max())
            continue;
        add(qint32(v), query.textAt(r, nameCol));
    }
}

QString SkillDictionary::name(qint32 id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? QString() : it->Name;
}

QVector<DatasetColumn> suitSkillColumns()
{
    auto col = [](const QString &name, const QString &declared) {
        DatasetColumn c;
        c.name = name;
        c.declaredType = declared;
        return c;
    };
    return {col(QStringLiteral("技能名称"), QStringLiteral("int")),
            col(QStringLiteral("效果"), QStringLiteral("bigint")),
            col(QStringLiteral("威力"), QStringLiteral("bigint")),
            col(QStringLiteral("抗伤"), QStringLiteral("bigint"))};
}

void makeSuitSkillTable(TableStore &skills)
{
    skills.setMemoryColumns(suitSkillColumns());
}

bool parseU32(const QString &text, qint64 &out)
{
    qint64 v = 0;
    // Accepts 0 to 4294967295, the unsigned 32-bit range: "4294967296" or "-1" returns false and
    // leaves out untouched.
    if (!parseIniNumber(text, v) || v < 0 || v > 4294967295LL)
        return false;
    out = v;
    return true;
}

namespace {

// The skill entries of a SkillPlus text as rows, as far as they can be read;
// false when one cannot.
bool readSkillRows(const QString &skillPlus, const SkillDictionary &dict,
                   std::vector<QVector<QVariant>> &rows)
{
    QString entries = skillPlus;
    while (true) {
        auto [entry, rest] = SplitFirst(entries, QStringLiteral("|"));
        entries = rest;
        // An empty entry ends the reading as a success, so empty text gives no rows.
        if (entry.isEmpty())
            return true;
        auto [idText, values] = SplitFirst(entry, QStringLiteral(","));
        int id = 0;
        if (!parseIniInteger(idText, id))
            return false;
        // Skills unknown to the dictionary are dropped without failing the read.
        if (!dict.contains(id))
            continue;
        QVector<QVariant> row(4);
        row[SkillCol::Skill] = id;
        for (int k = 0; k < 3; ++k) {
            auto [token, after] = SplitFirst(values, QStringLiteral(","));
            values = after;
            // Fewer than three values are allowed: the missing cells stay null.
            if (token.isEmpty())
                break;
            qint64 number = 0;
            if (!parseU32(token, number))
                return false;
            row[SkillCol::Effect + k] = number;
        }
        rows.push_back(std::move(row));
    }
}

}  // namespace

bool SplitSkillPlus(const QString &skillPlus, const SkillDictionary &dict, TableStore &skills)
{
    // Any table that does not already have four columns is given the skill columns.
    if (skills.columnCount() != 4)
        makeSuitSkillTable(skills);
    if (!skills.holdsRows())
        skills.startEmpty();
    std::vector<QVector<QVariant>> rows;
    const bool ok = readSkillRows(skillPlus, dict, rows);

    // All old rows are removed and the new ones inserted as one step named "技能"; rows read before
    // a bad entry are still inserted even though false is returned.
    TableStore::Restored put;
    put.text = QStringLiteral("技能");
    for (int p = 0; p < skills.rowCount(); ++p)
        put.removed.push_back(skills.rowId(p));
    for (QVector<QVariant> &row : rows) {
        for (int c = 0; c < 4; ++c)
            row[c] = TableStore::coerce(skills.column(c), row[c]);
        put.inserted.emplace_back(skills.nextMemoryRowId(), std::move(row));
    }
    skills.restore(put);
    return ok;
}

QString JoinSkills(const TableStore &skills)
{
    // A table holding no rows yields an empty string.
    if (!skills.holdsRows())
        return QString();
    QStringList rows;
    for (int r = 0; r < skills.rowCount(); ++r) {
        QStringList v;
        for (int c = 0; c < 4; ++c)
            v << skills.cells(c).display(r);
        rows << v.join(u',');
    }
    return rows.join(u'|');
}
