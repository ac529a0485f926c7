// The statement writer and the identifier quoting, against the engine itself:
// every value keeps its storage class (NULL is not empty text), any column name
// is one identifier, and a failed write leaves the writer usable.
#include "dbtestutil.h"
#include "sqlquote.h"
#include "statementwriter.h"

#include <QTemporaryDir>

// Lets SqlValue be held in a QTest data column and read with QFETCH.
Q_DECLARE_METATYPE(SqlValue)

namespace {

// An empty database file of its own with one table.
struct ScratchDb {
    // An empty file is created first because GameDatabase::open refuses a missing file (see
    // openMissingFileNeverCreatesIt); the engine then treats the empty file as a new database.
    explicit ScratchDb(const QString &createSql)
    {
        file = dir.filePath(QStringLiteral("scratch.db"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.close();  // an empty file is an empty database
        db.open(file);
        db.exec(createSql);
    }
    // Declared first, so the directory is built before the file path and database use it, and
    // destroyed only after db.
    QTemporaryDir dir;
    QString file;
    GameDatabase db;
};

}  // namespace

class TestStatementWriter : public QObject {
    Q_OBJECT
private slots:
    void quoteIdentifier_data();
    void quoteIdentifier();
    void bindsEachStorageClass_data();
    void bindsEachStorageClass();
    void updateAndRemoveByRowId();
    void shapesAlternateAndFailureLeavesWriterUsable();
};

// Quoting wraps the name in double quotes and doubles each double quote inside it; single quotes,
// blanks, tabs, line breaks and non-Latin letters stay as they are. For example a"b becomes
// "a""b".
void TestStatementWriter::quoteIdentifier_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "Name"
                           << "\"Name\"";
    QTest::newRow("keyword") << "Desc"
                             << "\"Desc\"";
    QTest::newRow("blank") << "my column"
                           << "\"my column\"";
    QTest::newRow("quote") << "a\"b"
                           << "\"a\"\"b\"";
    QTest::newRow("quotes only") << "\"\""
                                 << "\"\"\"\"\"\"";
    QTest::newRow("single quote") << "O'Hara"
                                  << "\"O'Hara\"";
    QTest::newRow("Chinese") << "物品名字"
                             << "\"物品名字\"";
    // Because its quote is doubled, the statement-like text stays inside one identifier instead of
    // ending it.
    QTest::newRow("statement inside") << "x\"; DROP TABLE t; --"
                                      << "\"x\"\"; DROP TABLE t; --\"";
    QTest::newRow("tab and line break") << "a\tb\r\nc"
                                        << "\"a\tb\r\nc\"";
}

void TestStatementWriter::quoteIdentifier()
{
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    QCOMPARE(::quoteIdentifier(name), quoted);

    // The engine reads it back as exactly one column of that name, and the
    // writer stores into it.
    ScratchDb s(
        QStringLiteral("CREATE TABLE %1 (%2, other)").arg(::quoteIdentifier(name + u't'), quoted));
    // Two columns, the first named exactly as given, show that the engine read the quoted text as
    // one identifier.
    QCOMPARE(s.db.tableColumns(name + u't').size(), 2);
    QCOMPARE(s.db.tableColumns(name + u't').at(0).name, name);
    StatementWriter w(s.db, name + u't', {name, QStringLiteral("other")});
    // Index list {0} writes only the first column, taking the value at position 0.
    w.insert({0}, std::vector<SqlValue> {SqlValue::fromText(QStringLiteral("v"))});
    QCOMPARE(
        s.db.scalar(QStringLiteral("SELECT %1 FROM %2").arg(quoted, ::quoteIdentifier(name + u't')))
            .toString(),
        QStringLiteral("v"));
    // sqlite_master still lists exactly one object, so nothing in the names ran as a statement of
    // its own.
    QVERIFY(s.db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt() == 1);
}

void TestStatementWriter::bindsEachStorageClass_data()
{
    QTest::addColumn<QString>("declared");  // the column's declared type
    QTest::addColumn<SqlValue>("value");
    QTest::addColumn<QVariant>("variant");  // the same value as the table view holds it
    QTest::addColumn<QString>("storedType");
    // hex() of a number hexes its text form: -7 gives "2D37" ("-7") and 1.5 gives "312E35"
    // ("1.5").
    QTest::addColumn<QString>("storedHex");
    QTest::newRow("NULL in text") << "TEXT" << SqlValue::null() << QVariant() << "null"
                                  << "";
    // Empty text stays text of zero bytes, apart from the NULL row above.
    QTest::newRow("empty text") << "TEXT" << SqlValue::fromText(QString())
                                << QVariant(QString(QLatin1String(""))) << "text"
                                << "";
    QTest::newRow("NULL in integer") << "int" << SqlValue::null() << QVariant() << "null"
                                     << "";
    QTest::newRow("integer") << "int" << SqlValue::fromInteger(-7) << QVariant(qint64(-7))
                             << "integer"
                             << "2D37";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the stored text shows
    // whether the integer path was used.
    QTest::newRow("64-bit integer")
        << "bigint" << SqlValue::fromInteger(9007199254740993LL)
        << QVariant(qint64(9007199254740993LL)) << "integer"
        << QString::fromLatin1(QByteArray("9007199254740993").toHex().toUpper());
    QTest::newRow("real") << "float" << SqlValue::fromReal(1.5) << QVariant(1.5) << "real"
                          << "312E35";
    QTest::newRow("text") << "TEXT" << SqlValue::fromText(QStringLiteral("屠龙 刀"))
                          << QVariant(QStringLiteral("屠龙 刀")) << "text"
                          << QString::fromLatin1(
                                 QStringLiteral("屠龙 刀").toUtf8().toHex().toUpper());
    // No type of its own: the value keeps the class it was bound with.
    QTest::newRow("digits as text") << "" << SqlValue::fromText(QStringLiteral("007"))
                                    << QVariant(QStringLiteral("007")) << "text"
                                    << "303037";
    // A NUL character is kept as one stored byte 00 and does not cut the text short.
    QTest::newRow("NUL character")
        << "TEXT" << SqlValue::fromText(QString(QChar(0))) << QVariant(QString(QChar(0))) << "text"
        << "00";
}

void TestStatementWriter::bindsEachStorageClass()
{
    QFETCH(QString, declared);
    QFETCH(SqlValue, value);
    QFETCH(QVariant, variant);
    QFETCH(QString, storedType);
    QFETCH(QString, storedHex);
    ScratchDb s(QStringLiteral("CREATE TABLE t (id INTEGER, v %1)").arg(declared));
    StatementWriter w(s.db, QStringLiteral("t"), {QStringLiteral("id"), QStringLiteral("v")});

    // The same row is written once from SqlValues and once from QVariants; both must give the same
    // storage class and bytes.
    const qint64 a = w.insert({0, 1}, std::vector<SqlValue> {SqlValue::fromInteger(1), value});
    const qint64 b = w.insert({0, 1}, QVector<QVariant> {qint64(2), variant});
    QVERIFY(a != b);
    for (qint64 rowId : {a, b}) {
        const QString where = QStringLiteral(" FROM t WHERE rowid=%1").arg(rowId);
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT typeof(v)") + where).toString(), storedType);
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT hex(v)") + where).toString(), storedHex);
    }

    // An update binds the same way: the cell first holds something else.
    s.db.exec(QStringLiteral("UPDATE t SET v = 'other'"));
    // Values are picked by column index: index 1 takes the second entry, and the unused first
    // entry is ignored.
    QCOMPARE(w.update(a, {1}, std::vector<SqlValue> {SqlValue(), value}), 1);
    QCOMPARE(w.update(b, {1}, QVector<QVariant> {QVariant(), variant}), 1);
    for (qint64 rowId : {a, b}) {
        const QString where = QStringLiteral(" FROM t WHERE rowid=%1").arg(rowId);
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT typeof(v)") + where).toString(), storedType);
        QCOMPARE(s.db.scalar(QStringLiteral("SELECT hex(v)") + where).toString(), storedHex);
    }
}

void TestStatementWriter::updateAndRemoveByRowId()
{
    ScratchDb s(QStringLiteral("CREATE TABLE t (a INTEGER DEFAULT 5, b TEXT DEFAULT 'd')"));
    StatementWriter w(s.db, QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")});
    // An empty index list inserts the table's defaults, giving "5d".
    const qint64 r1 = w.insert({}, std::vector<SqlValue> {});  // the table's defaults
    // Only column 1 is written, so a keeps its default 5 and the row reads "5x".
    const qint64 r2 =
        w.insert({1}, std::vector<SqlValue> {SqlValue(), SqlValue::fromText(QStringLiteral("x"))});
    QCOMPARE(s.db.scalar(QStringLiteral("SELECT a || b FROM t WHERE rowid=%1").arg(r1)).toString(),
             QStringLiteral("5d"));
    QCOMPARE(s.db.scalar(QStringLiteral("SELECT a || b FROM t WHERE rowid=%1").arg(r2)).toString(),
             QStringLiteral("5x"));

    // update returns the changed row count, and the other row keeps "5d".
    QCOMPARE(w.update(r2, {0, 1},
                      std::vector<SqlValue> {SqlValue::fromInteger(9), SqlValue::fromText("y")}),
             1);
    QCOMPARE(s.db.scalar(QStringLiteral("SELECT a || b FROM t WHERE rowid=%1").arg(r2)).toString(),
             QStringLiteral("9y"));
    QCOMPARE(s.db.scalar(QStringLiteral("SELECT a || b FROM t WHERE rowid=%1").arg(r1)).toString(),
             QStringLiteral("5d"));

    QCOMPARE(w.remove(r1), 1);
    // Removing or updating a rowid that is gone returns 0 instead of throwing.
    QCOMPARE(w.remove(r1), 0);  // already gone
    QCOMPARE(w.update(r1, {0}, std::vector<SqlValue> {SqlValue::fromInteger(1)}), 0);
    QCOMPARE(s.db.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
    // Index 2 lies past the writer's two columns, so insert must fail with some text.
    QVERIFY(
        !errorOf([&] { w.insert({2}, std::vector<SqlValue>(3)); }).isEmpty());  // no such column
}

void TestStatementWriter::shapesAlternateAndFailureLeavesWriterUsable()
{
    ScratchDb s(QStringLiteral("CREATE TABLE t (id INTEGER UNIQUE, name TEXT)"));
    StatementWriter w(s.db, QStringLiteral("t"), {QStringLiteral("id"), QStringLiteral("name")});
    const std::vector<SqlValue> one {SqlValue::fromInteger(1),
                                     SqlValue::fromText(QStringLiteral("a"))};
    const std::vector<SqlValue> two {SqlValue::fromInteger(2),
                                     SqlValue::fromText(QStringLiteral("b"))};
    // Three inserts with three different column sets: id and name, id alone (name NULL, shown as
    // "2-"), and name alone (id NULL, shown as "-a").
    w.insert({0, 1}, one);
    w.insert({0}, two);  // another shape
    w.insert({1}, one);  // and another
    // Repeating id 1 fails with the engine's text for the UNIQUE column.
    QCOMPARE(errorOf([&] {
                 w.insert({0, 1}, one);
             }),
             QStringLiteral("UNIQUE constraint failed: t.id"));
    // The failed statement was reset: the same shape works for the next row, and
    // no statement keeps the file busy.
    const std::vector<SqlValue> three {SqlValue::fromInteger(3),
                                       SqlValue::fromText(QStringLiteral("c"))};
    // This shape failed just above and must now succeed, giving row "3c".
    w.insert({0, 1}, three);
    QCOMPARE(s.db
                 .scalar(QStringLiteral(
                     "SELECT group_concat(coalesce(id, '-') || coalesce(name, '-'), ',') FROM t"))
                 .toString(),
             QStringLiteral("1a,2-,-a,3c"));
    // Opening and committing a transaction must succeed here, which the test uses to check that
    // the writer's statements keep nothing running on the file.
    Transaction tx(s.db);
    tx.commit();
}

// Runs this test class with the given arguments and returns QTest::qExec's result.
int runStatementWriterTests(int argc, char **argv)
{
    TestStatementWriter t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_statementwriter.moc"
