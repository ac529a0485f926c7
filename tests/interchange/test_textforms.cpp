// The text forms without a database: the token rule, heading and delimiter
// tests, the DBC first-line test, the export line builders and the import row
// builders (through a recording row).
#include "errors.h"
#include "layouts.h"
#include "messages.h"
#include "tableimport.h"
#include "textforms.h"

#include <QMap>
#include <QSet>
#include <QtTest>

// Registering GameTable lets QTest::addColumn and QFETCH carry it as a column value in the
// data-driven first-line and layout tests.
Q_DECLARE_METATYPE(GameTable)

namespace {

// A new row that records what the builders store; columns in `numeric` refuse
// text that is not a whole number, as a number column of the table would.
struct RecordingRow : RowSink {
    // Any column index at or past this bound throws "no column" before anything is recorded; the
    // SQLite test lowers it to 7 so a surplus token has nowhere to go.
    int columns = 80;
    // Columns listed here accept only text that parses as a whole number; empty text is always
    // accepted, so an empty token never counts as a refusal.
    QSet<int> numeric;
    // Keeps the last text stored per column; because the map is ordered by key, lastKey() gives
    // the highest column written, which the failure test relies on.
    QMap<int, QString> values;
    // Every accepted store in call order, repeats included, so order.last() names the column
    // written most recently.
    QList<int> order;

    // Numbers go through setText, so they meet the same bound and refusal checks and are recorded
    // as decimal text, e.g. 12 becomes "12".
    void setNumber(int c, qint64 v) override { setText(c, QString::number(v)); }
    void setText(int c, const QString &t) override
    {
        if (c >= columns)
            throw AppError(QStringLiteral("no column"));
        bool ok = true;
        // toLongLong sets ok to false for text such as "t8" or "abc", while "7" passes.
        if (numeric.contains(c) && !t.isEmpty())
            t.toLongLong(&ok);
        if (!ok)
            throw AppError(QStringLiteral("refused"));
        // Reached only when the value is accepted: a refused or out-of-range value leaves both
        // values and order untouched.
        values[c] = t;
        order << c;
    }
};

// "t0;t1;...;t(n-1)" with an optional trailing separator.
QString numberedLine(int n, bool trailing, QChar sep = u';')
{
    // For n = 3 the result is "t0;t1;t2", or "t0;t1;t2;" with trailing set; split by SplitTokens
    // the trailing form gives one extra empty token, so numberedLine(46, true) yields 47 tokens.
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QStringLiteral("t%1").arg(i);
    return parts.join(sep) + (trailing ? QString(sep) : QString());
}

}  // namespace

// Each _data slot fills a table that QTest uses to run the slot of the same name once per row; the
// other slots run once.
class TestTextForms : public QObject {
    Q_OBJECT
private slots:
    void tokens_data();
    void tokens();
    void records_data();
    void records();
    void heading_data();
    void heading();
    void delimiter_data();
    void delimiter();
    void firstLine_data();
    void firstLine();
    void firstLineWithoutTable();
    void nullData();
    void dbcLayout_data();
    void dbcLayout();
    void sqliteAndNameLines();
    void exportValues_data();
    void exportValues();
    void itemRowBuilder();
    void monsterRowBuilderStoresPairs();
    void skillRowBuilderFixedValues();
    void rowBuilderStopsAtFirstFailure_data();
    void rowBuilderStopsAtFirstFailure();
    void sqliteRowDropsRefusedTokens();
};

