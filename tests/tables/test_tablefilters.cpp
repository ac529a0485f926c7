// The duplicates filters (DRTextSQL, the toggle) and the item categories.
#include "categories.h"
#include "duplicates.h"
#include "errors.h"
#include "tablesfixture.h"

#include <QTest>

// Each slot fills its own TablesFixture; sampleRows gives most of them the same items, monsters
// and skills.
class TestTableFilters : public QObject {
    Q_OBJECT
private slots:
    void drTextSql_data();
    void drTextSql();
    void drTextSqlRunsTheGivenQueries();
    void entryExpressions_data();
    void entryExpressions();
    void quotedNamesMatchExactly();
    void toggleStartsAndCancels();
    void toggleWithNothingFound();
    void toggleFailureLeavesTheTabUsable();
    void categoryTable();
    void categories_data();
    void categories();
    void showAllClearsEvenWithNothingTicked();
};

namespace {

void sampleRows(TablesFixture &f)
{
    // Items: names A twice, O'Hara twice, B once; trigger items on Anicount.
    const QList<QVariantList> items {
        {0, "A", 2, 5},  {1, "A", 31, 5}, {2, "O'Hara", 1, 0}, {3, "O'Hara", 2, 0},
        {4, "B", 31, 2}, {5, "C", 31, 4}, {6, "D", 2, 4},      {7, "E", 10, 5},
    };
    // Item rows are ClassID, Name, StdMode, AniCount.
    for (const QVariantList &r : items)
        f.exec("insert into item(ClassID, Name, StdMode, AniCount) values(?, ?, ?, ?)",
               r.toVector());
    const QList<QVariantList> monsters {
        {200000, "鹿", 0, 10},
        {200001, "鹿", 60, 0},
        {200002, "狼", 61, 5},
        {200003, "猪", 1, 0},
    };
    for (const QVariantList &r : monsters)
        f.exec("insert into monster(ClassID, Name, Race, HP) values(?, ?, ?, ?)", r.toVector());
    const QList<QVariantList> skills {
        {100000, 1, "A", "火球"},
        {100001, 1, "B", "火球"},
        {100002, 2, "A", "治愈"},
        {100003, 2, "A", "治愈术"},
    };
    for (const QVariantList &r : skills)
        f.exec("insert into skill(ClassID, SkillID, SkillType, SkillName) values(?, ?, ?, ?)",
               r.toVector());
}

QStringList shownNames(Dataset &ds, const QString &column = QStringLiteral("Name"))
{
    QStringList s;
    const int c = ds.columnIndex(column);
    for (int r = 0; r < ds.recordCount(); ++r)
        s << ds.textAt(r, c);
    return s;
}

}  // namespace

void TestTableFilters::drTextSql_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("expression");
    QTest::newRow("items, names (mode 0)") << 0 << "Name"
                                           << "Name"
                                           << "Name='A' or Name='O''Hara'";
    // Anicount 5 is shared by StdMode 2 (>0) and 31 (>3); 4 by 31 (>3) and 2; 2 only once.
    QTest::newRow("items, double-click triggers (mode -1)") << -1 << "Anicount"
                                                            << "Anicount"
                                                            << "Anicount='4' or Anicount='5'";
    // 鹿 appears twice, and 狼 and 猪 once each.
    QTest::newRow("monsters, names (mode 1)") << 1 << "Name"
                                              << "Name"
                                              << "Name='鹿'";
    // 火球 appears twice; 治愈 and 治愈术 are different names.
    QTest::newRow("skills, names (mode 2)") << 2 << "SkillName"
                                            << "SkillName"
                                            << "SkillName='火球'";
    // Grouped by SkillID and SkillType: 1/A, 1/B and 2/B are single, 2/A twice.
    QTest::newRow("skills, ids within a type (mode 2)") << 2 << "SkillID"
                                                        << "SkillID,SkillType"
                                                        << "SkillID='2'";
    // Grouped by SkillID alone, 1 and 2 each appear twice.
    QTest::newRow("skills, ids over types (mode 2)") << 2 << "SkillID"
                                                     << "SkillID"
                                                     << "SkillID='1' or SkillID='2'";
    // An unknown mode gives an empty expression rather than an error.
    QTest::newRow("unknown mode") << 3 << "Name"
                                  << "Name"
                                  << "";
}

