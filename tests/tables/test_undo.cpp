// Every change of a game table is one command on its undo stack: undo puts
// the rows of the table and of the view back as they were, redo makes the
// change again, and a change made behind the program's back refuses the undo.
#include "batchfill.h"
#include "errors.h"
#include "keywordreplace.h"
#include "navhost.h"
#include "renumber.h"
#include "rowcopy.h"
#include "serverpaths.h"
#include "tablechange.h"
#include "tableimport.h"
#include "undofixture.h"
#include "viewops.h"

#include <QFile>
#include <QUndoStack>

// Each test builds an UndoFixture, which holds the table tree, the datasets and one undo stack per
// table, runs a change through the real editing code, and then checks the stored rows and the rows
// the view holds.
class TestUndo : public QObject {
    Q_OBJECT
private slots:
    void eachCommandUndoesAndRedoes_data();
    void eachCommandUndoesAndRedoes();
    void undoRefusedAfterAnOutsideChange_data();
    void undoRefusedAfterAnOutsideChange();
    void redoRefusedAfterAnOutsideChange();
    void dropFilesFollowTheNamesBack();
    void reachesBackAHundredCommands();
    void pendingEditHoldsTheStack();
};

namespace {

Dataset &itemsOf(UndoFixture &f)
{
    return f.dm.UniStdItems;
}

// Searches row by row for the first exact Name match and makes it current; returns false without
// moving when no row matches.
bool gotoName(Dataset &v, const QString &name)
{
    const int c = v.columnIndex(QStringLiteral("Name"));
    for (int r = 0; r < v.recordCount(); ++r)
        if (v.textAt(r, c) == name) {
            v.moveTo(r);
            return true;
        }
    return false;
}

// Imports against the fixture's server root; clearFirst chooses between appending to and replacing
// the table.
ImportOptions importOptions(const UndoFixture &f, bool clearFirst)
{
    ImportOptions o;
    o.serverRoot = f.tree.root();
    o.clearFirst = clearFirst;
    return o;
}

// Runs one kind of change on the item table.
void perform(UndoFixture &f, const QString &kind)
{
    Dataset &v = itemsOf(f);
    const int name = v.columnIndex(QStringLiteral("Name"));
    // Two fields are set and then posted once, so the change should become a single command.
    if (kind == QLatin1String("cell")) {
        // A failed QVERIFY inside this helper only returns from perform, so callers check
        // currentTestFailed afterwards.
        QVERIFY(gotoName(v, QStringLiteral("铁剑")));
        v.setValue(name, QStringLiteral("铁刀"));
        v.setValue(QStringLiteral("StdMode"), 9);
        v.post();
    } else if (kind == QLatin1String("insert")) {
        v.append();
        v.setValue(QStringLiteral("ClassID"), 9);
        v.setValue(name, QStringLiteral("新"));
        v.post();
    } else if (kind == QLatin1String("copy")) {
        QVERIFY(gotoName(v, QStringLiteral("盾")));
        QCOMPARE(copyCurrentRow(v, rowCopyRule(GameTable::Item)), RowCopyResult::Inserted);
    } else if (kind == QLatin1String("delete")) {
        QVERIFY(gotoName(v, QStringLiteral("盾")));
        // An empty row list deletes the current row; the last argument confirms the delete without
        // asking.
        QVERIFY(NavigatorHostAction(v, NavButton::Delete, {}, true));
    } else if (kind == QLatin1String("batch delete")) {
        // Deletes rows 0 and 3 in one action, which the data row expects to hold two rows.
        QVERIFY(NavigatorHostAction(v, NavButton::Delete, {0, 3}, true));
    } else if (kind == QLatin1String("renumber")) {
        renumberShown(v, renumberRange(GameTable::Item));
    } else if (kind == QLatin1String("batch fill")) {
        // Writes 7, 8 and 9 into Price of view rows 1, 3 and 4, mapped to their stored rows.
        BatchFill(v.table(), v.columnIndex(QStringLiteral("Price")), v.storedRows({1, 3, 4}),
                  {"7", "8", "9"});
    } else if (kind == QLatin1String("keyword replace")) {
        repItemView(v, {{QStringLiteral("剑"), QStringLiteral("刀")}}, f.tree.root(), false);
    } else if (kind == QLatin1String("import")) {
        // Two semicolon-separated lines with CRLF endings; without clearing they are added to the
        // existing rows.
        ImportTable(v.table(), GameTable::Item, QStringLiteral("item;新剑;1\r\nitem;新刀;2\r\n"),
                    importOptions(f, false));
    } else if (kind == QLatin1String("import clearing")) {
        ImportTable(v.table(), GameTable::Item, QStringLiteral("item;新剑;1\r\nitem;新刀;2\r\n"),
                    importOptions(f, true));
    } else {
        QFAIL("unknown kind");
    }
}

}  // namespace

