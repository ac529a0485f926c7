/*
 * Checks FilterExpression::parse and matches against an in-memory table of four rows and five
 * columns, with no database involved. The resolver maps a name to a column index and numeric flag,
 * ignoring case, and returns a default ColumnInfo for unknown names. FakeRow answers null, number
 * and text lookups from kRows for the row index r. matchingRows advances r over every row and
 * joins the indexes that match with commas, so each data row compares a string such as "0,2", or
 * an empty string when nothing matches. The error rows expect parse to throw AppError with
 * non-empty text that names the offending column when one is given.
 */
#include "errors.h"
#include "filterexpression.h"

#include <QVariant>
#include <QtTest>

namespace {

// Columns: StdMode, Shape (numeric), Name, Desc (text), IncExp (numeric, real).
const QStringList kColumns {"StdMode", "Shape", "Name", "Desc", "IncExp"};
// Runs parallel to kColumns by index; true marks the columns whose values are compared as numbers.
const QList<bool> kNumeric {true, true, false, false, true};

// Four rows; an invalid QVariant is NULL.
const QList<QList<QVariant>> kRows {
    {5, 0, QStringLiteral("Sword"), QVariant(), 1.5},
    {7, 2, QStringLiteral("O'Hara"), QStringLiteral(""), 0.0},
    {7, 0, QStringLiteral("sword"), QStringLiteral("12"), QVariant()},
    {-3, QVariant(), QVariant(), QStringLiteral("abc"), 2.0},
};

// One view onto kRows; moving r moves it to another row, so a single object serves every row in
// turn.
struct FakeRow : FilterExpression::Row {
    int r = 0;
    // An invalid QVariant in kRows is what this row reports as NULL.
    bool isNull(int c) const override { return !kRows[r][c].isValid(); }
    // A NULL reads as 0 here, so a NULL Shape would pass Shape<>1 on its number alone; the "NULL
    // number never matches" row (0,1,2) expects matches to check isNull first.
    double number(int c) const override { return kRows[r][c].toDouble(); }
    // A NULL reads as empty text, and the "NULL text equals empty" row expects row 0 (NULL Desc)
    // to match Desc='' together with row 1.
    QString text(int c) const override { return kRows[r][c].toString(); }
};

// Linear search with case-insensitive comparison, so "STDMODE" and "name" resolve; an unknown name
// gets a default ColumnInfo, which parse must report.
FilterExpression::ColumnInfo resolve(const QString &name)
{
    for (int c = 0; c < kColumns.size(); ++c)
        if (kColumns[c].compare(name, Qt::CaseInsensitive) == 0)
            return {c, kNumeric[c]};
    return {};
}

QString matchingRows(const FilterExpression &e)
{
    QStringList out;
    FakeRow row;
    for (row.r = 0; row.r < kRows.size(); ++row.r)
        if (e.matches(row))
            out << QString::number(row.r);
    return out.join(u',');
}

}  // namespace

class TestFilterExpression : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void errors_data();
    void errors();
};

