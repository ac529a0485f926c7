// The preview of the bulk changes of a game table (renumbering, keyword
// replace, import): what the operator is shown before anything is written is
// what is written on "写入", line for line, read back from the file; on "取消"
// the file keeps every byte, no backup is made and nothing goes on the undo stack.
#include "backup.h"
#include "errors.h"
#include "keywordreplace.h"
#include "renumber.h"
#include "tablechange.h"
#include "tableimport.h"
#include "undofixture.h"
#include "viewops.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>
#include <QUndoStack>

// Each operation is run once with a "写入" answer and once with a "取消" answer, and the file is then
// compared with what the preview showed.
class TestChangePreview : public QObject {
    Q_OBJECT
private slots:
    void previewIsWhatIsWritten_data();
    void previewIsWhatIsWritten();
    void changedBehindThePreview_data();
    void changedBehindThePreview();
    void readOnlyIsRefusedBeforeThePreview();
};

namespace {

using Snapshot = QMap<qint64, QStringList>;  // rowid → the row's cells as text

// Holds the column names without rowid, and each row's cells keyed by rowid.
struct Table {
    QStringList columns;
    Snapshot rows;
};

// Opens a connection of its own so it reads what is in the file. Column 0 of "select rowid, *" is
// the rowid, so both loops start at 1. A null cell becomes an empty string, the same as empty
// text.
Table snapshot(const UndoFixture &f, const QString &table)
{
    GameDatabase db;
    db.open(f.tree.database());
    auto st = db.prepare(QStringLiteral("select rowid, * from %1").arg(table));
    Table t;
    for (int c = 1; c < st->columnCount(); ++c)
        t.columns << st->columnName(c);
    while (st->step()) {
        QStringList cells;
        for (int c = 1; c < st->columnCount(); ++c)
            cells << (st->isNull(c) ? QString() : st->text(c));
        t.rows.insert(st->int64(0), cells);
    }
    return t;
}

// What the file shows changed between two snapshots, in the words of a preview
// line. A table emptied first had all its rows replaced (the new rows may take
// the old rowids again).
QStringList difference(const Table &before, const Table &after, bool emptied)
{
    QStringList out;
    // Every line is keyed by the row's ClassID from the before snapshot, the same key the preview
    // uses.
    const int id = int(before.columns.indexOf(QStringLiteral("ClassID")));
    for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
        // When the table was emptied first, every old row counts as deleted and every new row as
        // inserted, even when a new row reuses an old rowid.
        if (emptied || !after.rows.contains(it.key())) {
            out << QStringLiteral("删除|%1|%2").arg(it.key()).arg(it.value()[id]);
            continue;
        }
        const QStringList &now = after.rows[it.key()];
        // Gives one line per differing cell. For example, row 2 going from 铁剑 to 铁刀 yields
        // "修改|2|<its ClassID>|Name|铁剑|铁刀".
        for (int c = 0; c < before.columns.size(); ++c)
            if (it.value()[c] != now[c])
                out << QStringLiteral("修改|%1|%2|%3|%4|%5")
                           .arg(it.key())
                           .arg(it.value()[id], before.columns[c], it.value()[c], now[c]);
    }
    for (auto it = after.rows.begin(); it != after.rows.end(); ++it)
        if (emptied || !before.rows.contains(it.key()))
            out << QStringLiteral("新增|%1|%2").arg(it.key()).arg(it.value()[id]);
    // Both sides are sorted so that the comparison ignores the order in which the lines were
    // produced.
    out.sort();
    return out;
}

// Turns the preview's lines into the same text format as difference() so the two lists can be
// compared directly.
QStringList described(const QList<TableChange::Line> &lines)
{
    QStringList out;
    for (const TableChange::Line &l : lines) {
        switch (l.kind) {
        case TableChange::Line::Deleted:
            out << QStringLiteral("删除|%1|%2").arg(l.rowId).arg(l.key);
            break;
        case TableChange::Line::Inserted:
            out << QStringLiteral("新增|%1|%2").arg(l.rowId).arg(l.key);
            break;
        case TableChange::Line::Changed:
            out << QStringLiteral("修改|%1|%2|%3|%4|%5")
                       .arg(l.rowId)
                       .arg(l.key, l.column, l.before, l.after);
            break;
        }
    }
    out.sort();
    return out;
}

