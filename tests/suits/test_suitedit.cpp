// Operations on the suit table without a window: skills, insert, delete, copy,
// keyword replace, categories and the colour table.
#include "suitfixture.h"

#include "columnstore.h"
#include "suitcolors.h"
#include "suitedit.h"
#include "suitfile.h"
#include "suitskills.h"
#include "suitviewops.h"
#include "tablechange.h"
#include "tablestore.h"

#include <QSet>
#include <QTest>
#include <memory>
#include <vector>

using namespace SuitTest;

namespace {

// A loaded suit table of four suits.
struct Table : Rig {
    // Builds the suit table that every test in this file starts from. Several tests count on its
    // layout: suits 0 and 2 fill slot 1, and they are the two shown under the 武器 category. Suits 0
    // and 3 hold a 镯 item in slots 5 and 6. Suit 1 has its only item in slot 8 and is the one suit
    // with skills and a note.
    Table()
    {
        write(header(4) +
              section(0, "臂甲", items({"", "长剑", "", "", "", "金镯"}), attrs({1}), "", "") +
              section(1, "Ring Set; 二", items({"", "", "", "", "", "", "", "", "玉戒"}),
                      attrs({2}), "100001,1,2,3", "戒指 注释") +
              section(2, "刀", items({"", "短刀"}), attrs({3})) +
              section(3, "衣", items({"布衣", "", "", "", "", "", "银镯"}), attrs({4})));
        // The file has to be written before the load, because the load reads the file from the
        // rig's tree.
        load();
    }
    // Returns the text of column c for each record the view shows, in view order. Under a filter
    // the hidden rows are left out, so the tests use it for what is shown.
    QStringList column(int c) const
    {
        QStringList v;
        for (int r = 0; r < table.recordCount(); ++r)
            v << table.textAt(r, c);
        return v;
    }
    // Every stored row, cell by cell, in the table's order.
    QStringList rows() const
    {
        QStringList out;
        for (int p = 0; p < table.table().rowCount(); ++p) {
            QStringList cells;
            for (int c = 0; c < table.columnCount(); ++c)
                cells << table.table().value(p, c).toString();
            out << cells.join(u'|');
        }
        return out;
    }
};

// One suit operation as the tab runs it.
struct Operation {
    const char *name;
    void (*run)(Table &t);
};

// The undo test checks that each entry changes at least one stored row. It picks entries by their
// index in this array.
const Operation kOperations[] = {
    {"新增套装", [](Table &t) { insertSuitInView(t.table, t.suite); }},
    {"delete the current suit",
     [](Table &t) {
         // With an empty selection, deleteSuitsInView removes the current row, which is why suit 1
         // is made current first.
         t.table.moveTo(1);
         deleteSuitsInView(t.table, t.suite, {}, true);
     }},
    {"delete two selected suits",
     [](Table &t) {
         // Both selected suits go because the batch flag is true. With it false, nothing is
         // deleted.
         deleteSuitsInView(t.table, t.suite, {0, 3}, true);
     }},
    {"copy a suit",
     [](Table &t) {
         t.table.moveTo(1);
         copyCurrentSuit(t.table, t.suite);
     }},
    {"keyword replace",
     [](Table &t) {
         // Keys pair with replacements by position: 戒 becomes 指环 and 镯 becomes 环.
         replaceInView(t.table, {"戒", "镯"}, {"指环", "环"});
     }},
    {"import",
     [](Table &t) {
         // The imported file holds two suits, which are added after the four already loaded.
         t.tree.writeFile("import.ini",
                          fileBytes(header(2) + section(0, "零", items({"丁"}), attrs({1})) +
                                    section(1, "一", items({"", "戊"}), attrs({2}))));
         importSuitsInView(t.tree.path("import.ini"), t.table, t.ini, t.suite);
     }},
};

}  // namespace

