// The bulk write of a table: its changes (cells, whole rows inserted, every
// row deleted) reach the stored rows only when its transaction commits, and
// then every view of the table hears them once; a write that ends without its
// commit (an error, a refusal) leaves the rows, the file and the views as they
// were. A change undone or done again puts
// whole rows back through the table too, and every view hears it once.
#include "dbtestutil.h"
#include "statementwriter.h"
#include "tablechange.h"
#include "tablestore.h"

#include <QSignalSpy>

namespace {

// Another view of the same rows: what it heard of the table.
struct Follower : TableStore::Listener {
    explicit Follower(TableStore &t) : table(t) { table.addListener(this); }
    ~Follower() override { table.removeListener(this); }
    void rowsJoined(int, int) override { }
    void readingEnded(const QString &) override { }
    void written(const TableStore::Written &what) override
    {
        ++writes;
        if (what.movesRows())
            ++moves;
        for (const TableStore::Written::Cell &c : what.cells)
            seen << table.value(c.physical, c.column).toString();
    }
    QString pendingEditOf() const override { return QString(); }
    void sourceClosing() override { }

    TableStore &table;
    int writes = 0;
    int moves = 0;  // of the writes, those that took rows out or put them in
    QStringList seen;  // each changed cell as the table holds it when told
};

}  // namespace

class TestTableStore : public QObject {
    Q_OBJECT
private slots:
    void writeReachesRowsOnlyOnCommit_data();
    void writeReachesRowsOnlyOnCommit();
    void wholeRowsReachRowsOnlyOnCommit_data();
    void wholeRowsReachRowsOnlyOnCommit();
    void undoPutsRowsBackThroughTheTable_data();
    void undoPutsRowsBackThroughTheTable();
};

void TestTableStore::writeReachesRowsOnlyOnCommit_data()
{
    QTest::addColumn<bool>("inMemory");
    QTest::addColumn<bool>("commits");
    QTest::newRow("database, committed") << false << true;
    QTest::newRow("database, rolled back") << false << false;
    QTest::newRow("memory, committed") << true << true;
    QTest::newRow("memory, rolled back") << true << false;
}

void TestTableStore::writeReachesRowsOnlyOnCommit()
{
    QFETCH(bool, inMemory);
    QFETCH(bool, commits);
    ItemDb fx;
    ItemView v(fx);
    Dataset &ds = v.ds;
    const int nameCol = ds.columnIndex(QStringLiteral("Name"));
    if (inMemory) {
        // The same four names in a table held in memory.
        QVector<DatasetColumn> cols(ds.columnCount());
        for (int c = 0; c < ds.columnCount(); ++c)
            cols[c] = ds.column(c);
        QStringList names;
        for (int r = 0; r < ds.recordCount(); ++r)
            names << ds.textAt(r, nameCol);
        ds.setMemoryColumns(cols);
        ds.open();
        for (const QString &name : std::as_const(names)) {
            ds.append();
            ds.setValue(nameCol, name);
            ds.post();
        }
    }
    // The view shows names holding "word" only: the rows the write renames leave it.
    ds.setSearchText(QStringLiteral("word"));
    QCOMPARE(ds.recordCount(), 2);
    std::vector<std::unique_ptr<TableChange>> kept;
    ds.table().setChangeSink([&](std::unique_ptr<TableChange> c) { kept.push_back(std::move(c)); });
    Follower follower(ds.table());
    QSignalSpy resets(&ds, &Dataset::rowsReset);
    QSignalSpy stored(&ds, &Dataset::stored);

    const QString error = errorOf([&] {
        TableStore::Write write(ds.table(), QStringLiteral("改名"));
        for (int r = 0; r < ds.recordCount(); ++r)
            write.update(ds.physicalRow(r), nameCol, QStringLiteral("axe %1").arg(r));
        // Not yet committed: neither this view nor another sees the names.
        QCOMPARE(ds.textAt(0, nameCol), QStringLiteral("sword"));
        QCOMPARE(follower.writes, 0);
        if (!commits)
            throw AppError(QStringLiteral("refused"));
        write.commit();
    });

    QCOMPARE(error.isEmpty(), commits);
    const QString fileNames = inMemory ? QString()
                                       : fx.scalar(QStringLiteral("select group_concat(Name, '|') "
                                                                  "from (select Name from item "
                                                                  "order by rowid)"))
                                             .toString();
    if (commits) {
        QCOMPARE(follower.writes, 1);
        QCOMPARE(follower.seen, QStringList({QStringLiteral("axe 0"), QStringLiteral("axe 1")}));
        QCOMPARE(ds.recordCount(), 0);  // refiltered: no name holds "word" now
        QCOMPARE(resets.size(), 1);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept.front()->text(), QStringLiteral("改名"));
        QCOMPARE(kept.front()->rowCount(), 2);
        ds.setSearchText(QString());
        QCOMPARE(ds.textAt(2, nameCol), QStringLiteral("axe 0"));
        if (!inMemory)
            QCOMPARE(fileNames, QStringLiteral("木剑|O'Hara|axe 0|axe 1"));
    } else {
        QCOMPARE(follower.writes, 0);
        QCOMPARE(ds.recordCount(), 2);
        QCOMPARE(ds.textAt(0, nameCol), QStringLiteral("sword"));
        QCOMPARE(ds.textAt(1, nameCol), QStringLiteral("Sword"));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(stored.size(), 0);
        QVERIFY(kept.empty());
        if (!inMemory)
            QCOMPARE(fileNames, QStringLiteral("木剑|O'Hara|sword|Sword"));
    }
}