// Returns an empty array when the file cannot be opened.
QByteArray bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the operator saw.
struct Seen {
    int calls = 0;
    int changed = 0, inserted = 0, deleted = 0;
    QStringList lines;
    QStringList notes;
    bool untouched = true;  // no byte of the file and no backup before the answer
};

}  // namespace

// Every case below is added twice, once for each answer, and the answer becomes the confirm
// callback's return value.
void TestChangePreview::previewIsWhatIsWritten_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("table");
    // The counts the preview gives: rows changed, inserted, deleted.
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("note");  // a text the notes hold, "" for no notes
    QTest::addColumn<QString>("error");  // a text the error holds after writing, "" for none

    const QList<std::pair<const char *, bool>> answers {{"写入", true}, {"取消", false}};
    for (const auto &[answer, write] : answers) {
        auto row = [&](const char *name) {
            // QTest::newRow returns a reference, so the lambda returns its address and the caller
            // streams through *row(...). The name joins the case and the answer, as in "排序 写入".
            return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(name, answer)));
        };
        // Three rows move in a ring, one into a gap; x keeps its number and name.
        *row("排序") << "renumber" << write << "item" << QList<int> {4, 0, 0} << ""
                     << "";
        // Enough rows that the dialog lists only the first of them.
        *row("排序多行") << "renumber-many" << write << "item" << QList<int> {304, 0, 0} << ""
                         << "";
        *row("关键字替换物品") << "replace-items" << write << "item" << QList<int> {2, 0, 0} << ""
                               << "";
        *row("关键字替换怪物") << "replace-monsters" << write << "monster" << QList<int> {1, 0, 0}
                               << "鹿.txt → 马.txt"
                               << "";
        *row("导入") << "import" << write << "item" << QList<int> {0, 0, 2} << ""
                     << "";
        *row("导入前清空") << "import-clear" << write << "item" << QList<int> {0, 5, 2} << ""
                           << "";
        // The table refuses the second row: the first is all that is shown and written.
        *row("导入被拒") << "import-refused" << write << "item" << QList<int> {0, 0, 1}
                         << "第 2 条数据无法存入，只写入它之前的 1 条"
                         << "refused by the server";
    }
}

