#pragma once
// The skills of a suit: the skill dictionary (SkillID -> TSkillData, filled
// once from the skill table), the suit skill table of the current suit, and the
// conversions between it and a suit's "SkillPlus" text
// ("id,效果,威力,抗伤|id,…").
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class Dataset;
class TableStore;
struct DatasetColumn;

struct TSkillData {
    qint32 ID = 0;
    QString Name;
};

class SkillDictionary {
public:
    bool isEmpty() const { return m_byId.isEmpty(); }
    void clear();
    // Adds the rows of an open "select SkillID,SkillName from skill" view:
    // IDs of 0 and above, the first row of an ID wins.
    void fill(const Dataset &query);
    void add(qint32 id, const QString &name);
    bool contains(qint32 id) const { return m_byId.contains(id); }
    QString name(qint32 id) const;
    // IDs as decimal text and names, in query order (the skill column's lists).
    const QStringList &values() const { return m_values; }
    const QStringList &names() const { return m_names; }

private:
    QHash<qint32, TSkillData> m_byId;
    QStringList m_values;
    QStringList m_names;
};

namespace SkillCol {
constexpr int Skill = 0;  // 技能名称: the SkillID
constexpr int Effect = 1;  // 效果
constexpr int Power = 2;  // 威力
constexpr int Guard = 3;  // 抗伤
constexpr int MaxSkills = 30;
}  // namespace SkillCol

// The four columns of the suit skill table.
QVector<DatasetColumn> suitSkillColumns();
// Sets them as the columns of a table in memory (no rows then).
void makeSuitSkillTable(TableStore &skills);

// Puts the skills of a SkillPlus text in place of the skill table's rows (the
// table gets its columns first when it lacks them), as one change its views
// hear of once. Entries whose ID is not in the dictionary are dropped. Returns
// false ("ERRR") when a value cannot be taken; the entries before it are put
// in. A view shows the skills of one suit: nothing is described for undo.
bool SplitSkillPlus(const QString &skillPlus, const SkillDictionary &dict, TableStore &skills);

// Every stored row as 技能名称,效果,威力,抗伤, rows joined by "|".
QString JoinSkills(const TableStore &skills);

// Parses an unsigned 32-bit decimal value; false when it is none.
bool parseU32(const QString &text, qint64 &out);
