/*
 * Tests the dataset's filter expressions and its search text against item fixtures, reading
 * results through ItemView's comma-joined list of shown ids. Filter tests cover storing versus
 * applying an expression, switching it on and off, rejecting bad expressions without side effects,
 * and rows that keep showing after a post until a refilter. Search tests check case-insensitive
 * matching over visible columns. After each typed key they compare the view with plainSearch, a
 * direct reference search, and with a fresh view given the same text at once.
 */
#include "columnstore.h"
#include "dataset.h"
#include "dbtestutil.h"

// Each data slot feeds the test slot of the same name, once per row.
class TestDatasetFilters : public QObject {
    Q_OBJECT
private slots:
    void filterExpression_data();
    void filterExpression();
    void filterSwitchesOnAndOff();
    void badFilterChangesNothing();
    void postedRowStaysShownUntilRefilter();
    void searchText_data();
    void searchText();
    void searchLooksOnlyAtVisibleColumnsAndKeepsCurrentRow();
    void searchWhileTyping_data();
    void searchWhileTyping();
    void searchSeesChangesBetweenKeys();
};

// Each row pairs an expression with the ids it must leave shown, in table order.
void TestDatasetFilters::filterExpression_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("ids");
    QTest::newRow("number") << "Stdmode=7"
                            << "1,2";
    QTest::newRow("category join") << "Stdmode=5 or Stdmode=31 and Shape>=2"
                                   << "0,3";
    // A doubled quote inside a literal stands for one quote character.
    QTest::newRow("text with quote") << "Name='O''Hara'"
                                     << "1";
    QTest::newRow("text is exact") << "Name='sword'"
                                   << "2";
    // Four equalities on one column joined by or must give the same rows as the two names that
    // exist.
    QTest::newRow("duplicates filter form") << "Name='木剑' or Name='Sword' or Name='x' or Name='y'"
                                            << "0,3";
    // A cell holding text in a numeric column must fail a numeric comparison rather than be
    // coerced.
    QTest::newRow("text in a number column matches no number") << "Looks>0"
                                                               << "0,1,3";
    QTest::newRow("text column against a number") << "Desc=12"
                                                  << "3";
    // NULL is taken as equal to the empty text, so rows with no Desc match.
    QTest::newRow("NULL text equals empty") << "Desc=''"
                                            << "0,1";
    // The empty result also drives the checks below: recNo -1 and eof.
    QTest::newRow("nothing") << "ClassID<0"
                             << "";
    // Texts are compared as the cells hold them, without a string per row.
    QTest::newRow("text order") << "Name>'S'"
                                << "0,2,3";
    QTest::newRow("text unequal") << "Name<>'sword'"
                                  << "0,1,3";
    QTest::newRow("text column greater than a number") << "Desc>5"
                                                       << "3";
    // Set membership keeps letter case, so only the exact 'sword' row matches.
    QTest::newRow("text set is case-sensitive") << "Name='SWORD' or Name='sword' or Name='z'"
                                                << "2";
    QTest::newRow("text set with empty holds NULL") << "Desc='' or Desc='x' or Desc='y'"
                                                    << "0,1,2";
    QTest::newRow("number set beside a text set")
        << "Name='木剑' or Name='O''Hara' or Name='q' or Stdmode=31 or Stdmode=1 or Stdmode=2"
        << "0,1,3";
}

// After applyFilter the cursor sits on the first shown row (recNo 0), or on none (recNo -1, eof)
// when nothing matches.
void TestDatasetFilters::filterExpression()
{
    QFETCH(QString, expression);
    QFETCH(QString, ids);
    ItemDb fx;
    ItemView v(fx);
    v.ds.applyFilter(expression);
    QVERIFY(v.ds.filtered());
    QCOMPARE(v.shownIds(), ids);
    QCOMPARE(v.ds.recNo(), ids.isEmpty() ? -1 : 0);
    QCOMPARE(v.ds.eof(), ids.isEmpty());
}