void TestTextForms::tokens_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("expected");
    // An empty or blank-only line yields no tokens at all, not a single empty token.
    const QStringList none;
    QTest::newRow("plain") << "a;b;c"
                           << ";" << QStringList {"a", "b", "c"};
    QTest::newRow("empty line") << ""
                                << ";" << none;
    QTest::newRow("blanks only") << " \t  "
                                 << ";" << none;
    QTest::newRow("two delimiters") << "a;;b"
                                    << ";" << QStringList {"a", "", "b"};
    QTest::newRow("trailing delimiter") << "a;b;"
                                        << ";" << QStringList {"a", "b", ""};
    QTest::newRow("leading delimiter") << ";a"
                                       << ";" << QStringList {"", "a"};
    QTest::newRow("only a delimiter") << ";"
                                      << ";" << QStringList {"", ""};
    // Outside quotes a blank or tab splits a value just as the delimiter does, and blanks around
    // values are dropped.
    QTest::newRow("blank splits a value") << "long sword;5"
                                          << ";" << QStringList {"long", "sword", "5"};
    QTest::newRow("tab splits a value") << "a\tb"
                                        << ";" << QStringList {"a", "b"};
    QTest::newRow("blanks around") << "  a ; b  "
                                   << ";" << QStringList {"a", "b"};
    // Unlike "a;b;", a delimiter followed only by a blank adds no empty token: the result has two
    // tokens, not three.
    QTest::newRow("delimiter then blank at end") << "a;b; "
                                                 << ";" << QStringList {"a", "b"};
    QTest::newRow("quoted with blank") << "\"long sword\";5"
                                       << ";" << QStringList {"long sword", "5"};
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\";x"
                                   << ";" << QStringList {"say \"hi\"", "x"};
    QTest::newRow("quoted delimiter") << "\"a;b\";c"
                                      << ";" << QStringList {"a;b", "c"};
    // Without a closing quote the rest of the line, delimiters and blanks included, becomes one
    // token.
    QTest::newRow("missing closing quote") << "\"open;x y"
                                           << ";" << QStringList {"open;x y"};
    QTest::newRow("empty quotes") << "\"\";x"
                                  << ";" << QStringList {"", "x"};
    // A closing quote ends the token, so text right after it starts a new one; a quote that is not
    // first in a value is ordinary text.
    QTest::newRow("text after closing quote") << "\"a\"b;c"
                                              << ";" << QStringList {"a", "b", "c"};
    QTest::newRow("quote inside a value") << "a\"b;c"
                                          << ";" << QStringList {"a\"b", "c"};
    // Only the given delimiter splits: with ',' a ';' stays inside the value.
    QTest::newRow("comma delimiter") << "a,b;c"
                                     << "," << QStringList {"a", "b;c"};
    // Reading stops at a NUL character, so ";c" after it is lost.
    QTest::newRow("nul ends the line") << QString("a;b") + QChar(0) + ";c"
                                       << ";" << QStringList {"a", "b"};
    QTest::newRow("chinese") << "木剑;武器"
                             << ";" << QStringList {"木剑", "武器"};
}

void TestTextForms::tokens()
{
    QFETCH(QString, line);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitTokens(line, delimiter.at(0)), expected);
}

void TestTextForms::records_data()
{
    // Each record as "first line-last line:" and its tokens joined by "|".
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // A record is one or more physical lines joined when a quoted value spans line breaks;
    // firstLine and lastLine are zero-based line indices.
    const QChar nul(0);
    QTest::newRow("lines") << "a;b\r\nc" << QStringList {"0-0:a|b", "1-1:c"};
    QTest::newRow("final break adds nothing") << "a\n" << QStringList {"0-0:a"};
    // The blank middle line is its own record with no tokens, shown as "1-1:".
    QTest::newRow("blank lines are records")
        << "a\n\r\nb" << QStringList {"0-0:a", "1-1:", "2-2:b"};
    QTest::newRow("quoted CR LF") << "x;\"a\r\nb\";y\r\nz"
                                  << QStringList {"0-1:x|a\r\nb|y", "2-2:z"};
    QTest::newRow("quoted LF and CR")
        << "\"a\nb\rc\";d\re" << QStringList {"0-2:a\nb\rc|d", "3-3:e"};
    QTest::newRow("quoted blank line") << "\"a\n\nb\"" << QStringList {"0-2:a\n\nb"};
    QTest::newRow("never closed: ends at the line end")
        << "\"a;b\nc;d" << QStringList {"0-0:a;b", "1-1:c|d"};
    QTest::newRow("only a quote, doubled") << "\"\"\"\"\n;" << QStringList {"0-0:\"", "1-1:|"};
    QTest::newRow("quoted NUL is kept")
        << QString("\"a") + nul + "b\";c" << QStringList {QString("0-0:a") + nul + "b|c"};
    QTest::newRow("NUL ends the line, not the record")
        << QString("a;b") + nul + "\"x\ny\";c" << QStringList {"0-0:a|b", "1-1:y\"|c"};
}