void TestFilterExpression::matches_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("rows");

    QTest::newRow("empty matches all") << "  "
                                       << "0,1,2,3";
    QTest::newRow("equal") << "Stdmode=5"
                           << "0";
    QTest::newRow("names and keywords ignore case") << "STDMODE=7 AND shape>=1"
                                                    << "1";
    // Read as Stdmode=5 or (Stdmode=7 and Shape>=1): row 0 matches by StdMode 5, row 1 by 7 with
    // Shape 2, and row 2 fails with Shape 0.
    QTest::newRow("and binds tighter than or") << "Stdmode=5 or Stdmode=7 and Shape>=1"
                                               << "0,1";
    QTest::newRow("parentheses") << "(Stdmode=5 or Stdmode=7) and Shape=0"
                                 << "0,2";
    QTest::newRow("nested parentheses") << "((Stdmode=5))"
                                        << "0";
    QTest::newRow("not equal") << "Stdmode<>7"
                               << "0,3";
    QTest::newRow("greater") << "Stdmode>5"
                             << "1,2";
    QTest::newRow("less") << "Stdmode<5"
                          << "3";
    // The minus sign belongs to the literal, so -3 compares with row 3's StdMode.
    QTest::newRow("negative literal") << "Stdmode<=-3"
                                      << "3";
    QTest::newRow("NULL number never matches") << "Shape<>1"
                                               << "0,1,2";
    QTest::newRow("real column") << "IncExp>=1.5"
                                 << "0,3";
    QTest::newRow("text is case-sensitive") << "Name='Sword'"
                                            << "0";
    QTest::newRow("doubled quote") << "Name='O''Hara'"
                                   << "1";
    QTest::newRow("blanks around operator") << "name = 'sword' or NAME='Sword'"
                                            << "0,2";
    QTest::newRow("NULL text equals empty") << "Desc=''"
                                            << "0,1";
    QTest::newRow("NULL text is not unequal") << "Desc<>''"
                                              << "2,3";
    // Compared as text: "Sword" and "sword" sort after "S", while "O'Hara" and row 3's NULL (read
    // as empty) sort before it.
    QTest::newRow("text order") << "Name>'S'"
                                << "0,2";
    // A number literal on a text column matches the text "12" in row 2.
    QTest::newRow("text column, number literal") << "Desc=12"
                                                 << "2";
    // Only "12" reads as a number greater than 5; "abc", the empty text and NULL do not match.
    QTest::newRow("text that is no number") << "Desc>5"
                                            << "2";
    QTest::newRow("quoted number on number column") << "Stdmode='7'"
                                                    << "1,2";
    // A quoted literal that is no number matches nothing on a number column, and it is no parse
    // error either.
    QTest::newRow("quoted non-number on number column") << "Stdmode='x'"
                                                        << "";
    // Name='' matches row 3's NULL name, and Name='Sword' matches row 0; the other names in the
    // list match no row.
    QTest::newRow("long or list on text") << "Name='a' or Name='b' or Name='Sword' or Name=''"
                                          << "0,3";
    QTest::newRow("long or list on number") << "Stdmode=1 or Stdmode=2 or Stdmode=7 or Stdmode='x'"
                                            << "1,2";
    // "and" binds only Name='sword' and Shape=0, giving row 2; row 0 comes from the StdMode list.
    QTest::newRow("long or list mixed")
        << "Stdmode=5 or Stdmode=6 or Stdmode=8 or Name='sword' and Shape=0"
        << "0,2";
    // Row 3's StdMode -3 is in neither part, so only row 1 (StdMode 7, Shape 2) matches.
    QTest::newRow("number set beside and-groups")
        << "Stdmode=1 or Stdmode=41 or Stdmode=42 or Stdmode=49 or (Stdmode=7 and Shape>=1 and "
           "Shape<=3)"
           " or (Stdmode=53 and IncExp>=1 and IncExp<=3)"
        << "1";
    // Here -3 is in the list, so row 3 matches beside row 1 from the first group.
    QTest::newRow("and-groups before a number set")
        << "(Stdmode=7 and Shape>=1 and Shape<=3) or (Stdmode=53 and IncExp>=1) or Stdmode=1 or "
           "Stdmode=41"
           " or Stdmode=-3 or Stdmode=49"
        << "1,3";
    // Row 0 matches by Stdmode=5 and row 1 by the group; row 2's Shape 0 fails the group.
    QTest::newRow("category conditions joined")
        << "Stdmode=31 or (Stdmode=7 and Shape>=1 and Shape<=3) or Stdmode=5"
        << "0,1";
}

void TestFilterExpression::matches()
{
    QFETCH(QString, expression);
    QFETCH(QString, rows);
    const FilterExpression e = FilterExpression::parse(expression, resolve);
    QCOMPARE(matchingRows(e), rows);
}

void TestFilterExpression::errors_data()
{
    // An empty "mentions" accepts any non-empty error text; otherwise the text must contain that
    // word.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("unknown column") << "Nope=1"
                                    << "Nope";
    QTest::newRow("unknown column after or") << "Stdmode=1 or Colour='red'"
                                             << "Colour";
    QTest::newRow("missing literal") << "Stdmode="
                                     << "";
    QTest::newRow("missing operator") << "Stdmode 5"
                                      << "";
    QTest::newRow("missing column") << "=5"
                                    << "";
    QTest::newRow("dangling and") << "Stdmode=5 and"
                                  << "";
    QTest::newRow("double or") << "Stdmode=5 or or Shape=1"
                               << "";
    QTest::newRow("open parenthesis") << "(Stdmode=5"
                                      << "";
    QTest::newRow("extra parenthesis") << "Stdmode=5)"
                                       << "";
    QTest::newRow("unterminated quote") << "Name='abc"
                                        << "";
    QTest::newRow("double equals") << "Stdmode==5"
                                   << "";
    QTest::newRow("missing joiner") << "Stdmode=5 Shape=1"
                                    << "";
    QTest::newRow("unknown operator") << "Stdmode!=5"
                                      << "";
    QTest::newRow("bare word literal") << "Name=abc"
                                       << "";
}

void TestFilterExpression::errors()
{
    QFETCH(QString, expression);
    QFETCH(QString, mentions);
    try {
        FilterExpression::parse(expression, resolve);
        // Reached only if parse accepted the expression, which these rows must never allow.
        QFAIL("no error");
    } catch (const AppError &e) {
        QVERIFY(!e.text().isEmpty());
        if (!mentions.isEmpty())
            QVERIFY2(e.text().contains(mentions), qPrintable(e.text()));
    }
}

// Runs this test class with the given arguments and returns QTest::qExec's result.
int runFilterExpressionTests(int argc, char **argv)
{
    TestFilterExpression t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_filterexpression.moc"
