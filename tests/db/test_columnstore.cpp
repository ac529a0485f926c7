// The typed column storage on its own: each value comes back exactly as it was
// put, also the ones that do not fit the column's kind, and removing a row
// keeps every later cell with its row.
#include "columnstore.h"
#include "gamedatabase.h"

#include <QRandomGenerator>
#include <QtTest>
#include <sqlite3.h>

// Registers FieldType with QMetaType so that QTest::addColumn<FieldType> and QFETCH can carry it
// through the data tables. Without it, the data-driven slots below would not compile.
Q_DECLARE_METATYPE(FieldType)

class TestColumnStore : public QObject {
    Q_OBJECT
private slots:
    // Each slot ending in _data fills the table that its namesake without the suffix then runs
    // once per row. QTest pairs the two by name.
    void valuesComeBackAsPut_data();
    void valuesComeBackAsPut();
    void eraseKeepsCellsWithTheirRows();
    void editsMatchAPlainList_data();
    void editsMatchAPlainList();
    void batchesJoinAsRowsAppended_data();
    void batchesJoinAsRowsAppended();
};

namespace {

// Each cell of the store against the list: NULL where it is NULL, else equal.
QString firstDifference(const ColumnStore &s, const QVariantList &plain)
{
    // Returns an empty string when the two agree, so callers can hand the result straight to
    // QVERIFY2. The size check comes first so that plain[p] in the loop stays in range.
    if (s.size() != plain.size())
        return QStringLiteral("%1 rows instead of %2").arg(s.size()).arg(plain.size());
    for (int p = 0; p < plain.size(); ++p) {
        const QVariant back = s.get(p);
        // Three checks per cell: whether get() is NULL, equality only when both sides hold a
        // value, and isNull(p) on its own. A store whose isNull() disagrees with get() is
        // therefore caught too.
        if (back.isNull() != plain[p].isNull() || (!back.isNull() && back != plain[p]) ||
            s.isNull(p) != plain[p].isNull())
            return QStringLiteral("row %1: %2 instead of %3")
                .arg(p)
                .arg(back.toString().left(20), plain[p].toString().left(20));
    }
    return {};
}

}  // namespace

