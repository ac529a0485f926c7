#pragma once
// The game tables opened as the window opens them, each view with its undo
// stack, over a game database of known rows: five items whose numbers are out
// of order (a renumbering moves three of them in a ring and one into a gap,
// and leaves one as it is), two monsters.
#include "documentundo.h"
#include "fixture.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "sampletree.h"

#include <QStringList>
#include <QTest>
#include <memory>

struct UndoFixture {
    TestSettings settings;
    ServerTree tree = ServerTree::empty();
    GameData dm;
    std::unique_ptr<DocumentUndo> items;
    std::unique_ptr<DocumentUndo> monsters;

    UndoFixture()
    {
        SampleTree::createDatabase(tree.database());
        exec(QStringLiteral(
            "insert into item(ClassID, ClassName, Name, StdMode, Price) values"
            " (1, 'Item_1', '木剑', 5, 10), (2, 'Item_2', '铁剑', 5, 20),"
            " (0, 'Item_0', '盾', 6, 30), (3, 'Item_3', 'x', 8, 1.5), (7, 'Item_7', '甲', 7, NULL);"
            "insert into monster(ClassID, ClassName, Name) values"
            " (200000, 'mon_200000', '鹿'), (200001, 'mon_200001', '鸡王');"));
        dm.openGameDatabase(tree.database());
        dm.UniMonster.open();
        items = std::make_unique<DocumentUndo>(dm.UniStdItems);
        monsters = std::make_unique<DocumentUndo>(dm.UniMonster);
    }
    ~UndoFixture()
    {
        items.reset();
        monsters.reset();
    }

    // Another client of the file: the game server, or the SQL console of another program.
    void exec(const QString &sql) const
    {
        GameDatabase other;
        other.open(tree.database());
        other.exec(sql);
    }

    // Every row of a table in rowid order, each cell with its storage class.
    QStringList stored(const QString &table) const
    {
        GameDatabase db;
        db.open(tree.database());
        auto st = db.prepare(QStringLiteral("select rowid, * from %1 order by rowid").arg(table));
        QStringList rows;
        while (st->step()) {
            QStringList cells;
            for (int c = 0; c < st->columnCount(); ++c)
                cells << (st->isNull(c)
                              ? QStringLiteral("-")
                              : QStringLiteral("%1:%2").arg(st->columnKind(c)).arg(st->text(c)));
            rows << cells.join(u'|');
        }
        return rows;
    }

    // The rows a view holds, in its own order, each cell with its type.
    static QStringList held(const Dataset &view)
    {
        QStringList rows;
        for (int p = 0; p < view.table().rowCount(); ++p) {
            QStringList cells {QString::number(view.table().rowId(p))};
            for (int c = 0; c < view.columnCount(); ++c) {
                const QVariant v = view.table().value(p, c);
                cells << (v.isNull() ? QStringLiteral("-")
                                     : QStringLiteral("%1:%2").arg(v.typeName(), v.toString()));
            }
            rows << cells.join(u'|');
        }
        return rows;
    }
};
