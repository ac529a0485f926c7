// The caption tables and the caption update of a view.
#include "captions.h"
#include "dataset.h"

#include <QTest>

// Each private slot runs as one test case, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestCaptions : public QObject {
    Q_OBJECT
private slots:
    void tablesHaveAllTheirEntries();
    void lookups_data();
    void lookups();
    void updateTogglesTitlesAndKeepsUnknownColumns();
    void closedViewIsLeftAlone();
    void classColumnsAreTheFirstThree();
};

void TestCaptions::tablesHaveAllTheirEntries()
{
    // The entry counts are pinned per table: 60 item, 51 monster and 67 skill captions.
    QCOMPARE(Captions::entries(GameTable::Item).size(), 60);
    QCOMPARE(Captions::entries(GameTable::Monster).size(), 51);
    QCOMPARE(Captions::entries(GameTable::Skill).size(), 67);
    // Every caption is two-level and, but for two entries, its lower title is the column name.
    int renamed = 0;
    for (GameTable t : {GameTable::Item, GameTable::Monster, GameTable::Skill}) {
        for (const auto &e : Captions::entries(t)) {
            // A caption is an upper and a lower title joined by '|', so "物品名称|Name" splits into
            // two non-empty parts whose second part equals the column key.
            const QStringList parts = e.second.split(QLatin1Char('|'));
            QCOMPARE(parts.size(), 2);
            QVERIFY(!parts[0].isEmpty());
            if (parts[1] != e.first)
                ++renamed;
        }
    }
    // The two renamed entries are the ones in the lookup rows, AuroraImgID shown as AuroraImg and
    // InnerPowerLvl shown as InnerPower.
    QCOMPARE(renamed, 2);
}

// An empty expected caption means the lookup finds no entry for that table and column.
void TestCaptions::lookups_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("caption");
    QTest::newRow("item Name") << int(GameTable::Item) << "Name"
                               << "物品名称|Name";
    QTest::newRow("item AuroraImgID") << int(GameTable::Item) << "AuroraImgID"
                                      << "cui素材ID|AuroraImg";
    QTest::newRow("item IncHP") << int(GameTable::Item) << "IncHP"
                                << "+HP血量|IncHP";
    QTest::newRow("monster HP") << int(GameTable::Monster) << "HP"
                                << "怪物血量|HP";
    QTest::newRow("monster InnerPowerLvl") << int(GameTable::Monster) << "InnerPowerLvl"
                                           << "内功等级|InnerPower";
    // ClassID has a caption for items ("索引|ClassID" in the update test) but none for monsters.
    QTest::newRow("monster has no ClassID") << int(GameTable::Monster) << "ClassID"
                                            << "";
    QTest::newRow("skill MinR") << int(GameTable::Skill) << "MinR"
                                << "未知|MinR";
    QTest::newRow("skill MaxR") << int(GameTable::Skill) << "MaxR"
                                << "未知|MaxR";
    // "Anicount" differs from a known key only in letter case, and the expected empty result shows
    // the lookup compares names exactly.
    QTest::newRow("case matters") << int(GameTable::Item) << "Anicount"
                                  << "";
    QTest::newRow("unknown column") << int(GameTable::Item) << "GlowLevel"
                                    << "";
}

void TestCaptions::lookups()
{
    QFETCH(int, table);
    QFETCH(QString, column);
    QFETCH(QString, caption);
    // The table travels through the data row as an int and is cast back to GameTable here.
    QCOMPARE(Captions::caption(GameTable(table), column), caption);
}

namespace {
// Builds an open in-memory dataset of Int32 columns with the given names, so the caption tests
// need no database file.
void openMemory(Dataset &ds, const QStringList &names)
{
    QVector<DatasetColumn> cols;
    for (const QString &n : names) {
        DatasetColumn c;
        c.name = n;
        c.declaredType = QStringLiteral("int");
        c.type = FieldType::Int32;
        cols.append(c);
    }
    ds.setMemoryColumns(cols);
    ds.open();
}
}  // namespace

void TestCaptions::updateTogglesTitlesAndKeepsUnknownColumns()
{
    Dataset ds(QStringLiteral("items"));
    openMemory(ds, {"ClassID", "Name", "GlowLevel", "Anicount"});
    // With captions on, known columns take their two-level caption, while GlowLevel (unknown) and
    // Anicount (wrong case) keep their bare names.
    Captions::apply(ds, GameTable::Item, true);
    QCOMPARE(ds.column(0).displayLabel(), QStringLiteral("索引|ClassID"));
    QCOMPARE(ds.column(1).displayLabel(), QStringLiteral("物品名称|Name"));
    QCOMPARE(ds.column(2).displayLabel(), QStringLiteral("GlowLevel"));
    QCOMPARE(ds.column(3).displayLabel(), QStringLiteral("Anicount"));
    // Turning captions off must put every label back to the plain column name, including the ones
    // that were never changed.
    Captions::apply(ds, GameTable::Item, false);
    for (int c = 0; c < ds.columnCount(); ++c)
        QCOMPARE(ds.column(c).displayLabel(), ds.column(c).name);
}

void TestCaptions::closedViewIsLeftAlone()
{
    Dataset ds(QStringLiteral("items"));
    openMemory(ds, {"Name"});
    // The view is closed before both calls, and neither of them may reopen it.
    ds.close();
    Captions::apply(ds, GameTable::Item, true);
    Captions::hideClassColumns(ds, true);
    QVERIFY(!ds.isActive());
}

void TestCaptions::classColumnsAreTheFirstThree()
{
    Dataset ds(QStringLiteral("monsters"));
    openMemory(ds, {"ClassID", "ClassName", "ClassType", "Name", "Race"});
    // Columns 0 to 2 (ClassID, ClassName and ClassType here) become hidden, and columns 3 and 4
    // stay visible; showing them again makes all five visible.
    Captions::hideClassColumns(ds, true);
    for (int c = 0; c < 5; ++c)
        QCOMPARE(ds.column(c).visible, c >= 3);
    Captions::hideClassColumns(ds, false);
    for (int c = 0; c < 5; ++c)
        QVERIFY(ds.column(c).visible);
}

// Creates the application object and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCaptions)
#include "test_captions.moc"
