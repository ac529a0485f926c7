#pragma once
// A temporary server tree whose game database has the reference schema and
// four known item rows, plus a second connection to check what reached the file.
#include "dataset.h"
#include "errors.h"
#include "fixture.h"
#include "gamedatabase.h"
#include "sampletree.h"

#include <QtTest>

class ItemDb {
public:
    ItemDb() : tree(ServerTree::empty()), file(tree.database())
    {
        SampleTree::createDatabase(file);
        exec(QStringLiteral(
            "insert into item (ClassID, ClassName, Name, StdMode, Shape, Looks, \"Desc\") values"
            " (0, 'Item_0', '木剑', 5, 0, 10, NULL),"
            " (1, 'Item_1', 'O''Hara', 7, 1, 20, ''),"
            " (2, 'Item_2', 'sword', 7, 0, 'abc', 'x'),"  // text in a word column
            " (3, 'Item_3', 'Sword', 31, 2, 40, '12');"
            "insert into skill (ClassID, ClassName, SkillID, SkillName) values"
            " (100000, 'Skill_100000', 1, '火球术'), (100001, 'Skill_100001', 2, '治愈术');"));
    }

    // Another client of the same file (what the game server would see).
    void exec(const QString &sql)
    {
        GameDatabase other;
        other.open(file);
        other.exec(sql);
    }
    QVariant scalar(const QString &sql)
    {
        GameDatabase other;
        other.open(file);
        return other.scalar(sql);
    }

    ServerTree tree;
    QString file;
};

// Runs fn and returns the text of the AppError it throws ("" when it does not throw).
template <typename F> QString errorOf(F fn)
{
    try {
        fn();
    } catch (const AppError &e) {
        return e.text();
    }
    return QString();
}

// Opens the item table of fx on a connection of its own.
struct ItemView {
    explicit ItemView(ItemDb &fx)
    {
        db.open(fx.file);
        ds.setTable(&db, QStringLiteral("item"));
        ds.open();
    }
    // Moves to the row with this ClassID among the shown rows.
    bool gotoClassId(qint64 id)
    {
        ds.first();
        while (!ds.eof()) {
            if (ds.value(QStringLiteral("ClassID")).toLongLong() == id)
                return true;
            ds.next();
        }
        return false;
    }
    // The first column of the shown rows, joined with ",".
    QString shownIds() const
    {
        QStringList ids;
        for (int r = 0; r < ds.recordCount(); ++r)
            ids << ds.textAt(r, 0);
        return ids.join(u',');
    }
    GameDatabase db;
    Dataset ds {QStringLiteral("UniStdItems")};
};