class TestSuitEdit : public QObject {
    Q_OBJECT
private slots:
    void splitAndJoinSkills_data();
    void splitAndJoinSkills();
    void splitReplacesTheSkillsShown();
    void dictionaryFirstIdWins();
    void insertSuit();
    void deleteSuits_data();
    void deleteSuits();
    void copySuit();
    void replaceChecks_data();
    void replaceChecks();
    void replaceOneKeywordPerColumn();
    void replaceOnlyShownSuits();
    void operationsTakeStoredRows_data();
    void operationsTakeStoredRows();
    void categories();
    void colourTable();
    void eachOperationIsOneUndoableChange_data();
    void eachOperationIsOneUndoableChange();
};

// Each row gives a SkillPlus text, whether splitting it succeeds, and what JoinSkills rebuilds
// from the rows kept. An id that is not in the dictionary is dropped without failing. A malformed
// entry fails the split, but entries read before it stay, as in "bad value after a good entry".
void TestSuitEdit::splitAndJoinSkills_data()
{
    QTest::addColumn<QString>("skillPlus");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("joined");
    QTest::newRow("two skills") << "100001,1,2,3|100002,4,5,6" << true
                                << "100001,1,2,3|100002,4,5,6";
    QTest::newRow("unknown id dropped") << "100001,1,2,3|999,1,1,1" << true << "100001,1,2,3";
    QTest::newRow("empty entries skipped") << "|100001,1,2,3||" << true << "100001,1,2,3";
    QTest::newRow("missing values stay empty") << "100002,1" << true << "100002,1,,";
    QTest::newRow("id not a number") << "abc,1,2,3" << false << "";
    QTest::newRow("bad value after a good entry")
        << "100001,1,2,3|100002,x,1,1" << false << "100001,1,2,3";
    QTest::newRow("negative value") << "100001,-1,0,0" << false << "";
    QTest::newRow("empty") << "" << true << "";
}

void TestSuitEdit::splitAndJoinSkills()
{
    QFETCH(QString, skillPlus);
    QFETCH(bool, ok);
    QFETCH(QString, joined);
    // Only ids 100001 and 100002 are known, which is why 999 counts as unknown.
    SkillDictionary dict;
    dict.add(100001, "火球");
    dict.add(100002, "冰咆哮");
    Dataset skills("skills");
    QCOMPARE(splitIntoView(skillPlus, dict, skills), ok);
    QCOMPARE(JoinSkills(skills.table()), joined);
    // Even after a failed split, the skills view is left with its controls enabled.
    QVERIFY(!skills.controlsDisabled());
}

// The skills of the next suit take the place of those shown: the view shows
// exactly them, from the first, also when it stood further down before.
void TestSuitEdit::splitReplacesTheSkillsShown()
{
    SkillDictionary dict;
    dict.add(100001, "火球");
    dict.add(100002, "冰咆哮");
    dict.add(100003, "雷电");
    Dataset skills("skills");
    QVERIFY(splitIntoView("100001,1,1,1|100002,2,2,2|100003,3,3,3", dict, skills));
    // Starting from row 2 checks that the next split resets the position to the first row.
    skills.moveTo(2);
    QVERIFY(splitIntoView("100003,7,8,9|100002,4,5,6", dict, skills));
    QCOMPARE(skills.recordCount(), 2);
    QCOMPARE(skills.recNo(), 0);
    QCOMPARE(skills.text(SkillCol::Skill), QStringLiteral("100003"));
    QCOMPARE(skills.textAt(1, SkillCol::Guard), QStringLiteral("6"));
    QCOMPARE(JoinSkills(skills.table()), QStringLiteral("100003,7,8,9|100002,4,5,6"));
    // Empty text leaves no rows and no current row, so recNo becomes -1.
    QVERIFY(splitIntoView("", dict, skills));
    QCOMPARE(skills.recordCount(), 0);
    QCOMPARE(skills.recNo(), -1);
}