void TestChangePreview::previewIsWhatIsWritten()
{
    QFETCH(QString, operation);
    QFETCH(bool, write);
    QFETCH(QString, table);
    QFETCH(QList<int>, counts);
    QFETCH(QString, note);
    QFETCH(QString, error);

    // The monster drop file 鹿.txt gives the monster keyword replace a file to rename to 马.txt, and
    // lets the cancel branch check that it is still there.
    UndoFixture f;
    f.tree.writeFile(QStringLiteral("Mir200/Envir/MonItems/鹿.txt"), "1/10 金币\r\n");
    if (operation == "renumber-many") {
        QStringList values;
        // Adds 300 rows with ClassIDs 1000 down to 701, so renumbering changes 304 rows in all and
        // the preview holds far more lines than a dialog lists.
        for (int i = 0; i < 300; ++i)
            values << QStringLiteral("(%1, 'Item_%1', '剑%2')").arg(1000 - i).arg(i);
        f.exec(QStringLiteral("insert into item(ClassID, ClassName, Name) values ") +
               values.join(u','));
    }
    // The trigger aborts any insert named '坏', the second of the three imported rows, with the
    // message the test later looks for.
    if (operation == "import-refused")
        f.exec(QStringLiteral("create trigger refuse before insert on item when new.Name = '坏' "
                              "begin select raise(abort, 'refused by the server'); end"));
    // The views are refreshed so they see rows that were inserted through another connection.
    f.dm.UniStdItems.refresh();
    f.dm.UniMonster.refresh();
    // The file bytes and the table snapshot are taken after setup and before the operation, so
    // they are the baseline for "untouched".
    const QByteArray fileBefore = bytes(f.tree.database());
    const Table before = snapshot(f, table);

    Seen seen;
    // Runs at the point where the operator would be asked. It records the counts, all lines (1 <<
    // 20 is 1048576, well above 304) and the notes, and checks that neither the file nor a backup
    // folder has changed yet.
    const ConfirmChange confirm = [&](TableChange &change, const QStringList &notes) {
        ++seen.calls;
        seen.changed = change.changedRowCount();
        seen.inserted = change.insertedRowCount();
        seen.deleted = change.deletedRowCount();
        seen.lines = described(change.lines(1 << 20));
        seen.notes = notes;
        seen.untouched = bytes(f.tree.database()) == fileBefore &&
                         !QDir(f.tree.path(QStringLiteral("Mud2/DB/Back"))).exists();
        return write;
    };

    bool cancelled = false;
    QString thrown;
    const QString root = f.tree.root();
    try {
        ImportOptions options;
        options.serverRoot = root;
        // Only the import-clear case empties the table before importing.
        options.clearFirst = operation == "import-clear";
        if (operation.startsWith("renumber"))
            cancelled = renumberView(f.dm.UniStdItems, renumberRange(GameTable::Item), root, false,
                                     {}, confirm)
                            .cancelled;
        else if (operation == "replace-items")
            cancelled =
                repItemView(f.dm.UniStdItems, {{QStringLiteral("剑"), QStringLiteral("刀")}}, root,
                            false, confirm)
                    .cancelled;
        else if (operation == "replace-monsters")
            cancelled = repMonView(f.dm.UniMonster, {{QStringLiteral("鹿"), QStringLiteral("马")}},
                                   root, true, confirm)
                            .cancelled;
        else
            cancelled =
                ImportTable(f.dm.UniStdItems.table(), GameTable::Item,
                            operation == "import-refused"
                                ? QStringLiteral("item;新剑;1\r\nitem;坏;2\r\nitem;新刀;3\r\n")
                                : QStringLiteral("item;新剑;1\r\nitem;新刀;2\r\n"),
                            options, {}, confirm)
                    .cancelled;
    } catch (const AppError &e) {
        // A refused import throws after partly writing, so the error is kept and checked instead
        // of ending the test.
        thrown = e.text();
    }

    // The preview must be shown exactly once for every case, whatever the answer.
    QCOMPARE(seen.calls, 1);
    QVERIFY(seen.untouched);
    // The expected list is in the order changed, deleted, inserted; import-clear's {0, 5, 2} means
    // five fixture rows deleted and two inserted.
    QCOMPARE((QList<int> {seen.changed, seen.deleted, seen.inserted}), counts);
    if (note.isEmpty())
        QVERIFY2(seen.notes.isEmpty(), qPrintable(seen.notes.join('\n')));
    else
        QVERIFY2(seen.notes.join('\n').contains(note), qPrintable(seen.notes.join('\n')));
    // The undo stack checked is the one of the table the operation acted on.
    DocumentUndo &undo = table == "item" ? *f.items : *f.monsters;
    const QStringList backups = QDir(f.tree.path(QStringLiteral("Mud2/DB/Back")))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // On cancel, the file keeps every byte, no backup folder exists, no undo entry is pushed and
    // the monster file is not renamed.
    if (!write) {
        QVERIFY(cancelled);
        QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
        QVERIFY(bytes(f.tree.database()) == fileBefore);
        QVERIFY(!QDir(f.tree.path(QStringLiteral("Mud2/DB/Back"))).exists());
        QCOMPARE(undo.stack()->count(), 0);
        QVERIFY(QFile::exists(f.tree.path(QStringLiteral("Mir200/Envir/MonItems/鹿.txt"))));
        return;
    }
    QVERIFY(!cancelled);
    if (error.isEmpty())
        QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
    else
        QVERIFY2(thrown.contains(error), qPrintable(thrown));
    // Line for line what the file now shows changed.
    QCOMPARE(seen.lines, difference(before, snapshot(f, table), operation == "import-clear"));
    // A written change leaves exactly one backup folder and one undo entry, even when the import
    // was cut short by a refused row.
    QCOMPARE(backups.size(), 1);
    QCOMPARE(undo.stack()->count(), 1);
    if (operation == "replace-monsters")
        QVERIFY(QFile::exists(f.tree.path(QStringLiteral("Mir200/Envir/MonItems/马.txt"))));
}

