/*
 * Builds the inputs of the suit tests: suit sections as lines, joined with CRLF and encoded to
 * bytes. Rig holds an empty server tree, the suit view, the INI and the TSuite state, and pins
 * Clock to one instant for its lifetime. A test writes lines with write(), calls load() to read
 * the file and fill the view, then save(), which writes back through the view using the path
 * load() stored.
 */
#pragma once
// Shared pieces of the suit tests: GBK bytes, suit sections written by hand,
// and a rig of a server tree, the suit table, the in-memory INI and a fixed clock.
#include "clock.h"
#include "dataset.h"
#include "fixture.h"
#include "suitfile.h"
#include "suitfileops.h"
#include "suitini.h"
#include "suittable.h"
#include "suitviewops.h"
#include "textfile.h"

#include <QDateTime>
#include <QStringList>

namespace SuitTest {

inline QByteArray gbk(const QString &s)
{
    return TextFile::encodeCodePage(s);
}

// Always 17 fields, each ending in a comma; empty or absent entries become NULL, so items({"",
// "长剑"}) gives "NULL,长剑," followed by 15 more "NULL,".
inline QString items(const QStringList &filled)
{
    QString s;
    for (int i = 0; i < 17; ++i)
        s +=
            (i < filled.size() && !filled[i].isEmpty() ? filled[i] : QStringLiteral("NULL")) + u',';
    return s;
}

// Always 40 numbers, padded with zeros, each ending in a comma: attrs({11}) gives "11," then 39
// "0,".
inline QString attrs(const QList<int> &values)
{
    QString s;
    for (int i = 0; i < 40; ++i)
        s += QString::number(i < values.size() ? values[i] : 0) + u',';
    return s;
}

// One suit section as the editor writes it.
inline QStringList section(int n, const QString &name, const QString &useItems,
                           const QString &attribute, const QString &skills = {},
                           const QString &hint = QStringLiteral("提示"))
{
    // The trailing empty string becomes a blank line between sections once the lines are joined.
    return {QStringLiteral("[%1]").arg(n),
            QStringLiteral("SuiteName=") + name,
            QStringLiteral("ItemColor=10"),
            QStringLiteral("AbilColor=20"),
            QStringLiteral("ClientShow=1"),
            QStringLiteral("CalcByPercent=0"),
            QStringLiteral("Hint=") + hint,
            QStringLiteral("UseItems=") + useItems,
            QStringLiteral("Attribute=") + attribute,
            QStringLiteral("SkillPlus=") + skills,
            QString()};
}

inline QStringList header(int count)
{
    return {QStringLiteral("[SuiteItems]"), QStringLiteral("Count=%1").arg(count), QString()};
}

inline QByteArray fileBytes(const QStringList &lines)
{
    // The separator is also appended at the end, so the bytes end with CRLF.
    return gbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

struct Rig {
    ServerTree tree = ServerTree::empty();
    Dataset table {QStringLiteral("UniMemTable1")};
    SuitIni ini;
    TSuite suite;
    QString path;

    Rig()
    {
        // A fixed instant, 2024-03-05 06:07:08, so backup stamps are predictable; the destructor
        // clears the source.
        Clock::setSource([] { return QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)); });
    }
    ~Rig() { Clock::setSource({}); }

    QString rel() const { return QStringLiteral("Mir200/Envir/SuiteItemsList.txt"); }
    void write(const QStringList &lines) const { tree.writeFile(rel(), fileBytes(lines)); }
    QByteArray bytes() const { return tree.readFile(rel()); }
    SuitFillResult load()
    {
        bool found = false;
        // found is not used; path keeps the returned file path for save().
        path = LoadSuitFile(ini, QString(), tree.root(), found);
        return fillSuitView(ini, table, suite);
    }
    SuitSaveResult save() { return saveSuitsInView(table, ini, suite, tree.root(), path); }
    QString cell(int row, int column) const { return table.textAt(row, column); }
};

}  // namespace SuitTest