// Fills the dictionary from a query whose rows are 5, -1, 5, 7. The first name for id 5 is kept,
// the repeat is ignored, and the negative id is not taken, so two entries remain in row order.
void TestSuitEdit::dictionaryFirstIdWins()
{
    Dataset query("query");
    DatasetColumn id, name;
    id.name = "SkillID";
    id.declaredType = "int";
    name.name = "SkillName";
    query.setMemoryColumns({id, name});
    query.open();
    for (auto [i, n] : std::initializer_list<std::pair<int, const char *>> {
             {5, "甲"}, {-1, "负"}, {5, "乙"}, {7, "丙"}}) {
        query.append();
        query.setValue(0, i);
        query.setValue(1, QString::fromUtf8(n));
        query.post();
    }
    SkillDictionary dict;
    dict.fill(query);
    QCOMPARE(dict.values(), (QStringList {"5", "7"}));
    QCOMPARE(dict.names(), (QStringList {"甲", "丙"}));
    QVERIFY(!dict.contains(-1));
}

// The new suit is appended, made current, and numbered with the old count (4). It gets the
// defaults checked below. Cout rises to 5 and Save turns on.
void TestSuitEdit::insertSuit()
{
    Table t;
    t.suite.Save = false;
    insertSuitInView(t.table, t.suite);
    QCOMPARE(t.table.recordCount(), 5);
    QCOMPARE(t.table.recNo(), 4);
    QCOMPARE(t.cell(4, SuitCol::Number), QStringLiteral("4"));
    QCOMPARE(t.cell(4, SuitCol::Name), QStringLiteral("待编辑"));
    QCOMPARE(t.cell(4, SuitCol::ItemColor), QStringLiteral("215"));
    QCOMPARE(t.cell(4, SuitCol::AbilColor), QStringLiteral("215"));
    QCOMPARE(t.cell(4, SuitCol::ClientShow), QStringLiteral("1"));
    QCOMPARE(t.cell(4, SuitCol::CalcByPercent), QStringLiteral("1"));
    QCOMPARE(t.cell(4, SuitCol::Hint), QStringLiteral("套装已激活."));
    QCOMPARE(t.suite.Cout, 5);
    QVERIFY(t.suite.Save);
}

// Suit 1 is current in every row. With the batch flag off, neither the selected rows nor the
// current row are deleted, so all four stay.
void TestSuitEdit::deleteSuits_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("current row") << QList<int> {} << true << QStringList {"0", "2", "3"};
    QTest::newRow("selected, batch on") << QList<int> {0, 3} << true << QStringList {"1", "2"};
    QTest::newRow("selected, batch off")
        << QList<int> {0, 3} << false << QStringList {"0", "1", "2", "3"};
}

void TestSuitEdit::deleteSuits()
{
    QFETCH(QList<int>, selected);
    QFETCH(bool, batch);
    QFETCH(QStringList, left);
    Table t;
    t.table.moveTo(1);
    const int deleted = deleteSuitsInView(t.table, t.suite, selected, batch);
    QCOMPARE(t.column(SuitCol::Number), left);
    // The return value is the number of rows removed: 4 minus those left.
    QCOMPARE(deleted, 4 - left.size());
    QCOMPARE(t.suite.Cout, left.size());
    QVERIFY(t.suite.Save);
}