void TestColumnStore::valuesComeBackAsPut_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("inKind");  // stored in the column's own kind, not the side map
    QTest::newRow("int32") << FieldType::Int32 << QVariant(qint64(-5)) << "-5" << true;
    // 1 << 40 is 1099511627776, beyond Int32's range. The row checks that the value still reads
    // back unchanged and that the cell is not held in the column's own kind.
    QTest::newRow("int32 beyond 32 bits")
        << FieldType::Int32 << QVariant(qint64(1) << 40) << "1099511627776" << false;
    QTest::newRow("byte holding text")
        << FieldType::UInt8 << QVariant(QStringLiteral("abc")) << "abc" << false;
    // A real in an integer column is another odd cell: 2.5 must come back as 2.5 and display as
    // "2.5", not be cut to 2.
    QTest::newRow("int holding a real") << FieldType::Int32 << QVariant(2.5) << "2.5" << false;
    // -9007199254740993 is -(2^53 + 1), which a double cannot hold exactly. Reading it back
    // unchanged shows that Int64 cells keep whole integers.
    QTest::newRow("int64") << FieldType::Int64 << QVariant(qint64(-9007199254740993LL))
                           << "-9007199254740993" << true;
    // The two qint64 extremes check that no step overflows at the edges of the type.
    QTest::newRow("smallest int64")
        << FieldType::Int64 << QVariant(std::numeric_limits<qint64>::min())
        << "-9223372036854775808" << true;
    QTest::newRow("largest int64")
        << FieldType::Int64 << QVariant(std::numeric_limits<qint64>::max()) << "9223372036854775807"
        << true;
    QTest::newRow("zero") << FieldType::Int32 << QVariant(qint64(0)) << "0" << true;
    QTest::newRow("nine") << FieldType::UInt8 << QVariant(qint64(9)) << "9" << true;
    QTest::newRow("ten") << FieldType::UInt8 << QVariant(qint64(10)) << "10" << true;
    QTest::newRow("real") << FieldType::Float << QVariant(0.1) << "0.1" << true;
    // An integer put into a Float column is marked as not in kind, so oddCell must be non-null for
    // it while it still reads back as 3.
    QTest::newRow("real holding an integer")
        << FieldType::Float << QVariant(qint64(3)) << "3" << false;
    QTest::newRow("text") << FieldType::Text << QVariant(QStringLiteral("屠龙 刀")) << "屠龙 刀"
                          << true;
    QTest::newRow("empty text") << FieldType::Text << QVariant(QString(QLatin1String(""))) << ""
                                << true;
    // A text's length goes before it in the pool, in one unit up to 32,767.
    const QString most(32767, u'x');
    const QString more = most + u'é';
    QTest::newRow("text of 32,767 characters") << FieldType::Text << QVariant(most) << most << true;
    QTest::newRow("text of 32,768 characters") << FieldType::Text << QVariant(more) << more << true;
    // 70,003 characters goes past 65,535 as well, and the '龙' characters add non-Latin-1 text to
    // the length check.
    const QString longer = QString(70000, u'龙') + QStringLiteral("end");
    QTest::newRow("text of 70,003 characters")
        << FieldType::Text << QVariant(longer) << longer << true;
    // A QByteArray in a Text column is kept aside as a blob; its display is its raw bytes taken as
    // text.
    QTest::newRow("blob") << FieldType::Text << QVariant(QByteArray("\x01\x02", 2)) << "\x01\x02"
                          << false;
    // NULL displays as an empty string, yet the isNull checks keep it apart from the empty text
    // row.
    QTest::newRow("NULL") << FieldType::Text << QVariant() << "" << true;
}

void TestColumnStore::valuesComeBackAsPut()
{
    QFETCH(FieldType, type);
    QFETCH(QVariant, value);
    QFETCH(QString, display);
    QFETCH(bool, inKind);
    ColumnStore s(type);
    // Two NULL rows come first and only row 1 is set, so row 0 checks that set() touches its own
    // row alone.
    s.appendNull();
    s.appendNull();
    s.set(1, value);
    QCOMPARE(s.size(), 2);
    const QVariant back = s.get(1);
    QCOMPARE(back.isNull(), value.isNull());
    if (!value.isNull()) {
        QCOMPARE(back, value);
        // Texts must come back as QString and non-texts must not turn into one. For example, "abc"
        // in a UInt8 column stays a QString, while 2.5 in an Int32 column does not.
        QCOMPARE(back.typeId() == QMetaType::QString, value.typeId() == QMetaType::QString);
    }
    QCOMPARE(s.isNull(1), value.isNull());
    QCOMPARE(s.display(1), display);
    // The scratch buffer starts with stale content. displayView(0) on the NULL row must still
    // yield an empty QString rather than hand back the leftover text.
    QString scratch(QStringLiteral("left over from another cell"));
    QCOMPARE(s.displayView(1, scratch), display);
    QCOMPARE(s.displayView(0, scratch), QString());
    // oddCell is null exactly when the value fits the column's kind, matching the inKind flag of
    // each row.
    QCOMPARE(s.oddCell(1) == nullptr, inKind);
    QVERIFY(s.isNull(0));
    // NULL and empty text stay apart.
    if (type == FieldType::Text && !value.isNull())
        QVERIFY(!s.get(1).isNull());

    // Putting a fitting value back clears the side map.
    s.set(1, QVariant());
    QVERIFY(s.isNull(1));
    QVERIFY(!s.oddCell(1));
}