void TestTableStore::wholeRowsReachRowsOnlyOnCommit_data()
{
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<bool>("commits");
    QTest::newRow("appended, committed") << false << true;
    QTest::newRow("appended, rolled back") << false << false;
    QTest::newRow("cleared and appended, committed") << true << true;
    QTest::newRow("cleared and appended, rolled back") << true << false;
}

void TestTableStore::wholeRowsReachRowsOnlyOnCommit()
{
    QFETCH(bool, clearFirst);
    QFETCH(bool, commits);
    ItemDb fx;
    ItemView v(fx);
    Dataset &ds = v.ds;
    TableStore &table = ds.table();
    const int idCol = ds.columnIndex(QStringLiteral("ClassID"));
    const int nameCol = ds.columnIndex(QStringLiteral("Name"));
    const int modeCol = ds.columnIndex(QStringLiteral("StdMode"));
    QVERIFY(v.gotoClassId(1));
    // Changed behind the table's back: only a read of every row would see it.
    fx.exec(QStringLiteral("update item set Name = 'outside' where ClassID = 1"));
    std::vector<std::unique_ptr<TableChange>> kept;
    table.setChangeSink([&](std::unique_ptr<TableChange> c) { kept.push_back(std::move(c)); });
    Follower follower(table);
    std::vector<qint64> added;

    const QString error = errorOf([&] {
        TableStore::Write write(table, QStringLiteral("导入"));
        if (clearFirst)
            write.removeAll();
        // A number given as text: the column stores it as a number.
        std::vector<SqlValue> row(size_t(table.columnCount()));
        row[size_t(modeCol)] = SqlValue::fromText(QStringLiteral("7"));
        for (const auto &[id, name] : {std::pair {10, "新一"}, std::pair {11, "新二"}}) {
            row[size_t(idCol)] = SqlValue::fromInteger(id);
            row[size_t(nameCol)] = SqlValue::fromText(QString::fromUtf8(name));
            added.push_back(write.insert({idCol, nameCol, modeCol}, row));
        }
        QCOMPARE(table.rowCount(), 4);
        QCOMPARE(follower.writes, 0);
        if (!commits)
            throw AppError(QStringLiteral("refused"));
        write.commit();
    });
    QCOMPARE(error.isEmpty(), commits);
    const int inFile = fx.scalar(QStringLiteral("select count(*) from item")).toInt();
    if (!commits) {
        QCOMPARE(inFile, 4);
        QCOMPARE(table.rowCount(), 4);
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(follower.writes, 0);
        QVERIFY(kept.empty());
        return;
    }
    const int rows = clearFirst ? 2 : 6;
    QCOMPARE(inFile, rows);
    QCOMPARE(table.rowCount(), rows);
    QCOMPARE(ds.recordCount(), rows);
    QCOMPARE(follower.writes, 1);
    QCOMPARE(follower.moves, 1);
    // The new rows as the file holds them, value and kind.
    for (qint64 id : added) {
        const int p = table.physicalOfRowId(id);
        QVERIFY(p >= 0);
        const QVector<QVariant> stored = table.readBack(id);
        QCOMPARE(table.row(p), stored);
        QCOMPARE(table.value(p, modeCol).typeId(), QMetaType::LongLong);
    }
    if (!clearFirst) {
        // The rows there before were not read again, and the grid stays on its row.
        QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("O'Hara"));
        QCOMPARE(ds.textAt(5, nameCol), QStringLiteral("新二"));
    }
    QCOMPARE(kept.size(), size_t(1));
    QCOMPARE(kept.front()->text(), QStringLiteral("导入"));
    QCOMPARE(kept.front()->rowCount(), clearFirst ? 6 : 2);

    QVERIFY_THROWS_NO_EXCEPTION(kept.front()->undo());
    QCOMPARE(fx.scalar(QStringLiteral("select count(*) from item")).toInt(), 4);
    // Rows the clearing took come back as the file held them when it took them.
    QStringList names;
    for (int p = 0; p < table.rowCount(); ++p)
        names << table.value(p, nameCol).toString();
    QCOMPARE(names, (QStringList {QStringLiteral("木剑"),
                                  clearFirst ? QStringLiteral("outside") : QStringLiteral("O'Hara"),
                                  QStringLiteral("sword"), QStringLiteral("Sword")}));
}