// Copies the current suit to the end with the next number and leaves the source current. Unlike
// insert, the copy leaves Save off.
void TestSuitEdit::copySuit()
{
    Table t;
    t.table.moveTo(1);
    // Clearing ItemColor on the source shows that the copy writes 0 where a numeric column is
    // null.
    t.table.setValue(SuitCol::ItemColor, QVariant());
    t.table.post();
    copyCurrentSuit(t.table, t.suite);
    QVERIFY(!t.suite.Save);
    QCOMPARE(t.suite.Cout, 5);
    QCOMPARE(t.table.recNo(), 1);  // the source stays current
    QCOMPARE(t.table.recordCount(), 5);
    QCOMPARE(t.cell(4, SuitCol::Number), QStringLiteral("4"));
    QCOMPARE(t.cell(4, SuitCol::Name), QStringLiteral("Ring Set; 二"));
    QCOMPARE(t.cell(4, SuitCol::Hint), QStringLiteral("戒指 注释"));
    QCOMPARE(t.cell(4, SuitCol::Skills), QStringLiteral("100001,1,2,3"));
    QCOMPARE(t.cell(4, SuitCol::FirstSlot + 8), QStringLiteral("玉戒"));
    QCOMPARE(t.cell(4, SuitCol::ItemColor), QStringLiteral("0"));
    // Attributes the source never set also come out as 0 in the copy.
    QCOMPARE(t.cell(4, SuitCol::FirstAttr + 39), QStringLiteral("0"));
    QVERIFY(t.table.isNullAt(4, SuitCol::FirstSlot));  // text columns stay empty

    // Suit 0 has no note, so its copy takes the default hint, and the next number is 5.
    t.table.moveTo(0);  // a suit without a note
    copyCurrentSuit(t.table, t.suite);
    QCOMPARE(t.cell(5, SuitCol::Hint), QStringLiteral("套装已激活."));
    QCOMPARE(t.cell(5, SuitCol::Number), QStringLiteral("5"));
}

// Blank and space-only entries are dropped before the counts are compared. {"a","","b"} against
// {"","x"," ","y"} leaves two on each side, so the check passes.
void TestSuitEdit::replaceChecks_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("repl");
    QTest::addColumn<int>("check");
    QTest::newRow("empty keys") << QStringList {" ", ""} << QStringList {"x"}
                                << int(SuitReplaceCheck::Empty);
    QTest::newRow("empty replacements")
        << QStringList {"a"} << QStringList {} << int(SuitReplaceCheck::Empty);
    QTest::newRow("counts differ")
        << QStringList {"a", "b"} << QStringList {"x"} << int(SuitReplaceCheck::CountMismatch);
    QTest::newRow("blank lines between")
        << QStringList {"a", "", "b"} << QStringList {"", "x", " ", "y"}
        << int(SuitReplaceCheck::Ok);
}

void TestSuitEdit::replaceChecks()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, repl);
    QFETCH(int, check);
    Table t;
    // The check comes back as the enum value; suitReplaceMessage supplies the text the user sees
    // for each failure.
    QCOMPARE(int(replaceInView(t.table, keys, repl)), check);
    QCOMPARE(suitReplaceMessage(SuitReplaceCheck::Empty), QStringLiteral("替换的数据为空！"));
    QCOMPARE(suitReplaceMessage(SuitReplaceCheck::CountMismatch),
             QStringLiteral("替换的数据数量不相等！"));
}

void TestSuitEdit::replaceOneKeywordPerColumn()
{
    Table t;
    // Moving to row 2 with a search text set shows that the replace leaves the search text as it
    // was.
    t.table.moveTo(2);
    t.table.setSearchText("刀");
    // 戒指 is in a slot and the note of suit 1: both change. 玉 is in the same
    // slot but comes second: not applied there. "ring" matches "Ring" without
    // regard to case, but replacing matches case: the name stays.
    QCOMPARE(replaceInView(t.table, {"ring", "戒", "玉"}, {"RING", "指环", "宝"}),
             SuitReplaceCheck::Ok);
    QCOMPARE(t.table.searchText(), QStringLiteral("刀"));
    t.table.setSearchText({});
    QCOMPARE(t.cell(1, SuitCol::Name), QStringLiteral("Ring Set; 二"));
    QCOMPARE(t.cell(1, SuitCol::FirstSlot + 8), QStringLiteral("玉指环"));
    // Only 戒 is replaced in the note: "戒指 注释" becomes "指环" + "指 注释".
    QCOMPARE(t.cell(1, SuitCol::Hint), QStringLiteral("指环指 注释"));
    // Replacing leaves the Save flag off.
    QVERIFY(!t.suite.Save);
}