// setFilter only stores text while filtering is off. setFiltered(false) keeps that text, and
// clearFilter both switches off and empties it.
void TestDatasetFilters::filterSwitchesOnAndOff()
{
    ItemDb fx;
    ItemView v(fx);
    v.ds.setFilter(QStringLiteral("StdMode=7"));  // stored, not applied yet
    QCOMPARE(v.ds.recordCount(), 4);
    v.ds.setFiltered(true);
    QCOMPARE(v.shownIds(), QStringLiteral("1,2"));
    v.ds.setFilter(QStringLiteral("StdMode=5"));  // applied at once while on
    QCOMPARE(v.shownIds(), QStringLiteral("0"));
    v.ds.setFiltered(false);
    QCOMPARE(v.ds.recordCount(), 4);
    QCOMPARE(v.ds.filter(), QStringLiteral("StdMode=5"));
    v.ds.applyFilter(QStringLiteral("StdMode=7"));
    v.ds.clearFilter();
    QVERIFY(!v.ds.filtered());
    QVERIFY(v.ds.filter().isEmpty());
    QCOMPARE(v.ds.recordCount(), 4);

    // A filter set while closed applies at the next open.
    v.ds.close();
    v.ds.applyFilter(QStringLiteral("StdMode=31"));
    v.ds.open();
    QCOMPARE(v.shownIds(), QStringLiteral("3"));
}

// A failed filter, whether from an unknown column or bad syntax, must leave the earlier expression
// and shown rows untouched. The unknown column's name appears in the error.
void TestDatasetFilters::badFilterChangesNothing()
{
    ItemDb fx;
    ItemView v(fx);
    v.ds.applyFilter(QStringLiteral("StdMode=7"));
    QVERIFY(errorOf([&] {
                v.ds.applyFilter(QStringLiteral("Colour='red'"));
            }).contains(QStringLiteral("Colour")));
    QVERIFY(!errorOf([&] { v.ds.setFilter(QStringLiteral("StdMode=")); }).isEmpty());
    QCOMPARE(v.ds.filter(), QStringLiteral("StdMode=7"));
    QCOMPARE(v.shownIds(), QStringLiteral("1,2"));

    v.ds.clearFilter();
    // The broken text is accepted while only stored; the error comes when switching on, and
    // filtering stays off with all 4 rows.
    v.ds.setFilter(QStringLiteral("StdMode=7 and"));  // off: only stored
    QVERIFY(!errorOf([&] { v.ds.setFiltered(true); }).isEmpty());
    QVERIFY(!v.ds.filtered());
    QCOMPARE(v.ds.recordCount(), 4);
}

// post does not re-run the filter, so row 1, now StdMode 5, stays shown at recNo 0 until refilter
// drops it.
void TestDatasetFilters::postedRowStaysShownUntilRefilter()
{
    ItemDb fx;
    ItemView v(fx);
    v.ds.applyFilter(QStringLiteral("StdMode=7"));
    v.ds.first();
    v.ds.setValue(QStringLiteral("StdMode"), 5);
    v.ds.post();
    QCOMPARE(v.shownIds(), QStringLiteral("1,2"));
    QCOMPARE(v.ds.recNo(), 0);
    v.ds.refilter();
    QCOMPARE(v.shownIds(), QStringLiteral("2"));

    // Bulk writers put values in place themselves and refilter once.
    v.ds.setStoredValue(v.ds.physicalRow(0), 4, qint64(31));
    QCOMPARE(v.shownIds(), QStringLiteral("2"));
    v.ds.refilter();
    QCOMPARE(v.shownIds(), QString());
}

void TestDatasetFilters::searchText_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("ids");
    QTest::newRow("case-insensitive text") << "SWORD"
                                           << "2,3";
    QTest::newRow("chinese") << "木"
                             << "0";
    QTest::newRow("quote") << "o'h"
                           << "1";
    // Integers are matched by their digits as text: "7" finds rows 1 and 2.
    QTest::newRow("integer digits") << "7"
                                    << "1,2";
    QTest::newRow("part of a number") << "3"
                                      << "3";
    QTest::newRow("text kept in a number column") << "ABC"
                                                  << "2";
    QTest::newRow("class name") << "item_1"
                                << "1";
    QTest::newRow("nothing") << "zzz"
                             << "";
    QTest::newRow("empty shows all") << ""
                                     << "0,1,2,3";
}