void TestColumnStore::eraseKeepsCellsWithTheirRows()
{
    ColumnStore s(FieldType::Int32);
    // Row 1 ("odd", a text) and row 4 (1 << 33) do not fit Int32 and so sit outside the column's
    // kind; row 3 is NULL.
    const QList<QVariant> values {qint64(1),  QStringLiteral("odd"), qint64(3),
                                  QVariant(), qint64(1) << 33,       qint64(6)};
    for (int p = 0; p < values.size(); ++p) {
        s.appendNull();
        s.set(p, values[p]);
    }
    // Erasing row 2 before row 0 keeps index 0 pointing at the first row. After erase(2): 1,
    // "odd", NULL, 2^33, 6. After erase(0): "odd", NULL, 2^33, 6, which is the expected left list.
    s.erase(2);
    s.erase(0);
    const QList<QVariant> left {QStringLiteral("odd"), QVariant(), qint64(1) << 33, qint64(6)};
    QCOMPARE(s.size(), left.size());
    for (int p = 0; p < left.size(); ++p) {
        QCOMPARE(s.get(p).isNull(), left[p].isNull());
        if (!left[p].isNull())
            QCOMPARE(s.get(p), left[p]);
    }
    // Row 3 holds the in-kind 6, which has moved down two places. This shows the in-kind cells
    // shifted along with the odd ones.
    QCOMPARE(s.integerAt(3), qint64(6));
    // A text that is no number, and a true NULL, both count as NULL when compared.
    QVERIFY(s.isNullForComparison(0));  // a text that is no number
    QVERIFY(s.isNullForComparison(1));
    // number() turns the odd 2^33 cell into the double 8589934592.
    QCOMPARE(s.number(2), double(qint64(1) << 33));
}

void TestColumnStore::editsMatchAPlainList_data()
{
    // Each case: the column's type and the values rows are read with and set to.
    // The pools repeat values, so columns holding one value, neighbours sharing
    // a text, and writes that end either begin.
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariantList>("pool");
    const QString longText(3000, u'龙');
    // With a pool of one value, every row the test writes holds 0, so the column stays constant
    // through all edits.
    QTest::newRow("one value, then others") << FieldType::Int32 << QVariantList {qint64(0)};
    // -7 fills three of the five pool slots, so it dominates. 300 lies past the 8-bit range and
    // -70000 past the 16-bit range.
    QTest::newRow("a negative constant and wider values")
        << FieldType::Int32
        << QVariantList {qint64(-7), qint64(-7), qint64(-7), qint64(300), qint64(-70000)};
    QTest::newRow("64-bit constant, then small")
        << FieldType::Int64 << QVariantList {qint64(1) << 50, qint64(1) << 50, qint64(2)};
    QTest::newRow("integers, NULLs and odd cells")
        << FieldType::Int32
        << QVariantList {qint64(5), QVariant(), QStringLiteral("x"), qint64(1) << 40, 2.5};
    QTest::newRow("repeated texts")
        << FieldType::Text << QVariantList {QStringLiteral("Weapon"),   QStringLiteral("Weapon"),
                                            QStringLiteral("Wea"),      QStringLiteral("屠龙"),
                                            QString(QLatin1String("")), QVariant()};
    // The 3000-character texts repeat. One is a single character shorter and shares the rest as a
    // prefix, and "a" is short.
    QTest::newRow("long repeated texts (compaction)")
        << FieldType::Text
        << QVariantList {longText, longText, longText.left(2999), QStringLiteral("a")};
}