// Under the 武器 filter only suits 0 and 2 are shown. Only suit 0 holds 镯, so it is the one row
// changed.
void TestSuitEdit::replaceOnlyShownSuits()
{
    Table t;
    SuitCategoryFilter cats;
    cats.toggle("武器", t.table);
    QCOMPARE(replaceInView(t.table, {"镯"}, {"环"}), SuitReplaceCheck::Ok);
    cats.clearAll(t.table);
    QCOMPARE(t.cell(0, SuitCol::FirstSlot + 5), QStringLiteral("金环"));  // has a weapon
    QCOMPARE(t.cell(3, SuitCol::FirstSlot + 6), QStringLiteral("银镯"));  // has none: not shown
}

// Each row gives the operation index for the switch below, then the stored rows, the shown numbers
// and the current number expected after it.
void TestSuitEdit::operationsTakeStoredRows_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("stored");  // 编号 and 套装名称 of every stored row after it
    QTest::addColumn<QStringList>("shown");  // 编号 of the rows the view shows after it
    QTest::addColumn<int>("current");  // 编号 of the current row after it
    QTest::newRow("delete rows the view hides")
        << 0 << QStringList {"0 臂甲", "2 刀"} << QStringList {"0", "2"} << 2;
    QTest::newRow("delete the current row and a hidden one")
        << 1 << QStringList {"0 臂甲", "1 Ring Set; 二"} << QStringList {"0"} << 0;
    QTest::newRow("copy a hidden row")
        << 2 << QStringList {"0 臂甲", "1 Ring Set; 二", "2 刀", "3 衣", "4 衣"}
        << QStringList {"0", "2", "4"} << 2;
    QTest::newRow("insert while filtered")
        << 3 << QStringList {"0 臂甲", "1 Ring Set; 二", "2 刀", "3 衣", "4 待编辑"}
        << QStringList {"0", "2", "4"} << 2;
    QTest::newRow("replace in a hidden row only")
        << 4 << QStringList {"0 臂甲", "1 Ring Set; 二", "2 刀", "3 衫"} << QStringList {"0", "2"}
        << 2;
}

// The operations work on the stored rows they are given, whatever the view
// shows; the view keeps showing its rows and its current row, and shows the
// rows put in whatever its filter.
void TestSuitEdit::operationsTakeStoredRows()
{
    QFETCH(int, operation);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, shown);
    QFETCH(int, current);
    Table t;
    SuitCategoryFilter cats;
    cats.toggle("武器", t.table);  // shows suits 0 and 2 (stored rows 0 and 2)
    // The view shows suits 0 and 2, so view row 1 is stored row 2. This is why the expected
    // current number is 2.
    t.table.moveTo(1);
    TableStore &table = t.table.table();
    // -2 marks that the operation made no row, so the check of the new row's number is skipped.
    int made = -2;
    switch (operation) {
    // The repeated index 3 is removed only once, so two rows go.
    case 0: QCOMPARE(DeleteSuits(table, t.suite, {1, 3, 3}), 2); break;
    // Removes the current stored row together with hidden row 3, after which the view's current
    // row falls back to suit 0.
    case 1: QCOMPARE(DeleteSuits(table, t.suite, {2, 3}), 2); break;
    // Copies hidden stored row 3. The copy is numbered 4 and is shown even though the filter would
    // hide it.
    case 2: made = CopySuit(table, t.suite, 3); break;
    case 3: made = InsertSuit(table, t.suite); break;
    case 4:
        // Only stored row 3 is touched: its 衣 becomes 衫, while the 刀 in row 2 stays because row 2
        // is not in the list.
        QCOMPARE(SuitKeywordReplace(table, {3}, {"衣", "刀"}, {"衫", "剑"}), SuitReplaceCheck::Ok);
        break;
    }
    if (made != -2)
        QCOMPARE(made, 4);
    QStringList all;
    for (int p = 0; p < table.rowCount(); ++p)
        all << table.cells(SuitCol::Number).display(p) + u' ' +
                   table.cells(SuitCol::Name).display(p);
    QCOMPARE(all, stored);
    QCOMPARE(t.column(SuitCol::Number), shown);
    QCOMPARE(t.table.text(SuitCol::Number), QString::number(current));
    // Cout follows the number of stored rows after each operation.
    QCOMPARE(t.suite.Cout, stored.size());
}