void TestDatasetFilters::searchText()
{
    QFETCH(QString, search);
    QFETCH(QString, ids);
    ItemDb fx;
    ItemView v(fx);
    v.ds.setSearchText(search);
    QCOMPARE(v.shownIds(), ids);
    QCOMPARE(v.ds.searchText(), search);
}

// The search keeps the current row (id 3) when it still matches, and it combines with a filter, so
// StdMode=7 leaves only id 2.
void TestDatasetFilters::searchLooksOnlyAtVisibleColumnsAndKeepsCurrentRow()
{
    ItemDb fx;
    ItemView v(fx);
    v.ds.last();
    v.ds.setSearchText(QStringLiteral("sword"));
    QCOMPARE(v.shownIds(), QStringLiteral("2,3"));
    QCOMPARE(v.ds.value(0).toInt(), 3);  // still on the row it was on

    v.ds.applyFilter(QStringLiteral("StdMode=7"));
    QCOMPARE(v.shownIds(), QStringLiteral("2"));
    v.ds.clearFilter();

    v.ds.setColumnVisible(v.ds.columnIndex(QStringLiteral("Name")), false);
    // The search is cleared and set again so it runs anew with Name hidden. With no visible match,
    // nothing is shown and recNo becomes -1.
    v.ds.setSearchText(QString());
    v.ds.setSearchText(QStringLiteral("sword"));
    QCOMPARE(v.shownIds(), QString());
    QCOMPARE(v.ds.recNo(), -1);
}

namespace {

// More rows for the search: a real column, NULLs, letter case, Chinese, negative
// numbers; reals that read as "inf" or with an exponent, and a text kept in the
// real column.
struct SearchDb : ItemDb {
    // Adds ids 4 to 10 on top of the ItemDb rows. Row 5 is found by "Sw" only through its Desc.
    SearchDb()
    {
        exec(QStringLiteral(
            "insert into item (ClassID, ClassName, Name, StdMode, Price, IncExp, \"Desc\") values"
            " (4, 'Item_4', 'SWORD of 木剑', 70, 125, 1.25, NULL),"
            " (5, NULL, NULL, NULL, -12, 0.5, 'Sw'),"
            " (6, 'Item_6', '屠龙刀', 12, 7, NULL, '屠龙'),"
            " (7, NULL, 'bow', 1, 3, 9e999, NULL),"
            " (8, NULL, 'axe', 2, 4, -9e999, NULL),"
            " (9, NULL, 'club', 3, 5, 1e20, NULL),"
            " (10, NULL, 'staff', 4, 6, 'q7', NULL);"));
    }
};

// The search as the operator reads it, without any of the dataset's shortcuts:
// a row is shown when any visible column's text contains the search text,
// without regard to case.
QString plainSearch(const Dataset &ds, const QString &text)
{
    // Scans physical rows in table order, so its id list lines up with shownIds only when the view
    // keeps that order.
    QStringList ids;
    for (int p = 0; p < ds.table().rowCount(); ++p) {
        // An empty search text marks every row as shown before any column is looked at.
        bool shown = text.isEmpty();
        // The loop stops at the first visible column whose display text contains the search.
        for (int c = 0; c < ds.columnCount() && !shown; ++c)
            shown = ds.column(c).visible &&
                    datasetDisplayText(ds.table().value(p, c)).contains(text, Qt::CaseInsensitive);
        if (shown)
            ids << datasetDisplayText(ds.table().value(p, 0));
    }
    return ids.join(u',');
}

}  // namespace

