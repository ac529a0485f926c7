// Keyword replace: the pairs, the matching rules, the views' filters and
// search text, drop-rate files following their monsters, and failures.
#include "brokencopy.h"
#include "categories.h"
#include "errors.h"
#include "keywordreplace.h"
#include "tablesfixture.h"
#include "viewops.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Qt Test runs each private slot once; a slot whose name ends in _data fills a row table, and the
// slot of the same name without the suffix then runs once for each row it added.
class TestKeywordReplace : public QObject {
    Q_OBJECT
private slots:
    void blankLines_data();
    void blankLines();
    void refusals_data();
    void refusals();
    void matching_data();
    void matching();
    void itemsWithSearchAndCategories();
    void monstersMoveTheirFiles();
    void filesNeverLeaveTheFolder();
    void refusedRowKeepsTheRowsBefore();
    void failedBackupChangesNothing();
    void copyFailingItsCheckChangesNothing_data();
    void copyFailingItsCheckChangesNothing();
};

namespace {

QStringList names(TablesFixture &f, const QString &table)
{
    // The names come back in the order the fixture's column call returns them, and the tests
    // compare them with the insertion order.
    return f.column(table, QStringLiteral("Name"));
}

QStringList filesIn(const QString &folder)
{
    // Files and hidden files only, so a subfolder never shows up in the result.
    QStringList l = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // QStringList::sort compares UTF-16 code units, so the expected lists below are in code-point
    // order, e.g. 梅 (U+6885) before 灰 (U+7070) before 狼 (U+72FC) before 猪 (U+732A).
    l.sort();
    return l;
}

}  // namespace

void TestKeywordReplace::blankLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("kept");
    // A line counts as blank only when it has no other character than whitespace or control
    // characters. Any line with text is kept unchanged, leading and trailing spaces included.
    QTest::newRow("empty and spaces") << QStringList {"a", "", "  ", "b"} << QStringList {"a", "b"};
    QTest::newRow("control characters count as blank")
        << QStringList {"\t", QString(QChar(1)), "x"} << QStringList {"x"};
    QTest::newRow("text keeps its blanks") << QStringList {" a "} << QStringList {" a "};
    // U+3000 is a Unicode space character, yet the expected output keeps it, so blankness is not
    // judged by general Unicode whitespace.
    QTest::newRow("the ideographic space is text")
        << QStringList {QStringLiteral("\u3000")} << QStringList {QStringLiteral("\u3000")};
}

void TestKeywordReplace::blankLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, kept);
    QCOMPARE(removeBlankLines(lines), kept);
}

void TestKeywordReplace::refusals_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("replacements");
    QTest::addColumn<QString>("refusal");
    // An empty keyword list or an empty replacement list gives the same refusal text, whichever
    // side is empty.
    QTest::newRow("no keywords") << QStringList {} << QStringList {"x"} << "替换的数据为空！";
    QTest::newRow("no replacements") << QStringList {"a"} << QStringList {} << "替换的数据为空！";
    QTest::newRow("unequal") << QStringList {"a", "b"} << QStringList {"x"}
                             << "替换的数据数量不相等！";
    // Equal, non-empty lists give an empty refusal, which is how keywordListsRefusal reports that
    // nothing is wrong.
    QTest::newRow("pairs") << QStringList {"a", "b"} << QStringList {"x", "y"} << "";
}

void TestKeywordReplace::refusals()
{
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, replacements);
    QFETCH(QString, refusal);
    QCOMPARE(keywordListsRefusal(keywords, replacements), refusal);
}