// toggle returns whether the category is checked afterwards. Checked categories show the union of
// their suits: 手镯 plus 武器 gives 0, 2 and 3. Unchecking the last category removes the filter
// entirely.
void TestSuitEdit::categories()
{
    Table t;
    SuitCategoryFilter cats;
    QVERIFY(cats.toggle("手镯", t.table));
    QVERIFY(cats.toggle("武器", t.table));
    QCOMPARE(t.column(SuitCol::Number), (QStringList {"0", "2", "3"}));
    QVERIFY(!cats.toggle("手镯", t.table));
    QVERIFY(!cats.toggle("武器", t.table));
    QVERIFY(!t.table.filtered());
    QCOMPARE(t.table.recordCount(), 4);
    cats.toggle("戒指", t.table);
    QCOMPARE(t.column(SuitCol::Number), (QStringList {"1"}));
    cats.clearAll(t.table);
    QCOMPARE(t.table.recordCount(), 4);
    QVERIFY(!cats.isChecked("戒指"));
    cats.toggle("武器", t.table);
    QCOMPARE(t.column(SuitCol::Number), (QStringList {"0", "2"}));
    QCOMPARE(suitCategories().size(), 15);
}

// Checks fixed entries of the colour table, then that all 256 indices give distinct colours.
void TestSuitEdit::colourTable()
{
    const QList<std::pair<int, quint32>> fixed {
        {0, 0x000000}, {1, 0x800000}, {2, 0x008000}, {3, 0x808000},   {4, 0x000080},
        {5, 0x800080}, {6, 0x008080}, {7, 0xC0C0C0}, {215, 0x10FF00}, {255, 0xFFFFFF}};
    for (auto [i, rgb] : fixed)
        QCOMPARE(suitColor(i), rgb);
    QSet<quint32> seen;
    for (int i = 0; i < 256; ++i)
        seen.insert(suitColor(i));
    QCOMPARE(seen.size(), 256);
}

// Adds one data row per entry of kOperations, named by that entry.
void TestSuitEdit::eachOperationIsOneUndoableChange_data()
{
    QTest::addColumn<int>("operation");
    for (int i = 0; i < int(std::size(kOperations)); ++i)
        QTest::newRow(kOperations[i].name) << i;
}

// Whatever an operation changes, however many suits, is one change that puts
// back every row and the number of the next new suit, and does them again.
void TestSuitEdit::eachOperationIsOneUndoableChange()
{
    QFETCH(int, operation);
    Table t;
    std::vector<std::unique_ptr<TableChange>> changes;
    // Every change the table reports is collected, so the test can count them and replay the first
    // one.
    t.table.table().setChangeSink(
        [&changes](std::unique_ptr<TableChange> c) { changes.push_back(std::move(c)); });
    const QStringList before = t.rows();
    const qint32 countBefore = t.suite.Cout;

    kOperations[operation].run(t);
    const QStringList after = t.rows();
    const qint32 countAfter = t.suite.Cout;
    QVERIFY(after != before);
    // However many suits an operation touches, it must report exactly one change.
    QCOMPARE(int(changes.size()), 1);
    TableChange &change = *changes.front();

    change.undo();
    QCOMPARE(t.rows(), before);
    QCOMPARE(t.suite.Cout, countBefore);
    change.redo();
    QCOMPARE(t.rows(), after);
    QCOMPARE(t.suite.Cout, countAfter);
    change.undo();
    QCOMPARE(t.rows(), before);
    // Undo and redo must not report changes of their own, so the count stays at one.
    QCOMPARE(int(changes.size()), 1);  // putting rows back describes nothing new
    // changes is destroyed before t, so the sink, which refers to it, is cleared first.
    t.table.table().setChangeSink(nullptr);
}

QTEST_GUILESS_MAIN(TestSuitEdit)
#include "test_suitedit.moc"
