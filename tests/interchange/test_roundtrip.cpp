// Export then import: values that hold blanks, separators, quotes, TABs or line
// breaks come back exactly, files of plain values are written as they always
// were, and every value a column refuses is reported with its line and column.
#include "errors.h"
#include "exportview.h"
#include "layouts.h"
#include "messages.h"
#include "support.h"
#include "tableexport.h"
#include "tableimport.h"
#include "textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Registers GameTable as a metatype so QTest data columns can hold it and QFETCH can read it back.
Q_DECLARE_METATYPE(GameTable)

namespace {

// Each data row runs in one of three forms. Both SQLiteText and Dbc files use ';' between values.
// SQLiteCsv uses ',' and is exported with outType 1.
enum class Form { SQLiteText, SQLiteCsv, Dbc };

// Reads an exported file back with the same code-page decoding the importer is fed. A file that
// cannot be opened yields an empty QString.
QString readExport(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return TextFile::decodeCodePage(f.readAll());
}

// What a column holds after the round trip: the format writes NULL as an empty
// value, and an empty value comes back as empty text in a text column and as no
// value in a number column.
QString afterRoundTrip(const QString &stored, bool textColumn)
{
    // "<null>" is how a NULL shows in the rows read back. For example, "<null>" in a text column
    // is expected as an empty QString, but in a number column it stays "<null>". Any other stored
    // value is expected unchanged.
    return stored == QLatin1String("<null>") && textColumn ? QString() : stored;
}

}  // namespace

// Every test function and data row runs inside its own scripted-messages scope, which init creates
// and cleanup checks.
class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void valuesComeBack_data();
    void valuesComeBack();
    void plainFilesUnchanged_data();
    void plainFilesUnchanged();
    void refusedValuesReported_data();
    void refusedValuesReported();
    void refusedBeforeAFailureAreReported();

private:
    void checkValuesComeBack();
    std::unique_ptr<ScopedScriptedMessages> messages;
};

void TestRoundTrip::init()
{
    // A fresh scope for each row keeps messages from one row from being counted in the next.
    messages = std::make_unique<ScopedScriptedMessages>();
}

void TestRoundTrip::cleanup()
{
    // Any message a test raised and left unconsumed fails that test. The reset then ends the scope
    // before the next init.
    QVERIFY(messages->texts().isEmpty());
    messages.reset();
}

void TestRoundTrip::valuesComeBack_data()
{
    QTest::addColumn<GameTable>("table");
    QTest::addColumn<QList<int>>("columns");  // where the value goes, in the first and last row
    QTest::addColumn<QVariant>("value");  // a null QVariant stores NULL
    QTest::addColumn<int>("form");
    // Item columns 3 and 55 both get the value, so each changed line carries it twice.
    const QList<int> nameAndDesc {3, 55};
    const struct {
        const char *name;
        QVariant value;
    } values[] = {
        {"blank", QStringLiteral("屠龙 刀")},
        {"separator", QStringLiteral("a;b")},
        {"comma", QStringLiteral("a,b")},
        {"quote", QStringLiteral("say \"hi\"")},
        {"only a quote", QStringLiteral("\"")},
        {"starts with a quote", QStringLiteral("\"abc")},
        {"tab", QStringLiteral("a\tb")},
        {"CR LF", QStringLiteral("第一行\r\n第二行")},
        {"LF alone", QStringLiteral("a\nb")},
        {"CR alone", QStringLiteral("a\rb")},
        {"line break at the end", QStringLiteral("ab\r\n")},
        {"leading and trailing blanks", QStringLiteral("  ab  ")},
        {"only blanks", QStringLiteral("   ")},
        {"empty", QStringLiteral("")},
        {"NULL", QVariant()},
        {"chinese", QStringLiteral("屠龙刀（传说）")},
        {"ClassID", QStringLiteral("ClassID")},
        {"classid lower case", QStringLiteral("classid")},
        {"everything", QStringLiteral(" \"x\";y,z\t\r\n\"\" ")},
    };
    // 19 values times 3 forms gives 57 rows, named like "tab csv". The three rows after the loop
    // bring the total to 60.
    for (const auto &v : values) {
        for (Form form : {Form::SQLiteText, Form::SQLiteCsv, Form::Dbc}) {
            const char *formName = form == Form::SQLiteText  ? "text"
                                   : form == Form::SQLiteCsv ? "csv"
                                                             : "dbc";
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(v.name, formName)))
                << GameTable::Item << nameAndDesc << v.value << int(form);
        }
    }
    // An empty SkillType is stored as a NUL character: it comes back whole, and
    // the columns after it too.
    QTest::newRow("skill NUL type text") << GameTable::Skill << QList<int> {4}
                                         << QVariant(QString(QChar(0))) << int(Form::SQLiteText);
    QTest::newRow("skill NUL type dbc")
        << GameTable::Skill << QList<int> {4} << QVariant(QString(QChar(0))) << int(Form::Dbc);
    // A blank and a comma inside a Monster name, tried only in the comma form, where the comma is
    // the separator.
    QTest::newRow("monster blank name csv")
        << GameTable::Monster << QList<int> {3} << QVariant(QStringLiteral("a b,c"))
        << int(Form::SQLiteCsv);
}

