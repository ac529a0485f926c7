#pragma once
// A server tree for the picker flows: the reference schema with a few rows of
// our own and a trigger script, the settings naming it as the server root.
#include "fixture.h"
#include "gamedatabase.h"
#include "sampletree.h"
#include "settingsstore.h"
#include "textfile.h"

#include <QStringList>
#include <QVariant>

struct PickersTree {
    TestSettings settings;
    ServerTree tree = ServerTree::empty();

    PickersTree()
    {
        SampleTree::createDatabase(tree.database());
        // A server has a suit list; without one, start-up says it is missing.
        tree.writeFile(QStringLiteral("Mir200/Envir/SuiteItemsList.txt"),
                       "[SuiteItems]\r\nCount=0\r\n\r\n");
        // Row 0: the item of the trigger flows ([@StdModeFunc263]); row 1 has no trigger.
        exec("insert into item(ClassID, ClassName, Name, StdMode, AniCount, Reserved, Price) values"
             "(0, 'Item_0', '回城石', 31, 7, 1, 100), (1, 'Item_1', '木剑', 2, 0, 0, 50),"
             "(2, 'Item_2', '祝福油', 2, 12, 0, 80)");
        exec("insert into monster(ClassID, ClassName, Name, Race) values"
             "(200000, 'mon_0', '沙巴克卫士', 60), (200001, 'mon_1', '鸡', 0),"
             "(200002, 'mon_2', '月灵/分身', 61)");
        exec("insert into skill(ClassID, ClassName, SkillID, SkillName) values"
             "(100000, 'Skill_0', 1, '火球术'), (100001, 'Skill_1', 7, '攻杀剑术'), (100002, "
             "'Skill_2', 12, '刺杀剑术')");
        SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                      tree.root());
    }

    void exec(const QString &sql, const QVector<QVariant> &params = {}) const
    {
        GameDatabase db;
        db.open(tree.database());
        db.execute(sql, params);
    }
    QVariant value(const QString &sql) const
    {
        GameDatabase db;
        db.open(tree.database());
        auto st = db.prepare(sql);
        return st->step() ? (st->isNull(0) ? QVariant() : QVariant(st->text(0))) : QVariant();
    }
    static QString scriptPath()
    {
        return QStringLiteral("Mir200/Envir/Market_Def/QFunction-0.txt");
    }
    void writeScript(const QStringList &lines) const
    {
        tree.writeFile(scriptPath(), TextFile::encodeCodePage(lines.join(QStringLiteral("\r\n")) +
                                                              QStringLiteral("\r\n")));
    }
    QByteArray script() const { return tree.readFile(scriptPath()); }
};
