#pragma once
// A game database of our own in a temporary server tree, with the rows a test
// puts in. The settings record is left alone: the operations take the server
// root as a parameter.
#include "dataset.h"
#include "fixture.h"
#include "gamedatabase.h"
#include "sampletree.h"

#include <QDir>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TablesFixture {
public:
    TablesFixture() : tree(ServerTree::empty())
    {
        SampleTree::createDatabase(tree.database());
        db.open(tree.database());
        items.setTable(&db, QStringLiteral("item"));
        monsters.setTable(&db, QStringLiteral("monster"));
        skills.setTable(&db, QStringLiteral("skill"));
    }

    void openViews()
    {
        items.open();
        monsters.open();
        skills.open();
    }

    // Runs SQL with bound values on the fixture's connection.
    void exec(const QString &sql, const QVector<QVariant> &params = {}) { db.execute(sql, params); }

    // One column of a table in rowid order, as text ("NULL" for null).
    QStringList column(const QString &table, const QString &name, const QString &where = QString())
    {
        QStringList out;
        auto st = db.prepare(
            QStringLiteral("select %1 from %2 %3 order by rowid").arg(name, table, where));
        while (st->step())
            out << (st->isNull(0) ? QStringLiteral("NULL") : st->text(0));
        return out;
    }

    int count(const QString &table)
    {
        return db.scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    // The backup folders made so far.
    QStringList backups() const
    {
        return QDir(tree.path(QStringLiteral("Mud2/DB/Back")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    TestSettings settings;
    ServerTree tree;
    GameDatabase db;
    Dataset items {QStringLiteral("UniStdItems")};
    Dataset monsters {QStringLiteral("UniMonster")};
    Dataset skills {QStringLiteral("UniMagic")};
};