// The server statement runs inside the confirm callback, so it lands after the preview was built
// and before anything is written.
void TestChangePreview::changedBehindThePreview_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("server");  // what another program does while the preview is open
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("error");

    // Nothing is written over the row the server changed: a renumbering or an
    // import not at all, a keyword replace up to that row (the rows before it
    // stay renamed, as when the table refuses a row).
    QTest::newRow("排序") << "renumber"
                          << "update item set ClassName = 'server' where rowid = 2"
                          << "ClassName"
                          << QStringList {"Item_1", "server", "Item_0", "Item_3", "Item_7"}
                          << "已被其他程序修改或删除";
    // Row 1 is renamed 木剑→木刀, and the server-changed row 2 keeps 铁剑改; the later rows hold no 剑 and
    // stay as they were.
    QTest::newRow("关键字替换") << "replace"
                                << "update item set Name = '铁剑改' where rowid = 2"
                                << "Name" << QStringList {"木刀", "铁剑改", "盾", "x", "甲"}
                                << "已被其他程序修改或删除";
    // The imported row is missing from the result, and the row the server inserted stays, after
    // the five fixture rows.
    QTest::newRow("导入") << "import"
                          << "insert into item(ClassID, Name) values(50, 'server')"
                          << "Name" << QStringList {"木剑", "铁剑", "盾", "x", "甲", "server"}
                          << "导入失败，数据表未作任何修改";
}

void TestChangePreview::changedBehindThePreview()
{
    QFETCH(QString, operation);
    QFETCH(QString, server);
    QFETCH(QString, column);
    QFETCH(QStringList, after);
    QFETCH(QString, error);

    UndoFixture f;
    // Writes through the fixture's connection to act as the other program, then answers yes so the
    // operation tries to write.
    const ConfirmChange confirm = [&](TableChange &, const QStringList &) {
        f.exec(server);
        return true;
    };
    const QString root = f.tree.root();
    ImportOptions options;
    options.serverRoot = root;
    QString thrown;
    try {
        if (operation == "renumber")
            renumberView(f.dm.UniStdItems, renumberRange(GameTable::Item), root, false, {},
                         confirm);
        else if (operation == "replace")
            repItemView(f.dm.UniStdItems, {{QStringLiteral("剑"), QStringLiteral("刀")}}, root,
                        false, confirm);
        else
            ImportTable(f.dm.UniStdItems.table(), GameTable::Item,
                        QStringLiteral("item;新剑;1\r\n"), options, {}, confirm);
    } catch (const AppError &e) {
        thrown = e.text();
    }
    QVERIFY2(thrown.contains(error), qPrintable(thrown));
    GameDatabase db;
    db.open(f.tree.database());
    QStringList values;
    // The rows are read back on a fresh connection to see what the file holds after the failed
    // write.
    auto st = db.prepare(QStringLiteral("select %1 from item order by rowid").arg(column));
    while (st->step())
        values << st->text(0);
    QCOMPARE(values, after);
}

// Every operation must throw AppError before any preview is offered to the operator.
void TestChangePreview::readOnlyIsRefusedBeforeThePreview()
{
    UndoFixture f;
    // Reopens the game database with the flag set to true, the setting under which the three
    // operations below are expected to refuse.
    f.dm.openGameDatabase(f.tree.database(), true);
    int asked = 0;
    const ConfirmChange confirm = [&](TableChange &, const QStringList &) {
        ++asked;
        return true;
    };
    const QString root = f.tree.root();
    QVERIFY_THROWS_EXCEPTION(
        AppError,
        renumberView(f.dm.UniStdItems, renumberRange(GameTable::Item), root, false, {}, confirm));
    QVERIFY_THROWS_EXCEPTION(AppError,
                             repItemView(f.dm.UniStdItems, {{"剑", "刀"}}, root, false, confirm));
    QVERIFY_THROWS_EXCEPTION(AppError, ImportTable(f.dm.UniStdItems.table(), GameTable::Item,
                                                   "item;a;1", {}, {}, confirm));
    // The confirm callback must never have been reached.
    QCOMPARE(asked, 0);
}

// The preview tests need no widgets, so a QCoreApplication is enough to run the slots.
QTEST_GUILESS_MAIN(TestChangePreview)
#include "test_changepreview.moc"