void TestTableFilters::drTextSql()
{
    QFETCH(int, mode);
    QFETCH(QString, field);
    QFETCH(QString, condition);
    QFETCH(QString, expression);
    TablesFixture f;
    sampleRows(f);
    QCOMPARE(DRTextSQL(f.db, DuplicateSource(mode), field, condition), expression);
}

void TestTableFilters::drTextSqlRunsTheGivenQueries()
{
    TablesFixture f;
    sampleRows(f);
    // A table without duplicates gives an empty expression; a missing column is an error.
    f.exec("delete from item where Name in ('A', 'O''Hara')");
    // After the delete, B, C, D and E are each single, so the expression is an empty string.
    QCOMPARE(DRTextSQL(f.db, DuplicateSource::Item, "Name", "Name"), QString());
    QVERIFY_THROWS_EXCEPTION(
        AppError, DRTextSQL(f.db, DuplicateSource::Item, "NoSuchColumn", "NoSuchColumn"));
    // Mode -1 takes Anicount whatever field it is given.
    QCOMPARE(DRTextSQL(f.db, DuplicateSource::TriggerNumbers, "Anicount", "x"),
             QStringLiteral("Anicount='4'"));
}

void TestTableFilters::entryExpressions_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("shown");
    const int item = int(GameTable::Item), mon = int(GameTable::Monster),
              skill = int(GameTable::Skill);
    QTest::newRow("重复物品名字") << item << 0 << "Name='A' or Name='O''Hara'"
                                  << QStringList {"A", "A", "O'Hara", "O'Hara"};
    // Every item with a shared Anicount, whatever its StdMode (E has StdMode 10).
    QTest::newRow("重复双击触发") << item << 1 << "Anicount='4' or Anicount='5'"
                                  << QStringList {"A", "A", "C", "D", "E"};
    // Race 60 is the second 鹿 and 61 is 狼.
    QTest::newRow("仅显示人型怪") << mon << 0 << "Race=60 or Race=61" << QStringList {"鹿", "狼"};
    QTest::newRow("重复怪物名字") << mon << 1 << "Name='鹿'" << QStringList {"鹿", "鹿"};
    // HP 0 matches the second 鹿 and 猪.
    QTest::newRow("怪物过滤0血") << mon << 2 << "HP=0" << QStringList {"鹿", "猪"};
    QTest::newRow("重复技能名字") << skill << 0 << "SkillName='火球'"
                                  << QStringList {"火球", "火球"};
    QTest::newRow("重复技能ID") << skill << 1 << "SkillID='2'" << QStringList {"治愈", "治愈术"};
}

void TestTableFilters::entryExpressions()
{
    QFETCH(int, table);
    QFETCH(int, entry);
    QFETCH(QString, expression);
    QFETCH(QStringList, shown);
    TablesFixture f;
    sampleRows(f);
    f.openViews();
    QCOMPARE(duplicatesExpression(f.db, GameTable(table), entry), expression);
    // Monsters have three entries, items and skills two.
    QCOMPARE(duplicatesEntries(GameTable(table)).size(), table == int(GameTable::Monster) ? 3 : 2);
    Dataset &view = table == int(GameTable::Item)      ? f.items
                    : table == int(GameTable::Monster) ? f.monsters
                                                       : f.skills;
    view.applyFilter(expression);
    QCOMPARE(shownNames(view, table == int(GameTable::Skill) ? "SkillName" : "Name"), shown);
}

void TestTableFilters::quotedNamesMatchExactly()
{
    TablesFixture f;
    // Names full of quotes. Only the pairs O'Hara and "It's' or Name='x" repeat; O''Hara, O and x
    // appear once.
    for (const char *n :
         {"O'Hara", "O'Hara", "O''Hara", "O", "It's' or Name='x", "It's' or Name='x"})
        f.exec("insert into monster(ClassID, Name) values(1, ?)", {QString::fromUtf8(n)});
    f.exec("insert into monster(ClassID, Name) values(1, 'x')");
    f.openViews();
    const QString e = duplicatesExpression(f.db, GameTable::Monster, 1);
    // Each quote is doubled, so the odd name stays one literal and adds no condition of its own.
    QCOMPARE(e, QStringLiteral("Name='It''s'' or Name=''x' or Name='O''Hara'"));
    f.monsters.applyFilter(e);
    // The filter shows the four repeated rows only. The row named x is not caught by the text
    // inside the other name.
    QCOMPARE(shownNames(f.monsters),
             QStringList({"O'Hara", "O'Hara", "It's' or Name='x", "It's' or Name='x"}));
}