void TestKeywordReplace::matching_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("replacements");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("matched");
    // Only the first pair that matches is applied. 甲 occurs in 甲乙刀, so it becomes X乙刀, and the
    // longer keyword 甲乙 is never tried.
    QTest::newRow("first matching pair wins")
        << QStringList {"甲", "甲乙"} << QStringList {"X", "Y"} << "甲乙刀"
        << "X乙刀" << true;
    // Within the winning pair every occurrence is replaced, not just the first.
    QTest::newRow("every occurrence") << QStringList {"刀"} << QStringList {"剑"} << "刀刀刀"
                                      << "剑剑剑" << true;
    // The test for a match ignores case, so "ab" matches "xABy" and the flag is set. The
    // replacement itself is case-sensitive, finds no "ab", and leaves the name unchanged.
    QTest::newRow("case-blind test, exact replace")
        << QStringList {"ab"} << QStringList {"Z"} << "xABy"
        << "xABy" << true;
    // The case-blind hit on "ab" ends the search, so the later pair "y" → "Q" is not applied even
    // though y occurs exactly.
    QTest::newRow("a case-only match stops the search")
        << QStringList {"ab", "y"} << QStringList {"Z", "Q"} << "xABy"
        << "xABy" << true;
    // When a keyword does not occur at all, the next pair is tried: "q" is absent, so "y" becomes
    // "Q".
    QTest::newRow("later pair when the first does not occur")
        << QStringList {"q", "y"} << QStringList {"Z", "Q"} << "xABy"
        << "xABQ" << true;
    // With no pair matching, the name comes back unchanged and the flag is false.
    QTest::newRow("no pair") << QStringList {"q"} << QStringList {"Z"} << "abc"
                             << "abc" << false;
    // Only the exact-case "Ab" is replaced; "ab" and "AB" stay.
    QTest::newRow("mixed case replaced where exact")
        << QStringList {"Ab"} << QStringList {"_"} << "Ab ab AB"
        << "_ ab AB" << true;
    // Names are first screened for the keywords' first characters, upper-cased.
    QTest::newRow("a keyword whose upper case grows (ß is SS)")
        << QStringList {"ß"} << QStringList {"ss"} << "STRASSE"
        << "STRASSE" << true;
    // 刀 occurs in aB刀, so the first pair wins and gives aBX; the pair b刀 is not applied.
    QTest::newRow("a keyword found only through a later character")
        << QStringList {"刀", "b刀"} << QStringList {"X", "Y"} << "aB刀"
        << "aBX" << true;
    // The empty keyword is skipped rather than counted as a match, so the search goes on to "c"
    // and gives abY.
    QTest::newRow("an empty keyword never matches")
        << QStringList {"", "c"} << QStringList {"X", "Y"} << "abc"
        << "abY" << true;
}

void TestKeywordReplace::matching()
{
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, replacements);
    QFETCH(QString, name);
    QFETCH(QString, result);
    QFETCH(bool, matched);
    // The flag starts at the opposite of the expected value, so the test only passes if
    // replaceKeywords writes the flag itself, whether true or false.
    bool m = !matched;
    QCOMPARE(replaceKeywords(name, keywordPairs(keywords, replacements), &m), result);
    QCOMPARE(m, matched);
}

void TestKeywordReplace::itemsWithSearchAndCategories()
{
    TablesFixture f;
    // The two swords have StdMode 5; the other two rows have different StdMode values.
    const QList<QVariantList> rows {
        {0, "铁剑", 5}, {1, "铁甲", 10}, {2, "木剑", 5}, {3, "铁盔", 15}};
    for (const QVariantList &r : rows)
        f.exec("insert into item(ClassID, Name, StdMode) values(?, ?, ?)", r.toVector());
    f.openViews();
    ItemCategoryFilter cats;
    // The weapons category and the search text "木" together leave only 木剑 visible.
    cats.Execute("武器", f.items);
    f.items.setSearchText("木");
    QCOMPARE(f.items.recordCount(), 1);

    // Each list loses its blank lines before the lists are paired. That gives 铁→钢 and 木→竹; the
    // blank "" on the keyword side does not pair with 竹.
    const auto pairs =
        keywordPairs(removeBlankLines({"铁", "", "木"}), removeBlankLines({"钢", "竹", ""}));
    // The last argument tells repItemView whether a category filter is in force, so that the
    // filter can be kept.
    const KeywordReplaceResult r =
        repItemView(f.items, pairs, f.tree.root(), !cats.expression().isEmpty());
    // All four rows are renamed, not just the one row that was visible.
    QCOMPARE(r.renamed, 4);
    // Rows hidden by the search text and by the category filter are processed too.
    QCOMPARE(names(f, "item"), QStringList({"钢剑", "钢甲", "竹剑", "钢盔"}));
    // The view keeps the old search text, and no renamed row contains 木 any more, so nothing is
    // shown.
    QCOMPARE(f.items.searchText(), QStringLiteral("木"));  // still the old text, so nothing shows
    QCOMPARE(f.items.recordCount(), 0);
    f.items.setSearchText(QString());
    // With the search cleared, the category filter still applies and shows the two renamed swords,
    // 钢剑 and 竹剑.
    QCOMPARE(f.items.recordCount(), 2);  // the weapons filter is back
    QCOMPARE(f.items.filter(), cats.expression());
    // Exactly one backup is made for the whole replacement, and its name starts with the prefix
    // shown.
    QCOMPARE(f.backups().size(), 1);
    QVERIFY(f.backups().first().startsWith(QStringLiteral("关键字_")));
}

