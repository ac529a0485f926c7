#pragma once
// A game database for the interchange tests: a sample server tree (or one with
// an empty database), the data module opened on it, clean settings and the
// server root set, so backups land in the tree's own backup area.
#include "fieldtype.h"
#include "fixture.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "sampletree.h"
#include "setup.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

class DbSession {
public:
    // rows: the sample tree's small options; emptyTables: the tables created but empty.
    explicit DbSession(bool emptyTables = false)
        : settings(std::make_unique<TestSettings>()),
          tree(emptyTables ? ServerTree::empty() : ServerTree(ServerTree::smallOptions()))
    {
        if (emptyTables)
            SampleTree::createDatabase(tree.database());
        Setup().Path = tree.root();
        dm = std::make_unique<GameData>();
        dm->openDatabase(tree.database());
        dm->openMainViews();
    }
    ~DbSession() { dm.reset(); }

    GameDatabase &db() { return dm->UniConnection1; }

    // Every row of a table in table order, each cell as text ("<null>" for NULL).
    QVector<QStringList> rows(const QString &table)
    {
        QVector<QStringList> out;
        auto st = db().prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        while (st->step()) {
            QStringList r;
            for (int c = 0; c < st->columnCount(); ++c)
                r << (st->isNull(c) ? QStringLiteral("<null>") : st->text(c));
            out << r;
        }
        return out;
    }
    // Inserts a row whose number columns hold their position + 100 (floating point
    // ones + 100.5) and whose text columns hold empty text; `values` replaces any
    // cell (a null QVariant stores NULL). Returns the pattern value of each column as text.
    QStringList insertPatternRow(const QString &table, const QMap<int, QVariant> &values = {})
    {
        const auto cols = db().tableColumns(table);
        QVector<QVariant> params;
        QStringList marks, texts;
        for (int c = 0; c < cols.size(); ++c) {
            QVariant v;
            const FieldType t = fieldTypeFromDeclared(cols[c].declaredType);
            if (values.contains(c))
                v = values.value(c);
            else if (t == FieldType::Text)
                v = QString(QLatin1String(""));
            else if (t == FieldType::Float)
                v = c + 100.5;
            else
                v = qint64(c + 100);
            params << v;
            marks << QStringLiteral("?");
            texts << (v.isNull() ? QString() : v.toString());
        }
        db().execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(u',')),
                     params);
        return texts;
    }
    void refreshViews()
    {
        for (Dataset *ds : {&dm->UniStdItems, &dm->UniMonster, &dm->UniMagic})
            ds->refresh();
    }
    int count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
    }
    // Names of the backup folders made so far.
    QStringList backups() const
    {
        return QDir(tree.path(QStringLiteral("Mud2/DB/Back")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<TestSettings> settings;
    ServerTree tree;
    std::unique_ptr<GameData> dm;
};