void TestUndo::eachCommandUndoesAndRedoes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // The rows value is the count reported by the last change passed to the sink.
    QTest::addColumn<int>("rows");  // the rows the command holds
    QTest::newRow("cell") << "cell"
                          << "修改记录" << 1;
    QTest::newRow("insert") << "insert"
                            << "新增记录" << 1;
    QTest::newRow("copy") << "copy"
                          << "复制记录" << 1;
    QTest::newRow("delete") << "delete"
                            << "删除记录" << 1;
    QTest::newRow("batch delete") << "batch delete"
                                  << "删除 2 条记录" << 2;
    // The fifth row keeps its number and name: the command does not hold it.
    QTest::newRow("renumber") << "renumber"
                              << "排序" << 4;
    QTest::newRow("batch fill") << "batch fill"
                                << "批量修改“Price”" << 3;
    QTest::newRow("keyword replace") << "keyword replace"
                                     << "关键字替换" << 2;
    QTest::newRow("import") << "import"
                            << "导入数据" << 2;
    QTest::newRow("import clearing") << "import clearing"
                                     << "导入数据" << 7;
}

void TestUndo::eachCommandUndoesAndRedoes()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, rows);
    UndoFixture f;
    Dataset &v = itemsOf(f);
    int held = -1;
    // Every change the code under test emits passes through here: its row count is recorded and
    // the command goes onto the item stack.
    v.table().setChangeSink([&](std::unique_ptr<TableChange> change) {
        held = change->rowCount();
        f.items->push(std::move(change));
    });
    // Marks the starting point, so a full undo must bring the stack back to clean.
    f.items->setClean();
    const QStringList storedBefore = f.stored("item");
    const QStringList heldBefore = UndoFixture::held(v);

    QVERIFY_THROWS_NO_EXCEPTION(perform(f, kind));
    // A failure inside perform leaves no command to check, so the test stops here.
    if (QTest::currentTestFailed())
        return;
    const QStringList storedAfter = f.stored("item");
    const QStringList heldAfter = UndoFixture::held(v);
    QVERIFY(storedAfter != storedBefore);
    // Exactly one command per kind of change, whatever number of rows it touched.
    QCOMPARE(f.items->stack()->count(), 1);
    QCOMPARE(f.items->undoText(), text);
    QVERIFY(!f.items->isClean());
    QCOMPARE(held, rows);

    // Undo must restore both the stored rows and the rows the view holds, and make the same text
    // available for redo.
    QVERIFY_THROWS_NO_EXCEPTION(f.items->undo());
    QCOMPARE(f.stored("item"), storedBefore);
    QCOMPARE(UndoFixture::held(v), heldBefore);
    QVERIFY(f.items->isClean());
    QVERIFY(f.items->canRedo());
    QCOMPARE(f.items->redoText(), text);

    QVERIFY_THROWS_NO_EXCEPTION(f.items->redo());
    QCOMPARE(f.stored("item"), storedAfter);
    // Rows put back by a redo are where a fresh read would show them.
    QStringList heldRedone = UndoFixture::held(v);
    QCOMPARE(heldRedone, heldAfter);
    QVERIFY(!f.items->isClean());

    // Nothing else was written on the way: undo once more, and the table is as before.
    QVERIFY_THROWS_NO_EXCEPTION(f.items->undo());
    QCOMPARE(f.stored("item"), storedBefore);
    // Re-reading the view after the second undo checks that the stack wrote nothing beyond what a
    // fresh read shows.
    v.refresh();
    QCOMPARE(UndoFixture::held(v), heldBefore);
}