void TestTextForms::records()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    RecordReader reader(text, u';');
    TextRecord r;
    QStringList got;
    // next fills r and returns false once the text is used up; begin and end are offsets of the
    // record's text within the whole input.
    while (reader.next(r)) {
        got << QStringLiteral("%1-%2:").arg(r.firstLine).arg(r.lastLine) + r.tokens.join(u'|');
        // A record's text read alone gives the same tokens.
        QCOMPARE(SplitTokens(QStringView(text).mid(r.begin, r.end - r.begin), u';'), r.tokens);
    }
    QCOMPARE(got, expected);
    // For each case the line count from importLineCount must equal the number of entries
    // splitImportText gives.
    QCOMPARE(importLineCount(text), splitImportText(text).size());
}

void TestTextForms::heading_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("heading");
    // A line is a heading when any unquoted token equals ClassID, ignoring case; the token must
    // match whole, so "ClassIDs" and "MyClassID" do not count.
    QTest::newRow("exact") << "ClassID;ClassName;ClassType" << true;
    QTest::newRow("lower case, later token") << "Name;classid" << true;
    QTest::newRow("upper case") << "CLASSID" << true;
    // A quoted "ClassID" is a value: the export quotes a Name that reads so.
    QTest::newRow("quoted") << "\"ClassId\";x" << false;
    QTest::newRow("quoted and plain") << "\"ClassId\";classid" << true;
    QTest::newRow("longer word") << "ClassIDs;x" << false;
    QTest::newRow("part of a token") << "MyClassID;x" << false;
    QTest::newRow("data") << "item;木剑;5" << false;
}

void TestTextForms::heading()
{
    QFETCH(QString, line);
    QFETCH(bool, heading);
    QCOMPARE(IsHeadingLine(line, u';'), heading);
}

void TestTextForms::delimiter_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    // ImportDelimiter answers ',' only when an unquoted comma sits among the first 29 characters
    // of the text, counting from 1; otherwise it answers ';', which includes the empty text.
    QTest::newRow("no comma") << QStringList {"item;a;b"} << ";";
    QTest::newRow("no lines") << QStringList {} << ";";
    QTest::newRow("comma at 1") << QStringList {",a"} << ",";
    // 28 'x' put the comma at position 29, inside the window; 29 'x' push it to 30, outside.
    QTest::newRow("comma at 29") << QStringList {QString(28, u'x') + ","} << ",";
    QTest::newRow("comma at 30") << QStringList {QString(29, u'x') + ","} << ";";
    QTest::newRow("semicolons and an early comma") << QStringList {"item;a,b;c"} << ",";
    // The lines count as joined by CR LF: the break takes two characters.
    QTest::newRow("comma on line 2 at 29") << QStringList {QString(26, u'x'), ","} << ",";
    QTest::newRow("comma on line 2 at 30") << QStringList {QString(27, u'x'), ","} << ";";
    // The window covers the text as a whole, not each line: the first comma is at 41 and the
    // second line starts beyond 29.
    QTest::newRow("late comma in a long first line")
        << QStringList {QString(40, u'x') + ",", ",,,"} << ";";
    // A quoted value's commas belong to it; the characters still count.
    QTest::newRow("comma in a quoted value") << QStringList {"item;\"a,b\";c"} << ";";
    QTest::newRow("comma after a quoted value") << QStringList {"\"a;b\",c"} << ",";
    QTest::newRow("quote inside a value opens nothing") << QStringList {"item;a\"b,c"} << ",";
    // The opening quote and 25 'x' take 26 characters, the quoted break 2 more, the closing quote
    // is 29th and the comma 30th, so ';' is chosen.
    QTest::newRow("quoted line break counts two")
        << QStringList {"\"" + QString(25, u'x'), "\",c"} << ";";
    QTest::newRow("never closed: ends at the line end") << QStringList {"\"a", ",b"} << ",";
}

