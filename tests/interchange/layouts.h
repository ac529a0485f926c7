#pragma once
// The DBC layouts as the file format writes them down, for checking the
// export position by position: (first position, last position, first column),
// column -1 meaning the fixed text "0".
#include "gametables.h"
#include "textforms.h"

#include <QMap>
#include <QStringList>
#include <QVector>

struct DbcSpan {
    int first, last, column;
};

inline const QVector<DbcSpan> kItemDbcSpans = {
    {0, 0, 0},    {1, 1, 3},    {2, 23, 4},   {24, 24, -1}, {25, 26, 27},
    {27, 27, -1}, {28, 28, -1}, {29, 29, 34}, {30, 31, 31}, {32, 37, 35},
    {38, 38, 30}, {39, 39, 29}, {40, 43, 41}, {44, 44, 46}, {45, 45, 55}};
inline const QVector<DbcSpan> kMonsterDbcSpans = {{0, 0, 3},    {1, 8, 4},    {9, 9, 12},
                                                  {10, 10, 14}, {11, 12, 16}, {13, 13, 18},
                                                  {14, 14, 20}, {15, 27, 22}};
inline const QVector<DbcSpan> kSkillDbcSpans = {
    {0, 0, 3}, {1, 10, 5}, {11, 41, 33}, {42, 44, 15}, {45, 45, 4}};

// Column per DBC position; empty when the spans do not cover each position once, in order.
inline QVector<int> expandDbcSpans(const QVector<DbcSpan> &spans)
{
    QVector<int> out;
    for (const DbcSpan &s : spans)
        for (int p = s.first; p <= s.last; ++p) {
            if (out.size() != p)
                return {};
            out << (s.column < 0 ? -1 : s.column + (p - s.first));
        }
    return out;
}

// The columns of a DBC line that come back through the import, and what each
// holds then (a stored NULL is written as an empty value).
inline QMap<int, QString> dbcCarried(GameTable table, const QStringList &before)
{
    const QVector<DbcSpan> &spans = table == GameTable::Item      ? kItemDbcSpans
                                    : table == GameTable::Monster ? kMonsterDbcSpans
                                                                  : kSkillDbcSpans;
    QMap<int, QString> out;
    for (int c : expandDbcSpans(spans)) {
        if (c <= 0)
            continue;  // the fixed "0" texts, and the item's ClassID (never read back)
        const QString v = before[c] == QLatin1String("<null>") ? QString() : before[c];
        const bool raw = c == 3 || (table == GameTable::Item && c == 55);
        if (raw)
            out[c] = v;
        else if (table == GameTable::Skill && c == 4)
            out[c] = NullData(v);
        else
            out[c] = v.isEmpty() ? QStringLiteral("0") : v;
    }
    if (table == GameTable::Monster)  // written once, stored twice
        for (int c : {13, 15, 19, 21})
            out[c] = out[c - 1];
    return out;
}