void TestUndo::undoRefusedAfterAnOutsideChange_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outside");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("cell, name changed")
        << "cell"
        << "update item set Name='外改' where Name='铁刀'"
        << "物品表中 ClassID 2（外改）的记录已被其他程序修改，无法撤销“修改记录”";
    QTest::newRow("cell, row deleted") << "cell"
                                       << "delete from item where Name='铁刀'"
                                       << "已被其他程序删除，无法撤销“修改记录”";
    QTest::newRow("insert, row changed")
        << "insert"
        << "update item set StdMode=3 where ClassID=9"
        << "ClassID 9（新）的记录已被其他程序修改，无法撤销“新增记录”";
    // The outside insert reuses the rowid the deleted row had, so undo cannot put the row back in
    // its place.
    QTest::newRow("delete, place taken")
        << "delete"
        << "insert into item(rowid, ClassID, Name) values(3, 77, '占')"
        << "物品表中记录原来的位置（rowid 3）已被其他程序写入的记录占用，无法撤销“删除记录”";
    QTest::newRow("renumber, number changed")
        << "renumber"
        << "update item set ClassID=50 where Name='盾'"
        << "物品表中 ClassID 50（盾）的记录已被其他程序修改，无法撤销“排序”";
    // A new row takes ClassID 7 before the undo, so restoring the old numbers collides and the
    // engine's UNIQUE error is reported.
    QTest::newRow("renumber, number taken by a new row")
        << "renumber"
        << "insert into item(ClassID, Name) values(7, '新来')"
        << "无法撤销“排序”：UNIQUE constraint failed: item.ClassID";
    QTest::newRow("keyword replace, name changed")
        << "keyword replace"
        << "update item set Name='铁盾' where Name='铁刀'"
        << "ClassID 2（铁盾）的记录已被其他程序修改，无法撤销“关键字替换”";
    QTest::newRow("import, stored row changed")
        << "import"
        << "update item set StdMode=4 where Name='新刀'"
        << "（新刀）的记录已被其他程序修改，无法撤销“导入数据”";
}

void TestUndo::undoRefusedAfterAnOutsideChange()
{
    QFETCH(QString, kind);
    QFETCH(QString, outside);
    QFETCH(QString, refusal);
    UndoFixture f;
    perform(f, kind);
    if (QTest::currentTestFailed())
        return;
    // The outside SQL runs straight on the database, bypassing the dataset and the stack.
    f.exec(outside);
    const QStringList storedThen = f.stored("item");
    const QString text = f.items->undoText();

    QString error;
    // Only AppError is caught; any other exception escapes and fails the test.
    try {
        f.items->undo();
    } catch (const AppError &e) {
        error = e.text();
    }
    QVERIFY2(error.contains(refusal), qPrintable(error));
    // Nothing was written and the command is still the one to undo.
    QCOMPARE(f.stored("item"), storedThen);
    QVERIFY(f.items->canUndo());
    QVERIFY(!f.items->canRedo());
    QCOMPARE(f.items->undoText(), text);
}

void TestUndo::redoRefusedAfterAnOutsideChange()
{
    UndoFixture f;
    Dataset &v = itemsOf(f);
    // Fills Price for view rows 0 and 1, then undoes it, so the fill waits on the redo side.
    BatchFill(v.table(), v.columnIndex(QStringLiteral("Price")), v.storedRows({0, 1}),
              {"100", "200"});
    f.items->undo();
    // Changes Price of one filled row behind the stack's back.
    f.exec(QStringLiteral("update item set Price=11 where Name='铁剑'"));
    const QStringList storedThen = f.stored("item");
    QString error;
    try {
        f.items->redo();
    } catch (const AppError &e) {
        error = e.text();
    }
    QVERIFY2(error.contains(QStringLiteral("ClassID 2（铁剑）的记录已被其他程序修改，无法重做")),
             qPrintable(error));
    // A refused redo writes nothing and stays available.
    QCOMPARE(f.stored("item"), storedThen);
    QVERIFY(f.items->canRedo());
}