void TestTextForms::delimiter()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    // The lines are joined with CR LF, matching the two-character break the cases count.
    QCOMPARE(ImportDelimiter(lines.join(QStringLiteral("\r\n"))), expected.at(0));
}

void TestTextForms::firstLine_data()
{
    QTest::addColumn<GameTable>("table");
    QTest::addColumn<QString>("line");
    // For Item, CheckBDEStr accepts the 47-token line and refuses 46 tokens, 48 tokens (the blank
    // case) and the 29 tokens of a monster line; Monster accepts 29 and refuses 28.
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("message");
    const QString item = QStringLiteral("您导入的文本非标准品DBC物品数据文本！");
    const QString monster = QStringLiteral("您导入的文本非标准DBC怪物数据文本！");
    const QString skill = QStringLiteral("您导入的文本非标准DBC技能数据文本！");
    QTest::newRow("item 46 with ;") << GameTable::Item << numberedLine(46, true) << true << "";
    QTest::newRow("item 46 without ;")
        << GameTable::Item << numberedLine(46, false) << false << item;
    QTest::newRow("item 47 without ;") << GameTable::Item << numberedLine(47, false) << true << "";
    QTest::newRow("item monster line")
        << GameTable::Item << numberedLine(28, true) << false << item;
    QTest::newRow("monster 28 with ;")
        << GameTable::Monster << numberedLine(28, true) << true << "";
    QTest::newRow("monster 28 without ;")
        << GameTable::Monster << numberedLine(28, false) << false << monster;
    QTest::newRow("skill 46 with ;") << GameTable::Skill << numberedLine(46, true) << true << "";
    QTest::newRow("skill empty") << GameTable::Skill << QString() << false << skill;
    // A blank inside a value splits it: the count goes up and the test fails.
    QString blank = numberedLine(46, true);
    blank.replace(QStringLiteral("t5;"), QStringLiteral("t 5;"));
    QTest::newRow("item blank in a value") << GameTable::Item << blank << false << item;
    // Commas do not count: DBC lines are split at ';' only.
    QTest::newRow("item comma separated")
        << GameTable::Item << numberedLine(46, true, u',') << false << item;
}

void TestTextForms::firstLine()
{
    QFETCH(GameTable, table);
    QFETCH(QString, line);
    QFETCH(bool, passes);
    QFETCH(QString, message);
    // ScopedScriptedMessages records any message box text, so the test can assert that CheckBDEStr
    // shows none itself.
    ScopedScriptedMessages messages;
    // The "<unset>" start value shows that CheckBDEStr overwrites the refusal text, leaving it
    // empty when the line passes.
    QString refusal = QStringLiteral("<unset>");
    QCOMPARE(CheckBDEStr(line, &table, &refusal), passes);
    QCOMPARE(refusal, message);
    QCOMPARE(CheckBDEStr(line, &table), passes);  // the refusal text is optional
    QVERIFY(messages.texts().isEmpty());  // the window shows it, not the test
}

void TestTextForms::firstLineWithoutTable()
{
    ScopedScriptedMessages messages;
    QString refusal = QStringLiteral("<unset>");
    // With no table the check refuses the line yet writes an empty refusal and shows nothing.
    QVERIFY(!CheckBDEStr(numberedLine(46, true), nullptr, &refusal));
    QVERIFY(refusal.isEmpty());
    QVERIFY(messages.texts().isEmpty());
}

void TestTextForms::nullData()
{
    QCOMPARE(NullData(QStringLiteral("火")), QStringLiteral("火"));
    // An empty input becomes exactly one NUL character, while non-empty text comes back unchanged.
    QCOMPARE(NullData(QString()), QString(QChar(0)));
    QCOMPARE(NullData(QString()).size(), 1);
}