void TestTableFilters::toggleStartsAndCancels()
{
    TablesFixture f;
    sampleRows(f);
    f.openViews();
    QString box = QStringLiteral("O");
    f.items.setSearchText(box);
    // get and set stand in for the search box; set also gives the text to the view.
    auto get = [&] { return box; };
    auto set = [&](const QString &t) {
        box = t;
        f.items.setSearchText(t);
    };
    DuplicatesToggle t;
    QCOMPARE(t.tag(), 0);
    QCOMPARE(t.caption(), QStringLiteral("开始过滤"));
    auto expr = [&] { return duplicatesExpression(f.db, GameTable::Item, 0); };
    // Starting clears the search box, sets tag 1 and the cancel caption, and shows only the
    // duplicated names.
    QCOMPARE(t.click(f.items, expr, get, set), DuplicatesToggle::Outcome::Started);
    QCOMPARE(t.tag(), 1);
    QCOMPARE(t.caption(), QStringLiteral("取消过滤"));
    QCOMPARE(box, QString());
    QCOMPARE(shownNames(f.items), QStringList({"A", "A", "O'Hara", "O'Hara"}));
    // Cancelling restores the box to "O" and removes the filter. The restored search then narrows
    // the view to the O'Hara rows.
    QCOMPARE(t.click(f.items, expr, get, set), DuplicatesToggle::Outcome::Cancelled);
    QCOMPARE(t.tag(), 0);
    QCOMPARE(box, QStringLiteral("O"));
    QVERIFY(!f.items.filtered());
    QCOMPARE(shownNames(f.items), QStringList({"O'Hara", "O'Hara"}));
}

void TestTableFilters::toggleWithNothingFound()
{
    TablesFixture f;
    f.exec("insert into skill(ClassID, SkillID, SkillType, SkillName) values(1, 1, 'A', 'x'), (2, "
           "2, 'A', 'y')");
    f.openViews();
    QString box = QStringLiteral("x");
    DuplicatesToggle t;
    // x and y are single names, so each click reports NothingFound and leaves tag, caption, box
    // and filter as they were.
    for (int round = 0; round < 2; ++round) {  // every click starts a new check
        const auto outcome = t.click(
            f.skills, [&] { return duplicatesExpression(f.db, GameTable::Skill, 0); },
            [&] { return box; }, [&](const QString &s) { box = s; });
        QCOMPARE(outcome, DuplicatesToggle::Outcome::NothingFound);
        QCOMPARE(t.tag(), 0);
        QCOMPARE(t.caption(), QStringLiteral("开始过滤"));
        QCOMPARE(box, QStringLiteral("x"));
        QVERIFY(!f.skills.filtered());
    }
}

void TestTableFilters::toggleFailureLeavesTheTabUsable()
{
    TablesFixture f;
    sampleRows(f);
    f.openViews();
    f.items.applyFilter(QStringLiteral("Stdmode=2"));
    QString box = QStringLiteral("A");
    DuplicatesToggle t;
    auto get = [&] { return box; };
    auto set = [&](const QString &s) { box = s; };
    // The expression throws, and the toggle lets the AppError through.
    QVERIFY_THROWS_EXCEPTION(
        AppError,
        t.click(
            f.items, [&] { return DRTextSQL(f.db, DuplicateSource::Item, "Nope", "Nope"); }, get,
            set));
    // After the throw, tag, search box and the earlier Stdmode=2 filter are all unchanged.
    QCOMPARE(t.tag(), 0);
    QCOMPARE(box, QStringLiteral("A"));
    QCOMPARE(f.items.filter(), QStringLiteral("Stdmode=2"));
    QVERIFY(f.items.filtered());
    // The next click starts a real check.
    QCOMPARE(t.click(
                 f.items, [&] { return duplicatesExpression(f.db, GameTable::Item, 0); }, get, set),
             DuplicatesToggle::Outcome::Started);
}

void TestTableFilters::categoryTable()
{
    const auto &cats = itemCategories();
    // 28 categories whose page values add up to 8 and whose check box names are all different.
    QCOMPARE(cats.size(), 28);
    QStringList boxes;
    int trigger = 0;
    for (const ItemCategory &c : cats) {
        boxes << c.checkBox;
        trigger += c.page;
    }
    QCOMPARE(trigger, 8);
    QCOMPARE(boxes.removeDuplicates(), 0);
    QCOMPARE(findItemCategory("气血石")->condition,
             QStringLiteral("(Stdmode=7 and Shape>=1 and Shape<=3) or (Stdmode=53 and Anicount>=1 "
                            "and Anicount<=3)"));
    QCOMPARE(findItemCategory("镶嵌宝石")->checkBox, QStringLiteral("CheckBox35"));
    QCOMPARE(findItemCategory("杂物")->page, 1);
}