// Turns an AppError thrown anywhere during export or import into a test failure that shows its
// text, instead of letting it escape the test.
void TestRoundTrip::valuesComeBack()
{
    try {
        checkValuesComeBack();
    } catch (const AppError &e) {
        QFAIL(qPrintable(e.text()));
    }
}

// Changes a copy of the sample, exports it, imports the file into a fresh copy with clearFirst,
// and then compares the two copies row by row.
void TestRoundTrip::checkValuesComeBack()
{
    QFETCH(GameTable, table);
    QFETCH(QList<int>, columns);
    QFETCH(QVariant, value);
    QFETCH(int, form);
    const GameTableFacts &facts = gameTable(table);
    const bool dbc = Form(form) == Form::Dbc;

    // Export from one copy of the sample database.
    QTemporaryDir out;
    // before holds each row as text right after the UPDATE. textColumns holds "t" or "n" at the
    // same column index, so both can be indexed by c.
    QVector<QStringList> before;
    QStringList textColumns;
    QString path;
    {
        // The braces end session a before session b is created.
        DbSession a;
        const auto cols = a.db().tableColumns(facts.name);
        for (const auto &c : cols)
            textColumns << (fieldTypeFromDeclared(c.declaredType) == FieldType::Text ? "t" : "n");
        // Sets the value in the rows with the lowest and the highest rowid. With a single row,
        // both subqueries pick the same row.
        for (int c : columns)
            a.db().execute(
                QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid IN "
                               "((SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1))")
                    .arg(facts.name, cols[c].name),
                {value});
        // The views are reread so the exported file contains the UPDATE.
        a.refreshViews();
        before = a.rows(facts.name);
        ExportOptions o;
        o.table = table;
        o.dbc = dbc;
        o.outType = Form(form) == Form::SQLiteCsv ? 1 : 0;
        o.folder = out.path();
        path = exportView(a.dm->tableView(table), o);
    }

    // Import into a fresh copy.
    DbSession b;
    ImportOptions io;
    // Both SQLite forms are imported with the same SQLiteText type. Only DBC files use DbcText.
    io.dataType = dbc ? ImportDataType::DbcText : ImportDataType::SQLiteText;
    // clearFirst empties the fresh table, so the imported row count must equal the number of rows
    // exported.
    io.clearFirst = true;
    io.serverRoot = Setup().Path;
    const ImportResult r = ImportTable(b.dm->tableView(table).table(), table, readExport(path), io);
    // Only the completion message is expected. A refused value would put a report ahead of it.
    QCOMPARE(r.messages, QStringList {QStringLiteral("导入完成！")});
    QCOMPARE(r.rows, before.size());
    const QVector<QStringList> after = b.rows(facts.name);
    QCOMPARE(after.size(), before.size());
    for (int row = 0; row < after.size(); ++row) {
        QMap<int, QString> expected;
        // A DBC file carries only some columns, so dbcCarried gives the expected text only for
        // those indexes. The SQLite forms compare every column from index 2 on.
        if (dbc) {
            expected = dbcCarried(table, before[row]);
        } else {
            for (int c = 2; c < before[row].size(); ++c)
                expected[c] = afterRoundTrip(before[row][c], textColumns[c] == u"t");
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(after[row][it.key()] == it.value(),
                     qPrintable(QStringLiteral("row %1 column %2: [%3] != [%4]")
                                    .arg(row)
                                    .arg(it.key())
                                    .arg(after[row][it.key()], it.value())));
    }
    // The value itself, in the first and the last row.
    for (int c : columns) {
        // A null QVariant is first turned into "<null>" so that afterRoundTrip maps it the same
        // way it maps the stored rows.
        const QString v = afterRoundTrip(
            value.isNull() ? QStringLiteral("<null>") : value.toString(), textColumns[c] == u"t");
        // The first and last rows are the two the UPDATE changed.
        QCOMPARE(after.first()[c], v);
        QCOMPARE(after.last()[c], v);
    }
}