void TestTextForms::dbcLayout_data()
{
    QTest::addColumn<GameTable>("table");
    QTest::addColumn<QVector<int>>("layout");
    QTest::addColumn<QString>("sep");
    // Each layout entry is a table column whose value goes at that position, or a negative number
    // for a position written as a fixed "0".
    QTest::newRow("item text") << GameTable::Item << expandDbcSpans(kItemDbcSpans) << ";";
    QTest::newRow("item csv") << GameTable::Item << expandDbcSpans(kItemDbcSpans) << ",";
    QTest::newRow("monster") << GameTable::Monster << expandDbcSpans(kMonsterDbcSpans) << ";";
    QTest::newRow("skill") << GameTable::Skill << expandDbcSpans(kSkillDbcSpans) << ";";
}

void TestTextForms::dbcLayout()
{
    QFETCH(GameTable, table);
    QFETCH(QVector<int>, layout);
    QFETCH(QString, sep);
    QVERIFY(!layout.isEmpty());
    QString line;
    appendDbcLine(
        line, table, [](int c) { return QStringLiteral("c%1").arg(c); }, sep);
    QVERIFY(line.endsWith(sep));
    const QStringList parts = line.split(sep);
    // Because the line ends with the separator, splitting gives one part per layout entry plus an
    // empty last part; that total must equal the table's dbcParts.
    QCOMPARE(parts.size(), layout.size() + 1);
    QCOMPARE(parts.size(), gameTable(table).dbcParts);
    QCOMPARE(parts.last(), QString());
    for (int p = 0; p < layout.size(); ++p) {
        const QString expected =
            layout[p] < 0 ? QStringLiteral("0") : QStringLiteral("c%1").arg(layout[p]);
        // On a mismatch the message names the position and the text found there.
        QVERIFY2(parts[p] == expected,
                 qPrintable(QStringLiteral("position %1: %2").arg(p).arg(parts[p])));
    }
}

void TestTextForms::sqliteAndNameLines()
{
    // Column 2 is empty so the test can see that an empty value still occupies its place.
    const auto cell = [](int c) { return c == 2 ? QString() : QStringLiteral("v%1").arg(c); };
    QString line;
    // With 6 columns the line holds columns 2 to 5 joined by the separator, with no trailing
    // separator; columns 0 and 1 are not written.
    appendSQLiteLine(line, 6, cell, QStringLiteral(";"));
    // An empty ClassType still takes its place: Name stays the second value.
    QCOMPARE(line, QStringLiteral(";v3;v4;v5"));

    // In these cases the result is the index of the first heading equal, ignoring case, to "Name"
    // or "SkillName"; "ClassName" and "Names" do not match, and -1 means none was found.
    QCOMPARE(
        nameColumnOf({"ClassID", "ClassName", "ClassType", "SkillID", "SkillType", "skillname"}),
        5);
    QCOMPARE(nameColumnOf({"ClassID", "NAME", "SkillName"}), 1);
    QCOMPARE(nameColumnOf({"ClassID", "Names"}), -1);
    QString names;
    // The name line is the prefix, the value of column 3 and the suffix: "/" + "v3" + "\".
    appendNameLine(names, 3, cell, QStringLiteral("/"), QStringLiteral("\\"));
    QCOMPARE(names, QStringLiteral("/v3\\"));
}

