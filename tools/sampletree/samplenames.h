#pragma once
// Word lists of the sample tree and the rules that keep generated names unique
// (apart from the duplicates the generator adds on purpose).
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "samplemodel.h"

namespace SampleTree::detail {

// A name for an item of the given kind (and StdMode where it shows in the name).
QString itemBaseName(ItemKind kind, int stdMode, Random &random);
QString monsterBaseName(Random &random);
QString humanoidBaseName(Random &random);
QString skillBaseName(Random &random);
QString suitBaseName(Random &random);
QString gameName(Random &random);
// Monster prefixes such as 变异 or 精英, for variants of a known monster.
QString monsterPrefix(Random &random);
// The castle and guard monsters every server has; they carry no drop list.
QStringList castleAndGuardNames();
// A short description line for an item.
QString itemDescription(ItemKind kind, Random &random);
// SkillType texts, by index.
QString skillTypeName(int index);

// Hands out names, marking each as used; a taken name gets a grade suffix
// ("屠龙刀(神)") and, when those run out, a number as well.
class NameBook {
public:
    QString unique(const QString &base, Random &random);
    // Monster-style variant: a prefix first ("变异骷髅"), then a number.
    QString uniqueMonster(const QString &base, Random &random);
    void take(const QString &name) { m_used.insert(name); }
    bool taken(const QString &name) const { return m_used.contains(name); }

private:
    QString numbered(const QString &stem, int first);
    QSet<QString> m_used;
    QHash<QString, int> m_next;
};

}  // namespace SampleTree::detail
