// The catalogue of the game tables against the reference schema: every fact a
// feature reads from it must hold for the tables the game server really has.
#include "dbtestutil.h"
#include "fieldtype.h"
#include "gamedata.h"
#include "gametables.h"

class TestGameTables : public QObject {
    Q_OBJECT
private slots:
    void factsHoldForTheReferenceSchema_data();
    void factsHoldForTheReferenceSchema();
    void pagesAndModesNameTheTables();
};

void TestGameTables::factsHoldForTheReferenceSchema_data()
{
    QTest::addColumn<int>("table");
    for (GameTable t : kGameTables)
        QTest::newRow(qPrintable(gameTable(t).name)) << int(t);
}

void TestGameTables::factsHoldForTheReferenceSchema()
{
    QFETCH(int, table);
    const GameTableFacts &f = gameTable(GameTable(table));
    QCOMPARE(int(f.table), table);

    ServerTree tree = ServerTree::empty();
    SampleTree::createDatabase(tree.database());
    GameDatabase db;
    db.open(tree.database());
    const auto columns = db.tableColumns(f.name);
    QVERIFY2(!columns.isEmpty(), qPrintable(f.name));
    // Renumbering and row copy write the first two columns by position.
    QCOMPARE(columns.value(0).name, QStringLiteral("ClassID"));
    QCOMPARE(columns.value(1).name, QStringLiteral("ClassName"));
    // Row copy marks the name by position, the rest of the program by name.
    QVERIFY(f.nameColumnIndex > 1 && f.nameColumnIndex < columns.size());
    QCOMPARE(columns[f.nameColumnIndex].name, f.nameColumn);
    // The frozen part of the grid ends with the name.
    QCOMPARE(f.frozenColumns, f.nameColumnIndex + 1);
    // The first number fits the ClassID column.
    const FieldType idType = fieldTypeFromDeclared(columns[0].declaredType);
    QVERIFY(isIntegerType(idType));
    QVERIFY(f.firstClassId >= 0 && f.firstClassId <= fieldMax(idType));
    // A DBC line carries some of the table's columns (and ends with a separator).
    QVERIFY(f.dbcParts > 1 && f.dbcParts <= columns.size());

    // The data module's main view of the table carries the catalogue's names.
    GameData dm;
    Dataset &view = dm.tableView(f.table);
    QCOMPARE(view.objectName(), f.viewName);
    QCOMPARE(view.tableName(), f.name);
    view.setTable(&db, f.name);
    view.open();
    QCOMPARE(view.columnIndex(f.nameColumn), f.nameColumnIndex);
}

void TestGameTables::pagesAndModesNameTheTables()
{
    for (int i = 0; i < int(kGameTables.size()); ++i) {
        QCOMPARE(int(kGameTables[size_t(i)]), i);
        QVERIFY(gameTableAt(i) == kGameTables[size_t(i)]);
    }
    QVERIFY(!gameTableAt(-1));
    QVERIFY(!gameTableAt(3));
    // Each table has numbers of its own.
    QVERIFY(gameTable(GameTable::Item).firstClassId < gameTable(GameTable::Skill).firstClassId);
    QVERIFY(gameTable(GameTable::Skill).firstClassId < gameTable(GameTable::Monster).firstClassId);
}

int runGameTablesTests(int argc, char **argv)
{
    TestGameTables t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_gametables.moc"