void TestRoundTrip::plainFilesUnchanged_data()
{
    QTest::addColumn<GameTable>("table");
    QTest::addColumn<int>("form");
    // 3 tables times 3 forms gives 9 rows, named by table name and the form's number.
    for (GameTable t : {GameTable::Item, GameTable::Monster, GameTable::Skill})
        for (Form form : {Form::SQLiteText, Form::SQLiteCsv, Form::Dbc})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(gameTable(t).name).arg(int(form))))
                << t << int(form);
}

// The sample database holds plain values only: the file is what joining the
// values as they stand gives, byte for byte, as it was before values were quoted.
void TestRoundTrip::plainFilesUnchanged()
{
    QFETCH(GameTable, table);
    QFETCH(int, form);
    DbSession s;
    Dataset &view = s.dm->tableView(table);
    // At least ten rows, so the comparison covers a file of real size.
    QVERIFY(view.recordCount() >= 10);
    const QString sep = Form(form) == Form::SQLiteCsv ? QStringLiteral(",") : QStringLiteral(";");
    QStringList lines;
    for (int row = 0; row < view.recordCount(); ++row) {
        QList<int> columns;
        // In the DBC form the column list comes from the table's spans. A negative index is
        // written as the constant "0".
        if (Form(form) == Form::Dbc) {
            const QVector<DbcSpan> &spans = table == GameTable::Item      ? kItemDbcSpans
                                            : table == GameTable::Monster ? kMonsterDbcSpans
                                                                          : kSkillDbcSpans;
            columns = expandDbcSpans(spans);
        } else {
            for (int c = 2; c < view.columnCount(); ++c)
                columns << c;
        }
        QStringList values;
        for (int c : columns) {
            const QString v = c < 0 ? QStringLiteral("0") : view.textAt(row, c);
            // A value with a blank, a quote or the separator would change how the file is written,
            // so the expected lines could no longer be a plain join. This check keeps the premise
            // honest.
            QVERIFY2(!v.contains(u' ') && !v.contains(u'"') && !v.contains(sep),
                     qPrintable(v));  // the sample's values are plain
            values << v;
        }
        if (Form(form) == Form::Dbc)
            values << QString();  // every DBC value is followed by the separator
        lines << values.join(sep);
    }
    QTemporaryDir out;
    ExportOptions o;
    o.table = table;
    o.dbc = Form(form) == Form::Dbc;
    o.outType = Form(form) == Form::SQLiteCsv ? 1 : 0;
    o.folder = out.path();
    QFile f(exportView(s.dm->tableView(table), o));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Lines are joined with CR LF with no line break after the last one. After encoding to the
    // code page, the file must match byte for byte.
    QCOMPARE(f.readAll(), TextFile::encodeCodePage(lines.join(QStringLiteral("\r\n"))));
}

