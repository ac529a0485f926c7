#pragma once
// One start of the program over a server tree of the test's own making: the
// data module, the real main window offscreen, the error hook to its status bar.
#include "datagrid.h"
#include "fixture.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "guard.h"
#include "mainwindow.h"
#include "sampletree.h"
#include "settingsstore.h"
#include "setup.h"
#include "tabletab.h"

#include "../app/appsession.h"

#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <memory>

// A server tree with an empty game database of the reference schema (then
// changed by the given SQL, if any) for the test to fill.
struct TableTree {
    TestSettings settings;
    ServerTree tree = ServerTree::empty();

    explicit TableTree(const QString &schemaChange = QString())
    {
        SampleTree::createDatabase(tree.database());
        // A server has a suit list; without one, start-up says it is missing.
        tree.writeFile(QStringLiteral("Mir200/Envir/SuiteItemsList.txt"),
                       "[SuiteItems]\r\nCount=0\r\n\r\n");
        if (!schemaChange.isEmpty()) {
            GameDatabase db;
            db.open(tree.database());
            db.exec(schemaChange);
        }
        SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                      tree.root());
    }
    // Items of the given ClassIDs, each named after its number ("Item_3", "i3").
    void addItems(const QList<int> &ids) const
    {
        for (int id : ids)
            exec("insert into item(ClassID, ClassName, Name, StdMode) values(?, ?, ?, 1)",
                 {id, QStringLiteral("Item_%1").arg(id), QStringLiteral("i%1").arg(id)});
    }
    // Runs SQL on the file through a connection of its own.
    void exec(const QString &sql, const QVector<QVariant> &params = {}) const
    {
        GameDatabase db;
        db.open(tree.database());
        db.execute(sql, params);
    }
    QStringList column(const QString &table, const QString &name) const
    {
        GameDatabase db;
        db.open(tree.database());
        QStringList out;
        auto st = db.prepare(QStringLiteral("select %1 from %2 order by rowid").arg(name, table));
        while (st->step())
            out << (st->isNull(0) ? QStringLiteral("NULL") : st->text(0));
        return out;
    }
};
