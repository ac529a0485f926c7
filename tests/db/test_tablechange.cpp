// A change of several rows' cells, done and undone through the table: the
// numbers of the UNIQUE column may move between the rows in any pattern, a
// row another program changed, deleted or collides with refuses the undo and
// nothing is written, and each row gets back exactly the cells it changed.
#include "dbtestutil.h"
#include "tablechange.h"

class TestTableChange : public QObject {
    Q_OBJECT
private slots:
    void undoesThroughTheTable_data();
    void undoesThroughTheTable();
    void engineTakesRowsInAnotherOrder();
};

namespace {

// Five items; rowid n holds the n-th row.
const char *const kRows =
    "insert into item(rowid, ClassID, ClassName, Name, Price) values"
    " (1, 1, 'Item_1', '木剑', 10), (2, 2, 'Item_2', '铁剑', 20), (3, 3, 'Item_3', '盾', 30),"
    " (4, 5, 'Item_5', '甲', 40), (5, 9, 'Item_9', '弓', 50);";

// "'text'", "-" for NULL, or a whole number.
QVariant valueOf(const QString &text)
{
    if (text == QLatin1String("-"))
        return QVariant();
    if (text.startsWith(u'\''))
        return text.mid(1, text.size() - 2);
    return text.toLongLong();
}

// The rows as the file holds them, each cell as SQL writes it (storage class visible).
QString storedRows(ItemDb &db)
{
    return db
        .scalar(QStringLiteral(
            "select group_concat(r, ' ') from (select rowid || ':' || quote(ClassID) || ',' || "
            "quote(ClassName) || ',' || quote(Name) || ',' || quote(Price) as r from item "
            "order by rowid)"))
        .toString();
}

}  // namespace

void TestTableChange::undoesThroughTheTable_data()
{
    // cells: "rowid column before>after" separated by ";"; outside: what another
    // program does between the change and its undo; refusal: a part of the
    // refusal, empty where the undo goes through; undone: the rows after it.
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("outside");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("undone");
    const QString before = QStringLiteral(
        "1:1,'Item_1','木剑',10 2:2,'Item_2','铁剑',20 3:3,'Item_3','盾',30 "
        "4:5,'Item_5','甲',40 5:9,'Item_9','弓',50");
    QTest::newRow("numbers in a ring")
        << "1 ClassID 1>2; 2 ClassID 2>3; 3 ClassID 3>1; 1 ClassName 'Item_1'>'Item_2'" << ""
        << "" << before;
    QTest::newRow("numbers rising into a gap, falling back")
        << "1 ClassID 1>2; 2 ClassID 2>3; 3 ClassID 3>4" << ""
        << "" << before;
    // A row of the ring steps aside below every number in use and every one
    // written: the first row, which another statement writes, takes the
    // number just below the lowest in use.
    QTest::newRow("a ring beside a number below every one in use")
        << "1 ClassID 1>0; 1 Name '木剑'>'剑'; 2 ClassID 2>3; 3 ClassID 3>5; 4 ClassID 5>2" << ""
        << "" << before;
    QTest::newRow("number taken by a row outside the change")
        << "1 ClassID 1>20; 2 ClassID 2>21" << "update item set ClassID=1 where rowid=5"
        << "UNIQUE constraint failed: item.ClassID" << "";
    // Of two rows changed behind, the first by rowid is named as the table holds it.
    QTest::newRow("rows changed behind")
        << "1 Price 10>11; 2 Price 20>21; 3 Price 30>31"
        << "update item set Price=99, Name='外改' where rowid in (3, 2)"
        << "物品表中 ClassID 2（外改）的记录已被其他程序修改，无法撤销“测试”" << "";
    QTest::newRow("row deleted behind")
        << "1 ClassID 1>11; 2 ClassID 2>12; 3 Price 30>31" << "delete from item where rowid=2"
        << "物品表中 ClassID 12 的记录已被其他程序删除，无法撤销“测试”" << "";
    // A text column stores the number as text; it compares as the column holds it.
    QTest::newRow("numbers written to a text column")
        << "1 Name '木剑'>5; 2 Name '铁剑'>6" << ""
        << "" << before;
    // A cell the change left alone may change meanwhile and keeps that value.
    QTest::newRow("rows changing different columns")
        << "1 Name '木剑'>'A'; 2 Price 20>21; 3 Name '盾'>'C'; 3 Price 30>31"
        << "update item set Price=77 where rowid=1; update item set Name='新' where rowid=2"
        << ""
        << "1:1,'Item_1','木剑',77 2:2,'Item_2','新',20 3:3,'Item_3','盾',30 "
           "4:5,'Item_5','甲',40 5:9,'Item_9','弓',50";
}

void TestTableChange::undoesThroughTheTable()
{
    QFETCH(QString, cells);
    QFETCH(QString, outside);
    QFETCH(QString, refusal);
    QFETCH(QString, undone);
    ItemDb fx;
    fx.exec(QStringLiteral("delete from item"));
    fx.exec(QString::fromUtf8(kRows));
    ItemView view(fx);
    Dataset &ds = view.ds;

    TableChange change(ds.table(), QStringLiteral("测试"));
    for (const QString &cell : cells.split(u';')) {
        const QStringList parts = cell.trimmed().split(u' ');
        const QStringList values = parts[2].split(u'>');
        QVERIFY2(parts.size() == 3 && values.size() == 2, qPrintable(cell));
        const int column = ds.columnIndex(parts[1]);
        QVERIFY(column >= 0);
        change.addCell(parts[0].toLongLong(), column, valueOf(values[0]), valueOf(values[1]));
    }
    change.seal();
    QVERIFY_THROWS_NO_EXCEPTION(change.redo());
    if (!outside.isEmpty())
        fx.exec(outside);
    const QString then = storedRows(fx);

    const QString error = errorOf([&] { change.undo(); });
    if (refusal.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(storedRows(fx), undone);
    } else {
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(storedRows(fx), then);
    }
}

// The write is planned for the order the engine takes rows in; a connection
// set to take them the other way round must still get the rows written.
void TestTableChange::engineTakesRowsInAnotherOrder()
{
    ItemDb fx;
    fx.exec(QStringLiteral("delete from item"));
    fx.exec(QString::fromUtf8(kRows));
    const QString before = storedRows(fx);
    ItemView view(fx);
    view.db.exec(QStringLiteral("PRAGMA reverse_unordered_selects=1"));
    TableChange change(view.ds.table(), QStringLiteral("测试"));
    const int id = view.ds.columnIndex(QStringLiteral("ClassID"));
    for (qint64 row = 1; row <= 3; ++row)
        change.addCell(row, id, row, row + 1);
    change.seal();

    QVERIFY_THROWS_NO_EXCEPTION(change.redo());
    QVERIFY(storedRows(fx).startsWith(QStringLiteral("1:2,'Item_1','木剑',10 2:3,")));
    QVERIFY_THROWS_NO_EXCEPTION(change.undo());
    QCOMPARE(storedRows(fx), before);
    QCOMPARE(view.db.scalar(QStringLiteral("PRAGMA reverse_unordered_selects")).toInt(), 1);
}

QTEST_MAIN(TestTableChange)
#include "test_tablechange.moc"
