#include "suitskills.h"

#include "dataset.h"
#include "errors.h"
#include "helpers.h"
#include "suitini.h"
#include "viewloan.h"

#include <limits>

void SkillDictionary::clear()
{
    m_byId.clear();
    m_values.clear();
    m_names.clear();
}

void SkillDictionary::add(qint32 id, const QString &name)
{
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

void makeSuitSkillTable(Dataset &skills)
{
    auto col = [](const QString &name, const QString &declared) {
        DatasetColumn c;
        c.name = name;
        c.declaredType = declared;
        return c;
    };
    skills.setMemoryColumns({col(QStringLiteral("技能名称"), QStringLiteral("int")),
                             col(QStringLiteral("效果"), QStringLiteral("bigint")),
                             col(QStringLiteral("威力"), QStringLiteral("bigint")),
                             col(QStringLiteral("抗伤"), QStringLiteral("bigint"))});
}

bool parseU32(const QString &text, qint64 &out)
{
    qint64 v = 0;
    if (!parseIniNumber(text, v) || v < 0 || v > 4294967295LL)
        return false;
    out = v;
    return true;
}

bool SplitSkillPlus(const QString &skillPlus, const SkillDictionary &dict, Dataset &skills)
{
    if (skills.columnCount() != 4)
        makeSuitSkillTable(skills);
    skills.open();
    ViewLoan loan(skills);
    loan.returnToFirst();

    QString entries = skillPlus;
    while (true) {
        auto [entry, rest] = SplitFirst(entries, QStringLiteral("|"));
        entries = rest;
        if (entry.isEmpty())
            break;
        auto [idText, values] = SplitFirst(entry, QStringLiteral(","));
        int id = 0;
        if (!parseIniInteger(idText, id))
            return false;
        if (!dict.contains(id))
            continue;
        qint64 numbers[3] = {0, 0, 0};
        bool present[3] = {false, false, false};
        for (int k = 0; k < 3; ++k) {
            auto [token, after] = SplitFirst(values, QStringLiteral(","));
            values = after;
            if (token.isEmpty())
                break;
            if (!parseU32(token, numbers[k]))
                return false;
            present[k] = true;
        }
        skills.append();
        skills.setValue(SkillCol::Skill, id);
        for (int k = 0; k < 3; ++k)
            if (present[k])
                skills.setValue(SkillCol::Effect + k, numbers[k]);
        skills.post();
    }
    return true;
}

QString JoinSkills(const Dataset &skills)
{
    if (!skills.isActive())
        return QString();
    QStringList rows;
    for (int r = 0; r < skills.recordCount(); ++r) {
        QStringList v;
        for (int c = 0; c < 4; ++c)
            v << skills.textAt(r, c);
        rows << v.join(u',');
    }
    return rows.join(u'|');
}