void TestUndo::dropFilesFollowTheNamesBack()
{
    UndoFixture f;
    // Drop-rate file paths for both names under the fixture's server root.
    const QString deer = ServerPaths::dropRateFile(f.tree.root(), QStringLiteral("鹿"));
    const QString renamed = ServerPaths::dropRateFile(f.tree.root(), QStringLiteral("马"));
    f.tree.writeFile(QStringLiteral("Mir200/Envir/MonItems/鹿.txt"), "1/10 金币\r\n");
    QVERIFY(QFile::exists(deer));
    // The final true makes the keyword replacement rename the monster's drop file along with its
    // name.
    repMonView(f.dm.UniMonster, {{QStringLiteral("鹿"), QStringLiteral("马")}}, f.tree.root(),
               true);
    QVERIFY(QFile::exists(renamed));

    QStringList notes;
    // Undo moves the file back and reports no notes when nothing blocks the move.
    f.monsters->undo(&notes);
    QVERIFY(notes.isEmpty());
    QVERIFY(QFile::exists(deer));
    QVERIFY(!QFile::exists(renamed));
    QCOMPARE(f.dm.UniMonster.textAt(0, f.dm.UniMonster.columnIndex(QStringLiteral("Name"))),
             QStringLiteral("鹿"));

    // A file that took the new name meanwhile stays; the note says which did not move.
    f.tree.writeFile(QStringLiteral("Mir200/Envir/MonItems/马.txt"), "other\r\n");
    f.monsters->redo(&notes);
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes.first().contains(QStringLiteral("鹿.txt → 马.txt")));
    QVERIFY(QFile::exists(deer));
}

void TestUndo::reachesBackAHundredCommands()
{
    UndoFixture f;
    Dataset &v = itemsOf(f);
    const QStringList before = f.stored("item");
    const int price = v.columnIndex(QStringLiteral("Price"));
    v.first();
    // Every post on the first row is its own command, so after 100 posts the stack holds 100
    // entries and none has been dropped.
    for (int i = 1; i <= 100; ++i) {
        v.setValue(price, i);
        v.post();
    }
    QCOMPARE(f.items->stack()->count(), 100);
    // Undoing all of them restores the original rows and empties the undo side.
    for (int i = 0; i < 100; ++i)
        f.items->undo();
    QCOMPARE(f.stored("item"), before);
    QVERIFY(!f.items->canUndo());
}

void TestUndo::pendingEditHoldsTheStack()
{
    UndoFixture f;
    Dataset &v = itemsOf(f);
    BatchFill(v.table(), v.columnIndex(QStringLiteral("Price")), v.storedRows({0}), {"1"});
    // Sets a value without posting, leaving the row in Edit.
    v.setValue(QStringLiteral("Name"), QStringLiteral("小盾"));
    const QStringList storedThen = f.stored("item");
    QString error;
    try {
        f.items->undo();
    } catch (const AppError &e) {
        error = e.text();
    }
    // The table tab saves a row being typed before it undoes; the stack alone refuses.
    QVERIFY2(error.contains(QStringLiteral("尚未保存")), qPrintable(error));
    // The refused undo leaves the pending edit, the stored rows and the fill command as they were.
    QCOMPARE(v.state(), Dataset::State::Edit);
    QCOMPARE(f.stored("item"), storedThen);
    QVERIFY(f.items->canUndo());
}

// Builds the application object and runs every private slot in declaration order.
QTEST_MAIN(TestUndo)
#include "test_undo.moc"