void TestTextForms::exportValues_data()
{
    QTest::addColumn<QString>("before");  // what the text holds before the value
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QString>("written");
    // Forty characters before the value put any comma past the 29-character window, so only the
    // quoting rules themselves decide.
    const QString far(40, u'x');
    QTest::newRow("plain") << far << "木剑"
                           << ";"
                           << "木剑";
    QTest::newRow("empty") << far << ""
                           << ";"
                           << "";
    QTest::newRow("no-break space") << far << "a\u00A0b"
                                    << ";"
                                    << "a\u00A0b";
    // Any quote makes the value quoted, with the inner quote doubled; a no-break space does not.
    QTest::newRow("quote inside, not first") << far << "a\"b"
                                             << ";"
                                             << "\"a\"\"b\"";
    QTest::newRow("blank") << far << "屠龙 刀"
                           << ";"
                           << "\"屠龙 刀\"";
    QTest::newRow("leading blank") << far << " a"
                                   << ";"
                                   << "\" a\"";
    QTest::newRow("tab") << far << "a\tb"
                         << ";"
                         << "\"a\tb\"";
    QTest::newRow("CR LF") << far << "a\r\nb"
                           << ";"
                           << "\"a\r\nb\"";
    QTest::newRow("separator") << far << "a;b"
                               << ";"
                               << "\"a;b\"";
    QTest::newRow("comma in a CSV") << far << "a,b"
                                    << ","
                                    << "\"a,b\"";
    // With ',' as separator a ';' is ordinary text and stays unquoted.
    QTest::newRow("semicolon in a CSV") << far << "a;b"
                                        << ","
                                        << "a;b";
    QTest::newRow("only a quote") << far << "\""
                                  << ";"
                                  << "\"\"\"\"";
    // A value reading ClassID, ignoring case, is quoted so the import does not take its line for a
    // heading; "ClassIDs" needs no quotes.
    QTest::newRow("ClassID") << far << "classID"
                             << ";"
                             << "\"classID\"";
    QTest::newRow("longer word") << far << "ClassIDs"
                                 << ";"
                                 << "ClassIDs";
    // A comma that would make the import split a ';' text at commas.
    QTest::newRow("early comma") << "item;"
                                 << "a,b"
                                 << ";"
                                 << "\"a,b\"";
    // 26 characters plus "ab" put the comma at position 29, inside the window, so it is quoted;
    // with 27 the comma is at 30 and stays plain.
    QTest::newRow("comma at 29") << QString(26, u'x') << "ab,"
                                 << ";"
                                 << "\"ab,\"";
    QTest::newRow("comma at 30") << QString(27, u'x') << "ab,"
                                 << ";"
                                 << "ab,";
}

void TestTextForms::exportValues()
{
    QFETCH(QString, before);
    QFETCH(QString, value);
    QFETCH(QString, sep);
    QFETCH(QString, written);
    QString out = before;
    appendExportValue(out, value, sep);
    QCOMPARE(out.mid(before.size()), written);
    // Read back as it was, and the text's delimiter stays the separator.
    out += sep + QStringLiteral("z");
    QCOMPARE(SplitTokens(QStringView(out).mid(before.size()), sep.at(0)),
             (QStringList {value, QStringLiteral("z")}));
    // Only a text shorter than 29 characters before the value can bring a comma into the delimiter
    // window, so the check is skipped for the 40-character prefix.
    if (before.size() < 29)
        QCOMPARE(ImportDelimiter(out), sep.at(0));
}

void TestTextForms::itemRowBuilder()
{
    RecordingRow row;
    QString line = numberedLine(46, true);
    line.replace(QStringLiteral(";t7;"), QStringLiteral(";;"));  // token 7 empty: column 9 gets "0"
    line.replace(QStringLiteral(";t45;"),
                 QStringLiteral(";;"));  // token 45 empty: column 55 stays empty
    // Item 12 gives column 0 the id, column 1 "item_12" and column 2 "item"; column c from 4 to 25
    // takes token c - 2, e.g. column 9 takes token 7.
    QVERIFY(BDEStrToStdItemsDB(12, line, row));
    QMap<int, QString> expected {{0, "12"},   {1, "item_12"}, {2, "item"}, {3, "t1"},
                                 {26, "0"},   {33, "0"},      {45, "0"},   {29, "t39"},
                                 {30, "t38"}, {34, "t29"},    {46, "t44"}, {55, ""}};
    for (int c = 4; c <= 25; ++c)
        expected[c] = QStringLiteral("t%1").arg(c - 2);
    expected[9] = QStringLiteral("0");
    for (int c : {27, 28})
        expected[c] = QStringLiteral("t%1").arg(c - 2);
    for (int c : {31, 32})
        expected[c] = QStringLiteral("t%1").arg(c - 1);
    for (int c = 35; c <= 40; ++c)
        expected[c] = QStringLiteral("t%1").arg(c - 3);
    for (int c = 41; c <= 44; ++c)
        expected[c] = QStringLiteral("t%1").arg(c - 1);
    for (int c = 47; c <= 54; ++c)
        expected[c] = QStringLiteral("0");
    // Comparing the whole map proves no column outside the expected set was written, e.g. token 0
    // is never stored.
    QCOMPARE(row.values, expected);
}