void TestColumnStore::editsMatchAPlainList()
{
    QFETCH(FieldType, type);
    QFETCH(QVariantList, pool);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
    // SELECT ? turns each QVariant into a real SQLite result column, so appendFrom reads it
    // exactly as it would read a table cell.
    SqlStatement select(db, QStringLiteral("SELECT ?"));
    ColumnStore s(type);
    QVariantList plain;
    // A fixed seed repeats the same sequence of operations on every run, so a failing step can be
    // reproduced.
    QRandomGenerator random(20261215);
    const auto value = [&](int p) {
        // Mostly the first value, so runs form; sometimes any other.
        const int pick = random.bounded(4) == 0 ? int(random.bounded(pool.size())) : 0;
        // When pick is 0 and a previous row exists, half the time the previous row's value is
        // reused, so runs of equal neighbours form. For an append, p is plain.size(), so p - 1 is
        // the last row.
        return pick == 0 && p > 0 && random.bounded(2) == 0 ? plain.value(p - 1) : pool[pick];
    };
    for (int step = 0; step < 3000; ++step) {
        // An empty list forces an append, because set and erase need a row to point at.
        const int op = plain.isEmpty() ? 0 : int(random.bounded(10));
        // op 0–4 appends (5 in 10), 5–8 sets (4 in 10) and 9 erases (1 in 10), so the column grows
        // on average over the 3000 steps.
        if (op < 5) {  // read a row from the database
            const QVariant v = value(int(plain.size()));
            select.reset();
            select.bind(1, v);
            QVERIFY(select.step());
            s.appendFrom(select, 0);
            plain.append(v);
        } else if (op < 9) {
            const int p = int(random.bounded(plain.size()));
            const QVariant v = value(p);
            s.set(p, v);
            plain[p] = v;
        } else {
            const int p = int(random.bounded(plain.size()));
            s.erase(p);
            plain.removeAt(p);
        }
        // The whole column is compared after every step, so the failure names the first step that
        // diverges.
        QCOMPARE(s.size(), plain.size());
        for (int p = 0; p < plain.size(); ++p) {
            const QVariant back = s.get(p);
            if (back.isNull() != plain[p].isNull() || (!back.isNull() && back != plain[p]))
                QFAIL(qPrintable(QStringLiteral("step %1, row %2: %3 instead of %4")
                                     .arg(step)
                                     .arg(p)
                                     .arg(back.toString().left(20), plain[p].toString().left(20))));
        }
    }
}

void TestColumnStore::batchesJoinAsRowsAppended_data()
{
    // Each case: the column's type and the values of its rows. The background
    // read fills a column in batches (each a store of its own, its texts in a
    // pool of its own) and joins them; the result must be the column that
    // appending the rows one by one gives, and stay so under later edits.
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<int>("batchRows");
    // repeat(n, v) builds a list of n copies of v.
    const auto repeat = [](int n, const QVariant &v) { return QVariantList(n, v); };
    const QString empty(QLatin1String(""));
    const QString longText(40000, u'é');
    QVariantList mixed;
    for (int i = 0; i < 40; ++i) {
        const QVariantList some {QStringLiteral("Item_%1").arg(i), QStringLiteral("Épée %1").arg(i),
                                 QStringLiteral("屠龙刀%1").arg(i), empty, QVariant(),
                                 QStringLiteral("Épée %1").arg(i)};
        // Because 7 leaves 1 over 6, both picks land on the same entry. Each i therefore adds a
        // pair of equal rows, 80 in all; for example, i = 4 adds two NULLs.
        mixed << some[i % some.size()] << some[(i * 7) % some.size()];
    }
    // 50 rows in batches of 8: a first read of 8, then five batches of 8 and a last one of 2.
    QTest::newRow("one text in every row, across batches")
        << FieldType::Text << repeat(50, QStringLiteral("Item")) << 8;
    QTest::newRow("ASCII, Latin-1, Chinese, empty and NULL mixed")
        << FieldType::Text << mixed << 7;
    // 22 rows in batches of 5: the NULL at row 20 falls into the last batch, rows 20–21.
    QTest::newRow("NULL only in a later batch")
        << FieldType::Text << (repeat(20, QStringLiteral("a")) << QVariant() << QStringLiteral("b"))
        << 5;
    // The NULL sits at row 0, inside the first read; the 20 threes follow in batches of 4.
    QTest::newRow("NULL only in the first batch")
        << FieldType::Int32 << (QVariantList {QVariant()} << repeat(20, qint64(3))) << 4;
    // 16 rows in batches of 3: the run of six "same" texts crosses the edge at row 3, and the run
    // of empty texts spans rows 7–12.
    QTest::newRow("a run across a batch's edge")
        << FieldType::Text
        << (repeat(6, QStringLiteral("same")) << QStringLiteral("other") << repeat(6, empty)
                                              << repeat(3, QStringLiteral("same")))
        << 3;
    QTest::newRow("long texts")
        << FieldType::Text
        << QVariantList {longText, longText, QStringLiteral("a"), longText + u'x', longText}
        << 2;
    // 300 distinct texts in batches of 64: a first read of 64, then batches of 64, 64, 64 and 44.
    QTest::newRow("offsets widened by a later batch")
        << FieldType::Text << [] {
               QVariantList v;
               for (int i = 0; i < 300; ++i)
                   v << QStringLiteral("name %1").arg(i);
               return v;
           }() << 64;
    // An integer, a blob and a real in a Text column, spread over batches of 2, join beside
    // ordinary texts and a NULL.
    QTest::newRow("texts and odd cells")
        << FieldType::Text
        << QVariantList {QStringLiteral("t"), qint64(7), QByteArray("\x01", 1), 2.5,
                         QStringLiteral("t"), QVariant()}
        << 2;
}