// Each row imports one Item line holding one value that its column refuses.
void TestRoundTrip::refusedValuesReported_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("stored");  // columns 3..6 of the first row (Name ... Weight)
    QTest::addColumn<QString>("report");
    // The first line of the report, for exactly one refused value.
    const QString head = QStringLiteral("以下 1 个值未能存入，所在列保留新行的值：\n");
    const QString intRange = QStringLiteral("超出范围 -2147483648 到 2147483647");
    // Twenty nines exceed the 32-bit range, so StdMode stays NULL while Name, Shape and Weight
    // still take a, 1 and 2.
    QTest::newRow("too large for an integer")
        << "item;a;99999999999999999999;1;2" << QStringList {"a", "<null>", "1", "2"}
        << head +
               QStringLiteral("第 1 行（ClassID 0）StdMode：“99999999999999999999”"
                              "（字段“StdMode”不能保存“99999999999999999999”：") +
               intRange + QStringLiteral("）");
    QTest::newRow("nan") << "item;a;nan;1;2" << QStringList {"a", "<null>", "1", "2"}
                         << head + QStringLiteral("第 1 行（ClassID 0）StdMode：“nan”"
                                                  "（字段“StdMode”不能保存“nan”：不是数字）");
    QTest::newRow("1e999") << "item;a;1e999;1;2" << QStringList {"a", "<null>", "1", "2"}
                           << head + QStringLiteral("第 1 行（ClassID 0）StdMode：“1e999”"
                                                    "（字段“StdMode”不能保存“1e999”：不是数字）");
    // 1.5 parses as a number but not as a whole one, so Shape is refused while StdMode takes 5.
    QTest::newRow("not a whole number")
        << "item;a;5;1.5;2" << QStringList {"a", "5", "<null>", "2"}
        << head + QStringLiteral(
                      "第 1 行（ClassID 0）Shape：“1.5”（字段“Shape”不能保存“1.5”：不是整数）");
    // The line is where the row starts; a quoted value before it spans two lines.
    QTest::newRow("line of a later row")
        << "item;\"x\r\ny\";1\r\n\r\nitem;b;2;abc;3" << QStringList {"b", "2", "<null>", "3"}
        << head + QStringLiteral(
                      "第 4 行（ClassID 1）Shape：“abc”（字段“Shape”不能保存“abc”：不是数字）");
    const QString nines(300, u'9');
    // The quoted value is "1", a TAB and 300 nines. In the report the TAB appears as \t, the value
    // is cut after 38 nines, and the field message is cut after 182 nines. Weight is NULL because
    // the line has only four values.
    QTest::newRow("control characters shown, long text cut")
        << QStringLiteral("item;a;\"1\t%1\";2").arg(nines)
        << QStringList {"a", "<null>", "2", "<null>"}
        << head + QStringLiteral(
                      "第 1 行（ClassID 0）StdMode：“1\\t%1…”（字段“StdMode”不能保存“1\\t%2…）")
                      .arg(nines.left(38), nines.left(200 - 18));
}

void TestRoundTrip::refusedValuesReported()
{
    QFETCH(QString, text);
    QFETCH(QStringList, stored);
    QFETCH(QString, report);
    DbSession s;
    ImportOptions o;
    o.clearFirst = true;
    o.serverRoot = Setup().Path;
    // clearFirst leaves only the imported row, so rows.last() is that row.
    const ImportResult r = ImportTable(s.dm->UniStdItems.table(), GameTable::Item, text, o);
    // The refusal report comes before the completion message.
    QCOMPARE(r.messages, (QStringList {report, QStringLiteral("导入完成！")}));
    QCOMPARE(r.refusedValues.size(), 1);
    const QVector<QStringList> rows = s.rows(QStringLiteral("item"));
    // mid(3, 4) takes columns 3 to 6.
    QCOMPARE(rows.last().mid(3, 4), stored);  // the next column still takes the next value
}

// Without clearFirst, the import adds its rows to the ones already present.
void TestRoundTrip::refusedBeforeAFailureAreReported()
{
    DbSession s;
    s.db().exec(QStringLiteral("DELETE FROM item"));
    // With ClassIDs 2 and 0 in the table, the two imported rows get 1 and 2, and 2 is already
    // taken.
    s.db().exec(
        QStringLiteral("INSERT INTO item (ClassID, Name) VALUES (2, 'taken'), (0, 'last')"));
    ImportOptions o;
    o.serverRoot = Setup().Path;
    // Numbers 1 and 2 (taken: the engine refuses the row); the refusal in row 1 is still told.
    try {
        ImportTable(s.dm->UniStdItems.table(), GameTable::Item,
                    QStringLiteral("item;a;abc\nitem;b"), o);
        QFAIL("the second row must fail");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(QStringLiteral("UNIQUE")), qPrintable(e.text()));
        QVERIFY2(e.text().contains(
                     QStringLiteral("\n以下 1 个值未能存入，所在列保留新行的值：\n第 1 行（"
                                    "ClassID 1）StdMode：“abc”")),
                 qPrintable(e.text()));
    }
}

// Runs every test slot of this class and returns the result of QTest::qExec.
int runRoundTripTests(int argc, char **argv)
{
    TestRoundTrip t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_roundtrip.moc"