void TestKeywordReplace::monstersMoveTheirFiles()
{
    TablesFixture f;
    // Rows are inserted in the order 鹿, 狼, 猪, 鸡, and the name check after the replacement relies
    // on that order.
    for (const char *n : {"鹿", "狼", "猪", "鸡"})
        f.exec("insert into monster(ClassID, Name) values(1, ?)", {QString::fromUtf8(n)});
    const QString mon = QStringLiteral("Mir200/Envir/MonItems/");
    f.tree.writeFile(mon + "鹿.txt", "deer");
    f.tree.writeFile(mon + "狼.txt", "wolf");
    f.tree.writeFile(mon + "灰狼.txt", "grey wolf, already there");
    f.tree.writeFile(mon + "猪.txt", "pig");
    f.openViews();
    // The pair 猪→猪 matches but leaves the name as it was, so that row is not counted as renamed.
    const auto pairs = keywordPairs({"鹿", "狼", "鸡", "猪"}, {"梅花鹿", "灰狼", "野鸡", "猪"});

    // Without the option only the table changes.
    TablesFixture g;
    g.exec("insert into monster(ClassID, Name) values(1, '鹿')");
    g.tree.writeFile(mon + "鹿.txt", "deer");
    g.openViews();
    // With the last argument false, only the table is renamed and 鹿.txt keeps its old name.
    repMonView(g.monsters, pairs, g.tree.root(), false);
    QCOMPARE(names(g, "monster"), QStringList({"梅花鹿"}));
    QCOMPARE(filesIn(g.tree.monItems()), QStringList({"鹿.txt"}));

    // With the option on, a monster's file in MonItems is renamed along with the monster when the
    // file exists and its new name is free.
    const KeywordReplaceResult r = repMonView(f.monsters, pairs, f.tree.root(), true);
    QCOMPARE(names(f, "monster"), QStringList({"梅花鹿", "灰狼", "猪", "野鸡"}));
    // Three rows changed: 鹿, 狼 and 鸡. 猪 matched, but its name did not change.
    QCOMPARE(r.renamed, 3);  // 猪 → 猪 is no change
    // 鹿.txt follows its monster; 灰狼.txt exists and is never overwritten; 鸡 has no file.
    QCOMPARE(filesIn(f.tree.monItems()),
             QStringList({"梅花鹿.txt", "灰狼.txt", "狼.txt", "猪.txt"}));
    // The moved file keeps its contents; only its name changes.
    QCOMPARE(f.tree.readFile(mon + "梅花鹿.txt"), QByteArray("deer"));
    QCOMPARE(f.tree.readFile(mon + "灰狼.txt"), QByteArray("grey wolf, already there"));
    QCOMPARE(f.tree.readFile(mon + "狼.txt"), QByteArray("wolf"));
    // Each entry in moved and notMoved reads "old file → new file".
    QCOMPARE(r.moved, QStringList({"鹿.txt → 梅花鹿.txt"}));
    QCOMPARE(r.notMoved, QStringList({"狼.txt → 灰狼.txt"}));
}

void TestKeywordReplace::filesNeverLeaveTheFolder()
{
    TablesFixture f;
    // The new names below contain path separators and a parent-folder step.
    f.exec("insert into monster(ClassID, Name) values(1, 'Boss'), (2, 'Rat')");
    const QString mon = QStringLiteral("Mir200/Envir/MonItems/");
    f.tree.writeFile(mon + "Boss.txt", "boss");
    f.tree.writeFile(mon + "Rat.txt", "rat");
    f.tree.writeFile("Mir200/Envir/keep.txt", "outside");
    f.openViews();
    // "../keep" and "a\\b/c" would point outside MonItems or into subfolders if they were used as
    // file names as they stand.
    repMonView(f.monsters, keywordPairs({"Boss", "Rat"}, {"../keep", "a\\b/c"}), f.tree.root(),
               true);
    // The table stores the new names exactly as given.
    QCOMPARE(names(f, "monster"), QStringList({"../keep", "a\\b/c"}));
    QCOMPARE(f.tree.readFile("Mir200/Envir/keep.txt"), QByteArray("outside"));
    // In the file names, each '/' and '\' becomes '-', so the files stay inside MonItems as
    // ..-keep.txt and a-b-c.txt.
    QCOMPARE(filesIn(f.tree.monItems()), QStringList({"..-keep.txt", "a-b-c.txt"}));
    // keep.txt one level up is untouched, and no other file appears beside it.
    QCOMPARE(filesIn(f.tree.path("Mir200/Envir")), QStringList({"keep.txt"}));
}

