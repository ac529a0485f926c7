/*
 * Checks the shared helper functions against tables of inputs and expected results: token
 * splitting, bracket extraction, prefix comparison with ASCII case folded, integer clamping,
 * rounding with clamping, file listing, script section reading, empty-text defaults and reading a
 * version out of a program file. Each _data function fills the rows that its test function of the
 * same name reads one at a time through QFETCH. File tests build their input inside a fresh
 * QTemporaryDir through writeBytes. Helpers that fill a list get one that already holds an entry,
 * so the tests can check that they append and never clear it.
 */
#include "errors.h"
#include "helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

namespace {
// Creates any missing parent folders first. A failed QVERIFY or QCOMPARE here returns only from
// this helper: the failure is recorded and the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Built at run time so the test binary itself carries no second marker.
QByteArray marker()
{
    // The two halves joined give the text that GetExeVersion looks for just before a dotted
    // version number.
    return QByteArray("KORVEL_FILE") + QByteArray("_VERSION=");
}
}  // namespace

class TestHelpers : public QObject {
    Q_OBJECT

private slots:
    void splitFirst_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("rest");
        // Leading separators are skipped, the token runs up to the next separator, and exactly
        // that one separator is dropped: "  12/300 name" gives "12" and "300 name".
        QTest::newRow("leading blanks, slash ends token") << "  12/300 name"
                                                          << "12"
                                                          << "300 name";
        QTest::newRow("only separators") << "//"
                                         << ""
                                         << "";
        QTest::newRow("mixed separators only") << " /\t "
                                               << ""
                                               << "";
        QTest::newRow("no separator") << "abc"
                                      << "abc"
                                      << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("one separator consumed, next kept") << "a//b"
                                                           << "a"
                                                           << "/b";
        QTest::newRow("separator at end") << "a/"
                                          << "a"
                                          << "";
        QTest::newRow("several tokens") << "a b//c\t\td/"
                                        << "a"
                                        << "b//c\t\td/";
        QTest::newRow("tab") << "\t12\tabc def"
                             << "12"
                             << "abc def";
        // 20478 characters are still one token. From 20479 on, the rows expect both parts empty,
        // even when a separator could split the text, as in "a/" plus 20477 x's, which is 20479
        // characters in all.
        QTest::newRow("below limit") << QString(20478, u'x') << QString(20478, u'x') << "";
        QTest::newRow("at limit") << QString(20479, u'x') << ""
                                  << "";
        QTest::newRow("at limit with separators") << ("a/" + QString(20477, u'x')) << ""
                                                  << "";
    }
    void splitFirst()
    {
        QFETCH(QString, s);
        QFETCH(QString, token);
        QFETCH(QString, rest);
        // The separators are slash, space and tab.
        const auto [t, r] = SplitFirst(s, QStringLiteral("/ \t"));
        QCOMPARE(t, token);
        QCOMPARE(r, rest);
    }
    // The walk over one text gives the tokens and rests of SplitFirst applied
    // to its own rest again and again.
    void splitFirstAt_data() { splitFirst_data(); }
    void splitFirstAt()
    {
        QFETCH(QString, s);
        const QString separators = QStringLiteral("/ \t");
        QString rest = s;
        qsizetype pos = 0;
        // Eight steps go past the last token of every row (at most four, in "several tokens"), so
        // the walk is also checked after the text is used up.
        for (int step = 0; step < 8; ++step) {
            const auto [t, r] = SplitFirst(rest, separators);
            // pos is moved forward in place past the separator that was consumed, so the unread
            // part of s must equal the rest that SplitFirst returned.
            const QStringView token = SplitFirstAt(s, pos, separators);
            QCOMPARE(token.toString(), t);
            QCOMPARE(QStringView(s).sliced(pos).toString(), r);
            rest = r;
        }
    }

    void extractBracketed_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("rest");
        // Inner is the text between the first '[' and the next ']' after it, and rest starts just
        // after that ']'.
        QTest::newRow("include line with label") << "#CALL [\\Monster\\common.txt] @drop"
                                                 << "\\Monster\\common.txt"
                                                 << " @drop";
        // With no ']' after the '[', inner is empty and rest keeps the text from that '[' on. With
        // no '[' at all, as in "ab]c", both parts are empty.
        QTest::newRow("no closing bracket") << "#CALL [abc def"
                                            << ""
                                            << "[abc def";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("single open") << "["
                                     << ""
                                     << "[";
        QTest::newRow("single other") << "x"
                                      << ""
                                      << "";
        QTest::newRow("single close") << "]"
                                      << ""
                                      << "";
        QTest::newRow("no open") << "ab]c"
                                 << ""
                                 << "";
        QTest::newRow("empty brackets") << "[]"
                                        << ""
                                        << "";
        QTest::newRow("first pair only") << "a[b]c[d]"
                                         << "b"
                                         << "c[d]";
        QTest::newRow("close before open") << "]a[b"
                                           << ""
                                           << "[b";
        QTest::newRow("open at end") << "a["
                                     << ""
                                     << "[";
        // Only the first '[' opens, so a second '[' becomes part of the inner text.
        QTest::newRow("nested open") << "[[a]b"
                                     << "[a"
                                     << "b";
    }
    void extractBracketed()
    {
        QFETCH(QString, s);
        QFETCH(QString, inner);
        QFETCH(QString, rest);
        const auto [i, r] = ExtractBracketed(s, u'[', u']');
        QCOMPARE(i, inner);
        QCOMPARE(r, rest);
    }

    void sameLeadingText_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("same");
        // The first n characters are compared with ASCII letters matched regardless of case. At n
        // = 6 the second text "#CALL" is too short, so the result is false.
        QTest::newRow("#call vs #CALL, 5") << "#call [x.txt]"
                                           << "#CALL" << 5 << true;
        QTest::newRow("#call vs #CALL, 6") << "#call [x.txt]"
                                           << "#CALL" << 6 << false;
        // Zero or negative n gives false, even for equal texts.
        QTest::newRow("n zero") << "abc"
                                << "abc" << 0 << false;
        QTest::newRow("n negative") << "abc"
                                    << "abc" << -1 << false;
        QTest::newRow("first text too short") << "ab"
                                              << "abc" << 3 << false;
        QTest::newRow("only leading part compared") << "abX"
                                                    << "ABy" << 2 << true;
        QTest::newRow("differs within n") << "abX"
                                          << "ABy" << 3 << false;
        // Non-ASCII letters must match exactly. '{' and '[' differ by 0x20, and so do '`' and '@',
        // just like an ASCII case pair, but they must not be folded together.
        QTest::newRow("non-ASCII letters exact") << "é"
                                                 << "É" << 1 << false;
        QTest::newRow("brace is not a bracket") << "{x"
                                                << "[x" << 1 << false;
        QTest::newRow("backquote is not at") << "`"
                                             << "@" << 1 << false;
        QTest::newRow("Chinese equal") << "怪物A"
                                       << "怪物a" << 3 << true;
    }
    void sameLeadingText()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, n);
        QFETCH(bool, same);
        QCOMPARE(SameLeadingText(a, b, n), same);
        // Both argument orders must agree.
        QCOMPARE(SameLeadingText(b, a, n), same);
    }

    void clampInt_data()
    {
        QTest::addColumn<int>("v");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("result");
        QTest::newRow("inside") << 5 << 0 << 10 << 5;
        QTest::newRow("below") << -1 << 0 << 10 << 0;
        QTest::newRow("above") << 11 << 0 << 10 << 10;
        QTest::newRow("at hi") << 10 << 0 << 10 << 10;
        QTest::newRow("lo equals hi") << 5 << 3 << 3 << 3;
        // When lo is above hi, the rows expect lo to be tested first: 5 is below 10, so it gives
        // 10. 20 is not below 10 but is above 0, so it gives 0.
        QTest::newRow("lo above hi, v below lo") << 5 << 10 << 0 << 10;
        QTest::newRow("lo above hi, v above lo") << 20 << 10 << 0 << 0;
    }
    void clampInt()
    {
        QFETCH(int, v);
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(int, result);
        QCOMPARE(ClampInt(v, lo, hi), result);
    }

    void roundClamp_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("result");
        // Halves round to the nearest even integer: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
        QTest::newRow("2.5 to even 2") << 2.5 << 0 << 10 << 2;
        QTest::newRow("3.5 to even 4") << 3.5 << 0 << 10 << 4;
        QTest::newRow("0.5 to 0") << 0.5 << 0 << 10 << 0;
        QTest::newRow("-2.5 to -2") << -2.5 << -10 << 10 << -2;
        QTest::newRow("-3.5 to -4") << -3.5 << -10 << 10 << -4;
        QTest::newRow("2.4 down") << 2.4 << 0 << 10 << 2;
        QTest::newRow("2.6 up") << 2.6 << 0 << 10 << 3;
        QTest::newRow("below lo") << -0.4 << 1 << 10 << 1;
        QTest::newRow("above hi") << 9.6 << 0 << 9 << 9;
        // 9.5 rounds to the even 10 and is then clamped to 9.
        QTest::newRow("tie above hi") << 9.5 << 0 << 9 << 9;
        QTest::newRow("lo equals hi") << 100.0 << 7 << 7 << 7;
        // Values far outside int, and infinity, give the nearer bound and never overflow.
        QTest::newRow("huge") << 1e12 << 0 << 100 << 100;
        QTest::newRow("minus infinity")
            << -std::numeric_limits<double>::infinity() << -5 << 5 << -5;
        // 1000001.5 is exact in a double, and its even neighbour is 1000002.
        QTest::newRow("large tie") << 1000001.5 << 0 << 2000000 << 1000002;
    }
    void roundClamp()
    {
        QFETCH(double, x);
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(int, result);
        QCOMPARE(RoundClamp(x, lo, hi), result);
    }
    void roundClampRejectsNaN()
    {
        // NaN has no place between the bounds, so AppError is thrown instead of a number.
        QVERIFY_THROWS_EXCEPTION(AppError, RoundClamp(std::nan(""), 0, 10));
    }

    void listFileNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        // Mode 1 lists only the folder's own files, and mode 0 adds files from subfolders at any
        // depth. Entries are bare names without a folder part, and "*.txt" matches "B.TXT", so
        // matching ignores case. Any other mode lists nothing.
        QTest::newRow("folder only") << 1 << "*.txt" << QStringList {"a.txt", "B.TXT"};
        QTest::newRow("with subfolders")
            << 0 << "*.txt" << QStringList {"a.txt", "B.TXT", "d.txt", "e.txt"};
        QTest::newRow("other mode") << 2 << "*.txt" << QStringList {};
        QTest::newRow("negative mode") << -1 << "*.txt" << QStringList {};
        QTest::newRow("question mark") << 1 << "?.dat" << QStringList {"c.dat"};
        QTest::newRow("all files") << 1 << "*" << QStringList {"a.txt", "B.TXT", "c.dat"};
    }
    void listFileNames()
    {
        QFETCH(int, mode);
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeBytes(dir.filePath("a.txt"), "1");
        writeBytes(dir.filePath("B.TXT"), "2");
        writeBytes(dir.filePath("c.dat"), "3");
        writeBytes(dir.filePath("sub/d.txt"), "4");
        writeBytes(dir.filePath("sub/deeper/e.txt"), "5");
        QVERIFY(QDir(dir.path()).mkpath("folder.txt"));  // a folder is never listed

        QStringList list {"kept"};
        // The folder is passed with a trailing slash. The returned count must equal the list's
        // whole size, the kept entry included, not only the number of names found.
        const int count = ListFileNames(list, dir.path() + "/", pattern, mode);
        QCOMPARE(count, list.count());
        QCOMPARE(list.takeFirst(), QStringLiteral("kept"));
        // Sorting without regard to case makes the check independent of the order in which the
        // folder is read.
        list.sort(Qt::CaseInsensitive);
        QCOMPARE(list, expected);
    }
    void listFileNamesMissingFolder()
    {
        QStringList list {"x"};
        // A missing folder adds nothing, and the count is the one entry already in the list.
        QCOMPARE(ListFileNames(list, "/nonexistent/korvel/folder", "*.txt", 1), 1);
    }

    void readScriptSection_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QStringList>("appended");
        const QByteArray script = "; triggers\r\n"
                                  "[@Other]\r\n"
                                  "#IF\r\n"
                                  "  [@StdModeFunc1]  \r\n"
                                  "{\r\n"
                                  "  #IF\r\n"
                                  "\r\n"
                                  "  #ACT\r\n"
                                  "  { inline brace line\r\n"
                                  "  GIVE \xBD\xF0\xB1\xD2 1\r\n"  // GBK 金币
                                  "  }\r\n"
                                  "  after\r\n";
        // Lines come back trimmed. The empty line and every line starting with '{' are left out,
        // and the first line starting with '}' ends the section, so "after" is never read. Lines
        // before the header are ignored.
        QTest::newRow("section with braces")
            << script << "@StdModeFunc1" << true
            << QStringList {"[@StdModeFunc1]", "#IF", "#ACT", "GIVE 金币 1"};
        QTest::newRow("header without regard to case")
            << script << "@stdmodefunc1" << true
            << QStringList {"[@StdModeFunc1]", "#IF", "#ACT", "GIVE 金币 1"};
        // A "[@" line ends the section even without a '}', but a plain "[B]" line is kept. A lone
        // LF or a lone CR also ends a line.
        QTest::newRow("ends at next label")
            << QByteArray("[@A]\nx\n[@B]\ny\n}\n") << "@A" << true << QStringList {"[@A]", "x"};
        QTest::newRow("plain section does not end")
            << QByteArray("[@A]\rx\r[B]\r}\r") << "@A" << true << QStringList {"[@A]", "x", "[B]"};
        // Reaching the end of the file before a '}' returns false, but the lines read so far stay
        // in the list.
        QTest::newRow("file ends first")
            << QByteArray("[@A]\r\nx\r\ny") << "@A" << false << QStringList {"[@A]", "x", "y"};
        QTest::newRow("no header") << script << "@Missing" << false << QStringList {};
        // The header must be the whole line apart from blanks around it. When it is not, nothing
        // is appended.
        QTest::newRow("header must be the whole line")
            << QByteArray("x [@A]\r\ny\r\n}\r\n") << "@A" << false << QStringList {};
        // Only the first matching section is read.
        QTest::newRow("first matching header")
            << QByteArray("[@A]\r\none\r\n}\r\n[@A]\r\ntwo\r\n}\r\n") << "@A" << true
            << QStringList {"[@A]", "one"};
    }
    void readScriptSection()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(bool, found);
        QFETCH(QStringList, appended);
        QTemporaryDir dir;
        const QString file = dir.filePath("QFunction-0.txt");
        writeBytes(file, content);
        QStringList list {"kept"};
        // The return value says whether the section was closed. Lines read are appended even when
        // it is false.
        QCOMPARE(ReadScriptSection(file, section, list), found);
        QCOMPARE(list.takeFirst(), QStringLiteral("kept"));
        QCOMPARE(list, appended);
    }
    void readScriptSectionMissingFile()
    {
        QStringList list;
        // A file that cannot be opened gives false and leaves the list untouched.
        QVERIFY(!ReadScriptSection("/nonexistent/korvel/QFunction-0.txt", "@A", list));
        QVERIFY(list.isEmpty());
    }

    void emptyTo()
    {
        // Only the empty text is replaced, so a single blank is kept as it is.
        QCOMPARE(EmptyToZero(""), QStringLiteral("0"));
        QCOMPARE(EmptyToZero(" "), QStringLiteral(" "));
        QCOMPARE(EmptyToDefault("", "d"), QStringLiteral("d"));
        QCOMPARE(EmptyToDefault("x", "d"), QStringLiteral("x"));
    }

    void exeVersionOfThisProgram()
    {
        // The version written into this test program, found by the same marker search, must equal
        // the one the build defines.
        QCOMPARE(GetExeVersion(QCoreApplication::applicationFilePath()),
                 QStringLiteral(KORVEL_EXPECTED_VERSION));
    }

    void exeVersionOfFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("version");
        // The explicit length 15 keeps the embedded zero bytes, which would otherwise end the
        // literal early.
        const QByteArray junk("\x7f"
                              "ELF\0\0\x01garbage",
                              15);
        // The version is taken right after the marker, and the zero bytes that follow it end the
        // version.
        QTest::newRow("marker in the middle")
            << junk + marker() + "1.20.300.4000" + QByteArray(3, '\0') + junk << "1.20.300.4000";
        // A marker without a valid version after it does not end the search: the next marker is
        // tried.
        QTest::newRow("near miss before the marker") << marker() + "x" + junk + marker() + "5.6.7.8"
                                                     << "5.6.7.8";
        // The rows expect exactly four numbers, each at most 65535. Three numbers, or 70000, give
        // an empty result.
        QTest::newRow("three numbers only") << junk + marker() + "1.2.3"
                                            << "";
        QTest::newRow("number above 16 bits") << marker() + "70000.1.1.1"
                                              << "";
        QTest::newRow("largest numbers") << marker() + "65535.0.65535.0"
                                         << "65535.0.65535.0";
        QTest::newRow("no marker") << junk << "";
        QTest::newRow("empty file") << QByteArray() << "";
    }
    void exeVersionOfFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, version);
        QTemporaryDir dir;
        const QString file = dir.filePath("program");
        writeBytes(file, bytes);
        QCOMPARE(GetExeVersion(file), version);
    }
    void exeVersionUnreadable()
    {
        QTemporaryDir dir;
        // A missing file or a folder gives "-1", which differs from the empty result for a
        // readable file that has no version.
        QCOMPARE(GetExeVersion(dir.filePath("missing.exe")), QStringLiteral("-1"));
        QCOMPARE(GetExeVersion(dir.path()), QStringLiteral("-1"));
    }
};

// The common test main calls this. It returns the result of qExec, which is nonzero when any test
// function failed.
int runHelpersTests(int argc, char **argv)
{
    TestHelpers t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_helpers.moc"