void TestTextForms::monsterRowBuilderStoresPairs()
{
    RecordingRow row;
    // Monster 200005 is named "mon_200005"; some tokens fill two neighbouring columns, e.g. token
    // 9 goes to both 12 and 13.
    QVERIFY(BDEStrToMonsterDB(200005, numberedLine(28, true), row));
    QCOMPARE(row.values.value(1), QStringLiteral("mon_200005"));
    QCOMPARE(row.values.value(2), QStringLiteral("monster"));
    QCOMPARE(row.values.value(3), QStringLiteral("t0"));
    QCOMPARE(row.values.value(12), QStringLiteral("t9"));
    QCOMPARE(row.values.value(13), QStringLiteral("t9"));
    QCOMPARE(row.values.value(14), QStringLiteral("t10"));
    QCOMPARE(row.values.value(15), QStringLiteral("t10"));
    QCOMPARE(row.values.value(16), QStringLiteral("t11"));
    QCOMPARE(row.values.value(17), QStringLiteral("t12"));
    QCOMPARE(row.values.value(18), QStringLiteral("t13"));
    QCOMPARE(row.values.value(19), QStringLiteral("t13"));
    QCOMPARE(row.values.value(20), QStringLiteral("t14"));
    QCOMPARE(row.values.value(21), QStringLiteral("t14"));
    QCOMPARE(row.values.value(22), QStringLiteral("t15"));
    QCOMPARE(row.values.value(34), QStringLiteral("t27"));
    for (int c = 35; c <= 51; ++c)
        QCOMPARE(row.values.value(c), QStringLiteral("0"));
    QVERIFY(!row.values.contains(52));  // not named by the layout: left to the table
}

void TestTextForms::skillRowBuilderFixedValues()
{
    RecordingRow row;
    // Column 4 takes token 45 and column 2 is written as empty text; the fixed values must all be
    // written, which the "<unset>" default below detects.
    QVERIFY(BDEStrToMagicDB(100000, numberedLine(46, true), row));
    QCOMPARE(row.values.value(1), QStringLiteral("Skill_100000"));
    QCOMPARE(row.values.value(2), QString());
    QVERIFY(row.values.contains(2));
    QCOMPARE(row.values.value(4), QStringLiteral("t45"));
    QCOMPARE(row.values.value(5), QStringLiteral("t1"));
    QCOMPARE(row.values.value(14), QStringLiteral("t10"));
    QCOMPARE(row.values.value(15), QStringLiteral("t42"));
    QCOMPARE(row.values.value(17), QStringLiteral("t44"));
    QCOMPARE(row.values.value(33), QStringLiteral("t11"));
    QCOMPARE(row.values.value(63), QStringLiteral("t41"));
    const QMap<int, QString> fixed {{18, "10"}, {19, "10"},     {20, "99"}, {21, "2"},
                                    {22, "0"},  {31, "0"},      {32, "1"},  {64, "none"},
                                    {65, "0"},  {66, "normal"}, {67, ""},   {69, ""}};
    for (auto it = fixed.begin(); it != fixed.end(); ++it)
        QCOMPARE(row.values.value(it.key(), QStringLiteral("<unset>")), it.value());

    // An empty last token gives SkillType the one character of code 0.
    RecordingRow empty;
    // Adding ";" to the 45-value line with its trailing separator makes token 45 empty, and column
    // 4 then gets NullData's single NUL character.
    QString line = numberedLine(45, true) + QStringLiteral(";");
    QVERIFY(BDEStrToMagicDB(100001, line, empty));
    QCOMPARE(empty.values.value(4), QString(QChar(0)));
}