void TestKeywordReplace::refusedRowKeepsTheRowsBefore()
{
    TablesFixture f;
    f.exec("insert into item(ClassID, Name) values(0, 'a1'), (1, 'a2'), (2, 'a3'), (3, 'a4')");
    // The trigger aborts the update that would set the name to b3, that is, the rename of a3.
    f.exec("create trigger refuse before update of Name on item when new.Name = 'b3' "
           "begin select raise(abort, 'name refused'); end");
    f.openViews();
    // The search text "a" matches all four rows before the replacement.
    f.items.setSearchText("a");
    // repItemView has to throw an AppError; returning normally fails the test.
    try {
        repItemView(f.items, keywordPairs({"a"}, {"b"}), f.tree.root(), false);
        QFAIL("the refusal was not reported");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("name refused")), qPrintable(e.text()));
    }
    // a1 and a2 were written before the refused row and stay renamed. a3 was refused, and a4 was
    // never reached.
    QCOMPARE(names(f, "item"), QStringList({"b1", "b2", "a3", "a4"}));
    // The view shows what the table holds, with its search text back.
    QCOMPARE(f.items.searchText(), QStringLiteral("a"));
    // The view is re-read with its search text back in place, so only a3 and a4 still match "a".
    QCOMPARE(f.items.recordCount(), 2);
}

void TestKeywordReplace::failedBackupChangesNothing()
{
    TablesFixture f;
    f.exec("insert into item(ClassID, Name) values(0, 'a1')");
    f.openViews();
    // A plain file named Back sits at Mud2/DB/Back, so the backup cannot be made there.
    f.tree.writeFile("Mud2/DB/Back", "not a folder");
    QVERIFY_THROWS_EXCEPTION(
        AppError, repItemView(f.items, keywordPairs({"a"}, {"b"}), f.tree.root(), false));
    // The backup fails before any row is written, so the name stays a1.
    QCOMPARE(names(f, "item"), QStringList({"a1"}));
}

void TestKeywordReplace::copyFailingItsCheckChangesNothing_data()
{
    // Each row is run with and without a trigger that would refuse the rename to 野鸡.
    QTest::addColumn<bool>("refusedRow");
    QTest::newRow("every row written") << false;
    QTest::newRow("a row refused as well") << true;
}

void TestKeywordReplace::copyFailingItsCheckChangesNothing()
{
    QFETCH(bool, refusedRow);
    TablesFixture f;
    for (const char *n : {"鹿", "狼", "鸡"})
        f.exec("insert into monster(ClassID, Name) values(1, ?)", {QString::fromUtf8(n)});
    // Both rows expect the same backup error below, so the refused row never decides the outcome.
    if (refusedRow)
        f.exec("create trigger refuse before update of Name on monster when new.Name = '野鸡' "
               "begin select raise(abort, 'name refused'); end");
    const QString mon = QStringLiteral("Mir200/Envir/MonItems/");
    f.tree.writeFile(mon + "鹿.txt", "deer");
    f.tree.writeFile(mon + "狼.txt", "wolf");
    // orphanSparePages is applied to the open database before the views open. The expected error
    // below shows that the backup copy then fails its check.
    orphanSparePages(f.db);
    f.openViews();
    // The search text leaves only 鹿 shown, so the test can show that it survives the failure.
    f.monsters.setSearchText("鹿");

    QString error;
    // Any AppError is caught and its text checked below; if nothing is thrown, error stays empty
    // and the check fails.
    try {
        repMonView(f.monsters, keywordPairs({"鹿", "狼", "鸡"}, {"梅花鹿", "灰狼", "野鸡"}),
                   f.tree.root(), true);
    } catch (const AppError &e) {
        error = e.text();
    }
    // The text must begin with the prefix used when the copy fails its check, followed by the
    // details.
    QVERIFY2(error.startsWith(QStringLiteral("备份数据库失败：副本检查未通过：")),
             qPrintable(error));
    // No row is renamed, including the rows the trigger would have allowed.
    QCOMPARE(names(f, "monster"), QStringList({"鹿", "狼", "鸡"}));
    // No transaction is left open after the failure.
    QVERIFY(!f.db.inTransaction());
    QCOMPARE(filesIn(f.tree.monItems()), QStringList({"狼.txt", "鹿.txt"}));
    // The copy that failed its check is not kept as a backup.
    QVERIFY(f.backups().isEmpty());
    // The view still shows the old names, behind its own search text.
    QCOMPARE(f.monsters.searchText(), QStringLiteral("鹿"));
    // Only 鹿 matches the search text that is still in place.
    QCOMPARE(f.monsters.recordCount(), 1);
    f.monsters.setSearchText(QString());
    // The column index is looked up by name rather than assumed.
    const int name = f.monsters.columnIndex(QStringLiteral("Name"));
    QStringList shown;
    for (int r = 0; r < f.monsters.recordCount(); ++r)
        shown << f.monsters.textAt(r, name);
    // With the search cleared, every row shows its old name in insertion order, so the view was
    // not left showing stale new names.
    QCOMPARE(shown, QStringList({"鹿", "狼", "鸡"}));
}

QTEST_MAIN(TestKeywordReplace)
#include "test_keywordreplace.moc"