void TestColumnStore::batchesJoinAsRowsAppended()
{
    QFETCH(FieldType, type);
    QFETCH(QVariantList, rows);
    QFETCH(int, batchRows);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
    SqlStatement select(db, QStringLiteral("SELECT ?"));
    // Each row goes through SELECT ?, as in the previous test, so batches are filled the same way
    // a table read fills them.
    const auto appendRow = [&](ColumnStore &s, const QVariant &v) {
        select.reset();
        select.bind(1, v);
        QVERIFY(select.step());
        s.appendFrom(select, 0);
    };

    // The first read, then the batches, room taken for the whole table after
    // the first batch as the table does.
    ColumnStore joined(type);
    int p = 0;
    // std::min keeps a table shorter than one batch from reading past its rows.
    for (; p < std::min(batchRows, int(rows.size())); ++p)
        appendRow(joined, rows[p]);
    bool reserved = false;
    while (p < rows.size()) {
        ColumnStore batch(type);
        for (int end = std::min(p + batchRows, int(rows.size())); p < end; ++p)
            appendRow(batch, rows[p]);
        // Each later batch is a store of its own, joined onto the first with appendStore.
        joined.appendStore(batch);
        // reserveLike runs once, after the first join, with the full row count.
        if (!reserved)
            joined.reserveLike(int(rows.size()));
        reserved = true;
    }
    QString diff = firstDifference(joined, rows);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    // Edits of the joined column: every kind of change, checked after each.
    QVariantList plain = rows;
    QRandomGenerator random(20261216);
    for (int step = 0; step < 200; ++step) {
        const int at = int(random.bounded(plain.size()));
        const QVariant v = rows[int(random.bounded(rows.size()))];
        // bounded(3) picks set, insertNull or erase with equal chance.
        switch (random.bounded(3)) {
        case 0:
            joined.set(at, v);
            plain[at] = v;
            break;
        case 1:
            joined.insertNull(at);
            plain.insert(at, QVariant());
            break;
        default:
            // Erasing only while more than one row remains keeps the list from emptying, so at
            // always has a row to point at.
            if (plain.size() > 1) {
                joined.erase(at);
                plain.removeAt(at);
            }
            break;
        }
        diff = firstDifference(joined, plain);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("step %1, %2").arg(step).arg(diff)));
    }
}

// Runs every slot of the class through QTest::qExec and returns its result, which is zero when
// every test passes.
int runColumnStoreTests(int argc, char **argv)
{
    TestColumnStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_columnstore.moc"