void TestTextForms::rowBuilderStopsAtFirstFailure_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("refusingColumn");
    QTest::addColumn<int>("lastStored");
    QTest::addColumn<int>("firstMissing");
    // 20 values: token 20 (column 22) is the first that is missing.
    QTest::newRow("too few values") << numberedLine(20, false) << -1 << 21 << 22;
    // A 46-value line without the trailing ';' still has token 45.
    QTest::newRow("no trailing separator") << numberedLine(46, false) << -1 << 55 << -1;
    // 45 values: everything but column 55 (token 45). With a trailing ";" token
    // 45 exists and is empty, which column 55 stores as it is.
    QTest::newRow("last value missing") << numberedLine(45, false) << -1 << 54 << 55;
    QTest::newRow("last value empty") << numberedLine(45, true) << -1 << 55 << -1;
    // Column 10 is made numeric and receives "t8"; setText throws, and the builder answers false
    // with column 9 as its last store.
    QTest::newRow("refused value") << numberedLine(46, true) << 10 << 9 << 10;
}

void TestTextForms::rowBuilderStopsAtFirstFailure()
{
    QFETCH(QString, line);
    QFETCH(int, refusingColumn);
    QFETCH(int, lastStored);
    QFETCH(int, firstMissing);
    RecordingRow row;
    // A refusingColumn of -1 means no column refuses; firstMissing of -1 means the builder must
    // succeed.
    if (refusingColumn >= 0)
        row.numeric << refusingColumn;
    QCOMPARE(BDEStrToStdItemsDB(3, line, row), firstMissing < 0);
    // Column 0 is stored first, so order is never empty here.
    QCOMPARE(row.order.last(), lastStored);
    // The item builder stores its columns in ascending order: nothing at or after
    // the failing column is set.
    if (firstMissing >= 0)
        QVERIFY(row.values.lastKey() < firstMissing);
}

void TestTextForms::sqliteRowDropsRefusedTokens()
{
    RecordingRow row;
    row.columns = 7;
    // Columns 4 to 6 are numeric, so the token "abc" headed for column 4 is refused.
    row.numeric << 4 << 5 << 6;
    const QStringList tokens {"item", "木剑", "abc", "7", "", "surplus"};
    // Column 0 takes the id, column 1 the prefix plus the id, and columns 2 onward the tokens in
    // order; -1 names no SkillType column.
    fillSQLiteRow(42, QStringLiteral("Item_"), tokens, 7, -1, row);
    QCOMPARE(row.values.value(0), QStringLiteral("42"));
    QCOMPARE(row.values.value(1), QStringLiteral("Item_42"));
    QCOMPARE(row.values.value(2), QStringLiteral("item"));
    QCOMPARE(row.values.value(3), QStringLiteral("木剑"));
    QVERIFY(!row.values.contains(4));  // "abc" dropped; the next column still takes the next token
    QCOMPARE(row.values.value(5), QStringLiteral("7"));
    // The empty token is stored as empty text in numeric column 6, not replaced by NullData, since
    // no SkillType column was named; the sixth token has no column left and leaves no trace.
    QCOMPARE(row.values.value(6, QStringLiteral("<unset>")), QString());

    // Fewer tokens than columns: the rest keep the new row's values.
    RecordingRow shortRow;
    shortRow.columns = 7;
    // Column 2 is named as the SkillType column here, so its empty token becomes NullData; with
    // two tokens, columns 2 and 3 are the only ones filled.
    fillSQLiteRow(1, QStringLiteral("Skill_"), {"", "x"}, 7, 2, shortRow);
    QCOMPARE(shortRow.values.value(2), QString(QChar(0)));  // the SkillType column: NullData
    QCOMPARE(shortRow.values.value(3), QStringLiteral("x"));
    QVERIFY(!shortRow.values.contains(4));
}

int runTextFormsTests(int argc, char **argv)
{
    TestTextForms t;
    // qExec runs every private slot and returns a nonzero value when any test fails.
    return QTest::qExec(&t, argc, argv);
}

#include "test_textforms.moc"