void TestDatasetFilters::searchWhileTyping_data()
{
    // The texts in the search box, one after the other (a key each).
    QTest::addColumn<QStringList>("texts");
    // Each list runs left to right; most lists narrow the text, and some widen it or switch to
    // unrelated text.
    QTest::newRow("typing a text") << QStringList {"s", "sw", "swo", "swor", "sword"};
    QTest::newRow("letter case") << QStringList {"S", "SW", "sW", "Swo"};
    QTest::newRow("chinese") << QStringList {"木", "木剑", "屠", "屠龙", "屠龙刀"};
    QTest::newRow("integer column") << QStringList {"1", "12", "125"};
    QTest::newRow("negative number") << QStringList {"-", "-1", "-12"};
    QTest::newRow("real column") << QStringList {"1", "1.", "1.2", "1.25", "0", "0.5"};
    QTest::newRow("text kept in a number column") << QStringList {"a", "ab", "abc"};
    QTest::newRow("text in a class name") << QStringList {"i", "it", "item_", "item_4"};
    // These keys match reals by the text datasetDisplayText gives them, including infinite values.
    QTest::newRow("real that is infinite") << QStringList {"i", "in", "inf", "-inf", "INF", "-"};
    QTest::newRow("real with an exponent") << QStringList {"e", "e+", "E+2", "1e+20", "+"};
    QTest::newRow("text kept in a real column") << QStringList {"q", "q7", "Q"};
    // Widening must bring back rows that an earlier, narrower key had hidden.
    QTest::newRow("widening") << QStringList {"sword", "swor", "sw", "s", ""};
    QTest::newRow("narrow, widen, narrow") << QStringList {"7", "70", "7", "12", "1", "1x"};
    QTest::newRow("nothing, then more") << QStringList {"zz", "zzz", "z", ""};
}

// Each key is checked twice: against the reference search, and against a fresh view given the text
// at once. State carried over from earlier keys must not change which rows are shown.
void TestDatasetFilters::searchWhileTyping()
{
    QFETCH(QStringList, texts);
    SearchDb fx;
    ItemView typed(fx);
    for (const QString &text : texts) {
        typed.ds.setSearchText(text);
        QCOMPARE(typed.shownIds(), plainSearch(typed.ds, text));
        // The same text set at once on a fresh view finds the same rows.
        ItemView fresh(fx);
        fresh.ds.setSearchText(text);
        QCOMPARE(typed.shownIds(), fresh.shownIds());
    }
}

void TestDatasetFilters::searchSeesChangesBetweenKeys()
{
    SearchDb fx;
    ItemView v(fx);
    const int name = v.ds.columnIndex(QStringLiteral("Name"));
    v.ds.setSearchText(QStringLiteral("sw"));
    // Ids 4 and 5 come from SearchDb: 4 by its upper-case Name, and 5 by Desc 'Sw'.
    QCOMPARE(v.shownIds(), QStringLiteral("2,3,4,5"));

    // A hidden row written in place (a bulk operation) before the next key.
    v.ds.setStoredValue(0, name, QStringLiteral("swordfish"));
    v.ds.setSearchText(QStringLiteral("swo"));
    QCOMPARE(v.shownIds(), plainSearch(v.ds, QStringLiteral("swo")));
    QCOMPARE(v.shownIds(), QStringLiteral("0,2,3,4"));

    // A column hidden, then shown again, between keys.
    v.ds.setColumnVisible(name, false);
    // With Name hidden, "swor" matches nothing. Showing Name again must restore the matches even
    // though "sword" narrows the text.
    v.ds.setSearchText(QStringLiteral("swor"));
    QCOMPARE(v.shownIds(), QString());
    v.ds.setColumnVisible(name, true);
    v.ds.setSearchText(QStringLiteral("sword"));
    QCOMPARE(v.shownIds(), plainSearch(v.ds, QStringLiteral("sword")));
    QCOMPARE(v.shownIds(), QStringLiteral("0,2,3,4"));

    // A row posted while it no longer matches stays until the next key, which drops it.
    v.ds.first();
    v.ds.setValue(name, QStringLiteral("bow"));
    v.ds.post();
    QCOMPARE(v.shownIds(), QStringLiteral("0,2,3,4"));
    v.ds.setSearchText(QStringLiteral("swordf"));
    QCOMPARE(v.shownIds(), QString());
}

// Runs every slot in order and returns QTest::qExec's result, which is 0 when all tests pass.
int runDatasetFilterTests(int argc, char **argv)
{
    TestDatasetFilters t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_datasetfilters.moc"
