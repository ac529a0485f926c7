// The bulk write of a table: its changes reach the stored rows only when its
// transaction commits, and then every view of the table hears them once; a
// write that ends without its commit (an error, a refusal) leaves the rows,
// the file and the views as they were.
#include "dbtestutil.h"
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
        for (const TableStore::Written::Cell &c : what.cells)
            seen << table.value(c.physical, c.column).toString();
    }
    bool keepsChanges() const override { return false; }
    void sourceClosing() override { }

    TableStore &table;
    int writes = 0;
    QStringList seen;  // each changed cell as the table holds it when told
};

}  // namespace

class TestTableStore : public QObject {
    Q_OBJECT
private slots:
    void writeReachesRowsOnlyOnCommit_data();
    void writeReachesRowsOnlyOnCommit();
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
    ds.setChangeSink([&](std::unique_ptr<TableChange> c) { kept.push_back(std::move(c)); });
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

int runTableStoreTests(int argc, char **argv)
{
    TestTableStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_tablestore.moc"