void TestTableStore::undoPutsRowsBackThroughTheTable_data()
{
    // extra: rows added after the four, all of which the change deletes (one
    // when none are added: the last of the four). Many rows are read again
    // rather than moved one by one; the views must follow either way.
    QTest::addColumn<int>("extra");
    QTest::newRow("one row") << 0;
    QTest::newRow("many rows, read again") << 250;
}

void TestTableStore::undoPutsRowsBackThroughTheTable()
{
    QFETCH(int, extra);
    ItemDb fx;
    if (extra > 0)
        fx.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                               "where i < %1) insert into item(ClassID, ClassName, Name) "
                               "select 1000 + i, 'Item_' || (1000 + i), 'extra ' || i from n")
                    .arg(extra));
    ItemView v(fx);
    Dataset &ds = v.ds;
    const int all = ds.recordCount();
    const int deleted = extra > 0 ? extra : 1;
    std::vector<std::unique_ptr<TableChange>> kept;
    ds.table().setChangeSink([&](std::unique_ptr<TableChange> c) { kept.push_back(std::move(c)); });
    {
        ChangeGroup group(ds.table(), QStringLiteral("删除"));
        for (int i = 0; i < deleted; ++i) {
            ds.last();
            ds.deleteRow();
        }
    }
    QCOMPARE(ds.recordCount(), all - deleted);
    QCOMPARE(kept.size(), size_t(1));
    ds.first();  // 木剑: the cursor stays on it while rows come and go after it
    Follower follower(ds.table());
    QSignalSpy resets(&ds, &Dataset::rowsReset);

    QVERIFY_THROWS_NO_EXCEPTION(kept.front()->undo());
    QCOMPARE(follower.writes, 1);
    QCOMPARE(follower.moves, 1);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(ds.table().rowCount(), all);
    QCOMPARE(ds.recordCount(), all);
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("木剑"));
    ds.last();
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(),
             extra > 0 ? QStringLiteral("extra %1").arg(extra) : QStringLiteral("Sword"));
    QCOMPARE(fx.scalar(QStringLiteral("select count(*) from item")).toInt(), all);

    ds.first();
    QVERIFY_THROWS_NO_EXCEPTION(kept.front()->redo());
    QCOMPARE(follower.writes, 2);
    QCOMPARE(follower.moves, 2);
    QCOMPARE(ds.recordCount(), all - deleted);
    QCOMPARE(ds.value(QStringLiteral("Name")).toString(), QStringLiteral("木剑"));
    QCOMPARE(fx.scalar(QStringLiteral("select count(*) from item")).toInt(), all - deleted);
    QCOMPARE(kept.size(), size_t(1));  // putting rows back described nothing new
}

int runTableStoreTests(int argc, char **argv)
{
    TestTableStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_tablestore.moc"