void TestTableFilters::categories_data()
{
    QTest::addColumn<QStringList>("clicks");  // categories executed in order
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("none") << QStringList() << ""
                          << QStringList {"food", "junk", "sword", "stone7", "stone53",
                                          "x7",   "x53",  "pot",   "fast"};
    QTest::newRow("食物 + 杂物 shows StdMode 1 once")
        << QStringList {"食物", "杂物"}
        << "Stdmode=1 or Stdmode=1 or Stdmode=41 or Stdmode=42 or Stdmode=43 or Stdmode=44 or "
           "Stdmode=45 or "
           "Stdmode=46 or Stdmode=49"
        << QStringList {"food", "junk"};
    QTest::newRow("unticking 食物 keeps StdMode 1 through 杂物")
        << QStringList {"食物", "杂物", "食物"}
        << "Stdmode=1 or Stdmode=41 or Stdmode=42 or Stdmode=43 or Stdmode=44 or Stdmode=45 or "
           "Stdmode=46 or "
           "Stdmode=49"
        << QStringList {"food", "junk"};
    QTest::newRow("气血石 keeps its and")
        << QStringList {"气血石"}
        << "(Stdmode=7 and Shape>=1 and Shape<=3) or (Stdmode=53 and Anicount>=1 and Anicount<=3)"
        << QStringList {"stone7", "stone53"};
    QTest::newRow("and without parentheses joined with or")
        << QStringList {"普通药品", "武器"} << "Stdmode=0 and Shape=0 or Stdmode=5 or Stdmode=6"
        << QStringList {"sword", "pot"};
    QTest::newRow("ticked and unticked again")
        << QStringList {"武器", "武器"} << ""
        << QStringList {"food", "junk", "sword", "stone7", "stone53", "x7", "x53", "pot", "fast"};
}

void TestTableFilters::categories()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, expression);
    QFETCH(QStringList, shown);
    TablesFixture f;
    // name, StdMode, Shape, AniCount
    const QList<QVariantList> rows {
        {"food", 1, 0, 0},   {"junk", 41, 0, 0},    {"sword", 5, 0, 0},
        {"stone7", 7, 2, 0}, {"stone53", 53, 0, 3}, {"x7", 7, 4, 0},
        {"x53", 53, 0, 0},   {"pot", 0, 0, 0},      {"fast", 0, 1, 0},
    };
    int id = 0;
    // ClassIDs are 0 to 8 in row order.
    for (const QVariantList &r : rows)
        f.exec("insert into item(ClassID, Name, StdMode, Shape, AniCount) values(?, ?, ?, ?, ?)",
               {id++, r[0], r[1], r[2], r[3]});
    f.openViews();
    ItemCategoryFilter cats;
    for (const QString &c : clicks)
        cats.Execute(c, f.items);
    QCOMPARE(cats.expression(), expression);
    // The view is filtered exactly when the expression is not empty.
    QCOMPARE(f.items.filtered(), !expression.isEmpty());
    QCOMPARE(f.items.filter(), expression);
    QCOMPARE(shownNames(f.items), shown);
}

void TestTableFilters::showAllClearsEvenWithNothingTicked()
{
    // "显示全部" with no box ticked still clears the item filter (ending a
    // duplicates filter that wrote the same slot).
    TablesFixture f;
    sampleRows(f);
    f.openViews();
    f.items.applyFilter(QStringLiteral("Name='A'"));
    ItemCategoryFilter cats;
    cats.clearAll(f.items);
    QVERIFY(!f.items.filtered());
    // All 8 sample items are back after the clear.
    QCOMPARE(f.items.recordCount(), 8);
    cats.Execute("武器", f.items);
    cats.Execute("头盔", f.items);
    // Checked names keep the order they were ticked in.
    QCOMPARE(cats.checkedNames(), QStringList({"武器", "头盔"}));
    cats.clearAll(f.items);
    QVERIFY(cats.checkedNames().isEmpty());
    QVERIFY(cats.expression().isEmpty());
    QVERIFY(!f.items.filtered());
}

QTEST_MAIN(TestTableFilters)
#include "test_tablefilters.moc"
