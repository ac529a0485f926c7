// The suit list's INI read straight from the file against the same file split
// into lines first, its written bytes and refusals, and attribute texts of the
// fill read the way the plain text path reads them; section headers and
// trimming as the game server reads them, and what a load says about a file
// it could not read whole.
#include "suitfixture.h"

#include "errors.h"

#include <QTest>

using namespace SuitTest;

namespace {

// Sections and entries side by side, so a difference names its place.
QStringList dump(const SuitIni &ini)
{
    // Each section becomes its bracketed name followed by one line per entry, holding the entry
    // kind as an integer, then key and value joined by bars, so a difference in kind, key or value
    // shows on its own line.
    QStringList out;
    for (const SuitIni::Section &s : ini.sections()) {
        out << u'[' + s.name + u']';
        for (const SuitIni::Entry &e : s.entries)
            out << QString::number(int(e.kind)) + u'|' + e.key + u'|' + e.value;
    }
    return out;
}

// UTF-16 little-endian without a byte-order mark.
QByteArray utf16le(const QString &text)
{
    // Each UTF-16 unit is appended low byte first, so 'A' (0x0041) gives 0x41 then 0x00;
    // characters outside the basic plane arrive as two surrogate units and are written as two
    // pairs.
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows of the slot
// of the same name, which then runs once per row and fetches its columns with QFETCH.
class TestSuitIni : public QObject {
    Q_OBJECT
private slots:
    void readMatchesLines_data();
    void readMatchesLines();
    void writtenBytes();
    void writtenReadsBack_data();
    void writtenReadsBack();
    void lineBreakRefused_data();
    void lineBreakRefused();
    void attributeTexts_data();
    void attributeTexts();
    void sectionHeaders_data();
    void sectionHeaders();
    void headerCommentFollowsItsSuit();
    void trimKeepsText_data();
    void trimKeepsText();
    void loadCheck_data();
    void loadCheck();
    void fillInStepsMatchesWholeFill_data();
    void fillInStepsMatchesWholeFill();
};

void TestSuitIni::readMatchesLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Every row must read the same whichever way it is read; the rows cover each line-break kind,
    // blanks, comments, bare keys, entries before any section, names repeated in other case,
    // malformed brackets, '=' inside keys and values, a UTF-8 mark and no bytes at all.
    QTest::newRow("GBK, CR LF") << gbk("[SuiteItems]\r\nCount=1\r\n[0]\r\nSuiteName=龙纹\r\n");
    QTest::newRow("LF only") << gbk("[0]\nSuiteName=龙纹\nHint=甲\n");
    QTest::newRow("CR only") << gbk("[0]\rSuiteName=龙纹\rHint=甲\r");
    QTest::newRow("mixed breaks") << gbk("[0]\r\nA=1\nB=2\rC=3\r\n\r\nD=4");
    QTest::newRow("no final break") << gbk("[0]\r\nSuiteName=龙纹");
    QTest::newRow("one character on the last line") << gbk("[0]\r\nk=v\r\nx");
    QTest::newRow("lone CR at the end") << gbk("[0]\r\nk=v\r");
    QTest::newRow("blank lines and blanks")
        << gbk("\r\n  \r\n[ 0 ]\r\n\t k = v \t\r\n\r\n\r\n  \r\n;c\r\n");
    QTest::newRow("comments and bare keys") << gbk("; top\r\n[0]\r\n;=x\r\n flag \r\n; 注释\r\n");
    QTest::newRow("before the first section") << gbk("k=1\r\nbare\r\n[0]\r\nk=2\r\n");
    QTest::newRow("repeated key, other case") << gbk("[0]\r\nKey=1\r\nkEY=2\r\nkey\r\n");
    QTest::newRow("repeated section, other case") << gbk("[Ab]\r\na=1\r\n[x]\r\n[aB]\r\nb=2\r\n");
    QTest::newRow("odd brackets") << gbk("[0]\r\n[T\r\n]\r\n[]\r\nk=v\r\n[ ]\r\nm=n\r\n");
    QTest::newRow("first = splits") << gbk("[0]\r\n = x \r\nk==v=\r\n");
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") +
                                       QString("[0]\r\n名=值\r\n").toUtf8();
    QTest::newRow("empty") << QByteArray();
}

void TestSuitIni::readMatchesLines()
{
    QFETCH(QByteArray, bytes);
    // readFile decodes and splits the file itself; byLines parses the lines TextFile produced from
    // the same bytes, so a difference in decoding or line splitting shows in the dump or in the
    // rewritten bytes.
    ServerTree tree = ServerTree::empty();
    tree.writeFile("list.txt", bytes);
    const SuitIni direct = SuitIni::readFile(tree.path("list.txt"));
    SuitIni byLines;
    byLines.parse(TextFile::read(tree.path("list.txt")).lines);
    QCOMPARE(dump(direct), dump(byLines));
    QCOMPARE(direct.toBytes(), byLines.toBytes());
}

void TestSuitIni::writtenBytes()
{
    SuitIni ini;
    // Parsing trims around '=', so 'k = 值' is written 'k=值', while a comment, a bare key and a
    // value holding a second '=' come back as they are; a blank line follows each section, the
    // empty one included, so the bytes end with two line breaks.
    ini.parse({"[0]", ";注释", "flag", "k = 值", "[空]", "[1]", "a=b=c"});
    QCOMPARE(ini.toBytes(),
             gbk("[0]\r\n;注释\r\nflag\r\nk=值\r\n\r\n[空]\r\n\r\n[1]\r\na=b=c\r\n\r\n"));
    // An INI with no sections writes no bytes, not even a line break.
    QCOMPARE(SuitIni().toBytes(), QByteArray());
}

void TestSuitIni::writtenReadsBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("GBK") << gbk("[SuiteItems]\r\nCount=1\r\n[0]\r\nSuiteName=龙纹\r\n");
    // Without a byte-order mark the reader must tell UTF-16 from the bytes alone, and the
    // rewritten file must still be read the same way.
    QTest::newRow("UTF-16 without a mark") << utf16le("[0]\r\nSuiteName=龙纹\r\n");
    // Odd in length, so the code page's; written with CR LF, the zero byte
    // would sit where UTF-16 big-endian puts the zero of an ASCII character.
    QTest::newRow("code page with a zero byte") << QByteArray("[a\0b]\nk", 7);
}

// What the reader reads, written and read again, reads the same.
void TestSuitIni::writtenReadsBack()
{
    QFETCH(QByteArray, bytes);
    ServerTree tree = ServerTree::empty();
    tree.writeFile("list.txt", bytes);
    const SuitIni read = SuitIni::readFile(tree.path("list.txt"));
    // An empty read would make the final comparison pass trivially, so the first read must find
    // something.
    QVERIFY(!read.isEmpty());
    // The file is replaced by the reader's own serialisation, in whatever encoding toBytes uses,
    // and read a second time.
    tree.writeFile("list.txt", read.toBytes());
    const SuitIni again = SuitIni::readFile(tree.path("list.txt"));
    QCOMPARE(dump(again), dump(read));
}

void TestSuitIni::lineBreakRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named");  // what the message names
    // A break in a value makes the message name the key; a break in a key makes it name the
    // section; in a section name the break shows as a space inside the quoted name.
    QTest::newRow("LF in a value") << "1"
                                   << "Hint"
                                   << "a\nb"
                                   << "“Hint”";
    QTest::newRow("CR in a value") << "1"
                                   << "Hint"
                                   << "a\rb"
                                   << "“Hint”";
    QTest::newRow("CR LF in a key") << "1"
                                    << "Ke\r\ny"
                                    << "v"
                                    << "节[1]";
    QTest::newRow("LF in a section name") << "甲\n乙"
                                          << "k"
                                          << "v"
                                          << "节名“甲 乙”";
}

void TestSuitIni::lineBreakRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, named);
    SuitIni ini;
    ini.parse({"[0]", "k=v", "[1]", "Hint=h"});
    // writeString accepts the text without throwing; the refusal comes only when the INI is turned
    // into bytes.
    ini.writeString(section, key, value);
    // A valid entry is written after the bad one, so the bad entry is not the last one written.
    ini.writeString(QStringLiteral("2"), QStringLiteral("k"), QStringLiteral("v"));
    try {
        ini.toBytes();
        // Getting here means toBytes returned bytes despite the break, which fails the row.
        QFAIL("written");
    } catch (const AppError &e) {
        // The message must hold both the place the row names and the fixed text 换行符.
        QVERIFY2(e.text().contains(named) && e.text().contains("换行符"), qPrintable(e.text()));
    }
}

void TestSuitIni::attributeTexts_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QStringList>("cells");  // the first cells as shown
    QTest::addColumn<QString>("error");  // part of the message; empty: the fill completes
    // Fourteen zero cells fill the first attribute columns, so the value after them lands in the
    // fifteenth, which the row names treat as an 8-bit column.
    const QString unsigned14 = QStringLiteral("0,").repeated(14);
    QTest::newRow("plain") << "1,20,300,0," << QStringList {"1", "20", "300", "0"} << "";
    QTest::newRow("leading zeros") << "007,00,0,010," << QStringList {"7", "0", "0", "10"} << "";
    QTest::newRow("signs and blanks") << "+5, 6 ,-0,\t9," << QStringList {"5", "6", "0", "9"} << "";
    // 4294967295 is the largest 32-bit unsigned value and fits, as do ten digits with leading
    // zeros; 4294967296 further down is one past it.
    QTest::newRow("ten digits") << "4294967295,0000000001," << QStringList {"4294967295", "1"}
                                << "";
    QTest::newRow("reals in 8-bit columns")
        << unsigned14 + "1.0,2e0," << QStringList(14, "0") + QStringList {"1", "2"} << "";
    // 256 is one past the 8-bit maximum of 255; the message quotes the text as written, so 0256
    // keeps its leading zero.
    QTest::newRow("8-bit past range as written")
        << unsigned14 + "0256," << QStringList() << "“0256”";
    QTest::newRow("8-bit past range, plain") << unsigned14 + "256," << QStringList() << "“256”";
    QTest::newRow("unsigned past range") << "4294967296," << QStringList() << "4294967296";
    QTest::newRow("full width digits") << "１," << QStringList() << "不是整数";
    // Only blanks and control characters are trimmed: a wide space is text,
    // and text is not a number.
    QTest::newRow("full width space before") << "\u30005," << QStringList() << "不是整数";
    QTest::newRow("wide space after, in an 8-bit column")
        << unsigned14 + "1\u3000," << QStringList() << "不是整数";
    // The codes 0x01 and 0x1F around the digit are trimmed, leaving 5.
    QTest::newRow("control characters around") << "\x01"
                                                  "5\x1F,"
                                               << QStringList {"5"} << "";
}

void TestSuitIni::attributeTexts()
{
    QFETCH(QString, attribute);
    QFETCH(QStringList, cells);
    QFETCH(QString, error);
    Rig rig;
    // One suit with one item and the attribute text under test, under a header for one suit.
    rig.write(header(1) + section(0, "龙", items({"甲"}), attribute));
    const SuitFillResult r = rig.load();
    // A row that expects an error must leave the fill incomplete, and a row without one must
    // complete it.
    QCOMPARE(r.complete, error.isEmpty());
    if (!error.isEmpty()) {
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        return;
    }
    // Only the listed leading cells are checked; an empty list checks none.
    for (int k = 0; k < cells.size(); ++k)
        QCOMPARE(rig.cell(0, SuitCol::FirstAttr + k), cells[k]);
}

void TestSuitIni::sectionHeaders_data()
{
    QTest::addColumn<QString>("header");  // the line after the entries of [0]
    QTest::addColumn<QString>("name");  // the section it opens; empty: none, it is an entry
    QTest::addColumn<QString>("written");  // the header as written back
    QTest::newRow("plain") << "[1]"
                           << "1"
                           << "[1]";
    QTest::newRow("comment after a blank") << "[1] ;第二套"
                                           << "1"
                                           << "[1] ;第二套";
    QTest::newRow("comment right after") << "[1];第二套"
                                         << "1"
                                         << "[1];第二套";
    // Blanks inside the brackets are trimmed from the name and text after ']' is kept even without
    // a semicolon, so the header is written back as [1]第二套.
    QTest::newRow("text without a semicolon") << "[ 1 ]第二套"
                                              << "1"
                                              << "[1]第二套";
    // The first ']' ends the name; ']x]' after it is kept as trailing text.
    QTest::newRow("the first bracket ends the name") << "[1]]x]"
                                                     << "1"
                                                     << "[1]]x]";
    QTest::newRow("name of letters") << "[Extra] ;附加"
                                     << "Extra"
                                     << "[Extra] ;附加";
    // Without a closing bracket, or with text before '[', the line is no header and stays an entry
    // of [0].
    QTest::newRow("no closing bracket") << "[1 ;第二套"
                                        << ""
                                        << "";
    QTest::newRow("bracket inside the line") << "k[1]"
                                             << ""
                                             << "";
}

void TestSuitIni::sectionHeaders()
{
    QFETCH(QString, header);
    QFETCH(QString, name);
    QFETCH(QString, written);
    ServerTree tree = ServerTree::empty();
    // The line under test sits between [0]'s entry a=1 and b=2, so where b lands shows whether it
    // opened a section.
    tree.writeFile("list.txt", gbk("[0]\r\na=1\r\n" + header + "\r\nb=2\r\n"));
    const SuitIni ini = SuitIni::readFile(tree.path("list.txt"));
    if (name.isEmpty()) {
        QCOMPARE(ini.sections().size(), 1);
        QCOMPARE(ini.readString("0", "b"), QStringLiteral("2"));
        return;
    }
    QCOMPARE(ini.sections().size(), 2);
    QCOMPARE(ini.readString(name, "b"), QStringLiteral("2"));
    // b belongs to the new section only; [0] no longer holds it.
    QVERIFY(!ini.section("0")->find("b"));
    // Written back, the header keeps its comment on its own line.
    QVERIFY2(ini.toBytes().contains(gbk("\r\n\r\n" + written + "\r\nb=2\r\n")),
             ini.toBytes().constData());
}

// A comment on a suit's header line stays with that suit through load and
// save, also when the suit gets another number.
void TestSuitIni::headerCommentFollowsItsSuit()
{
    Rig rig;
    // The first line of section()'s lines is the suit's header, replaced here by the same header
    // with a comment after it.
    QStringList second = section(1, "二", items({"乙"}), attrs({2}));
    second[0] = "[1] ;第二套";
    rig.write(header(2) + section(0, "一", items({"甲"}), attrs({1})) + second);
    QVERIFY(rig.load().complete);
    // Rows follow suit numbers: row 0 holds suit 一 and row 1 suit 二.
    QCOMPARE(rig.table.recordCount(), 2);
    QCOMPARE(rig.cell(1, SuitCol::Name), QStringLiteral("二"));
    QCOMPARE(rig.cell(0, SuitCol::Name), QStringLiteral("一"));
    rig.save();
    // Saving without edits reproduces the file byte for byte, comment included.
    QCOMPARE(rig.bytes(),
             fileBytes(header(2) + section(0, "一", items({"甲"}), attrs({1})) + second));

    // Suit 0 left out: suit 1 is written as [0], its comment with it.
    rig.table.first();
    // Clearing every slot column of the first row is what leaves suit 0 out of the next save; post
    // commits the edit before saving.
    for (int c = SuitCol::FirstSlot; c < SuitCol::FirstSlot + SuitCol::SlotCount; ++c)
        rig.table.setValue(c, QVariant());
    rig.table.post();
    rig.save();
    QVERIFY2(rig.bytes().contains(gbk("\r\n[0] ;第二套\r\nSuiteName=二\r\n")),
             rig.bytes().constData());
}

void TestSuitIni::trimKeepsText_data()
{
    QTest::addColumn<QString>("line");  // a line of suit 0
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // as the INI reads it; "<none>": no such key
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("cell");  // the suit table's cell after the fill
    // The wide space U+3000 and the no-break space U+00A0 are text, not blanks, so they stay in
    // the INI value and in the cell alike.
    QTest::newRow("wide space begins a hint")
        << "Hint=\u3000套装已激活"
        << "Hint"
        << "\u3000套装已激活" << SuitCol::Hint << "\u3000套装已激活";
    QTest::newRow("wide space ends a name") << "SuiteName=龙\u3000"
                                            << "SuiteName"
                                            << "龙\u3000" << SuitCol::Name << "龙\u3000";
    QTest::newRow("no-break spaces") << "Hint=\u00A0甲\u00A0"
                                     << "Hint"
                                     << "\u00A0甲\u00A0" << SuitCol::Hint << "\u00A0甲\u00A0";
    // The wide space before the key is not trimmed, so the line has no key Hint and the hint cell
    // stays empty.
    QTest::newRow("wide space before the key") << "\u3000Hint=甲"
                                               << "Hint"
                                               << "<none>" << SuitCol::Hint << "";
    QTest::newRow("blanks and tabs") << " \tHint \t= 甲 \t"
                                     << "Hint"
                                     << "甲" << SuitCol::Hint << "甲";
    // Codes 0x01 to 0x1F are trimmed from both ends of key and value, but 0x7F stays.
    QTest::newRow("control characters") << "\x01Hint\x02=\x1F甲\x7F\x03"
                                        << "Hint"
                                        << "甲\x7F" << SuitCol::Hint << "甲\x7F";
    // The wide space stays in the colour text, and the cell then shows 215, while the blanks and
    // tabs around 10 in the next row are trimmed and the cell shows 10.
    QTest::newRow("wide space before a colour") << "ItemColor=\u300010"
                                                << "ItemColor"
                                                << "\u300010" << SuitCol::ItemColor << "215";
    QTest::newRow("blanks around a colour") << "ItemColor= \t10\t"
                                            << "ItemColor"
                                            << "10" << SuitCol::ItemColor << "10";
}

void TestSuitIni::trimKeepsText()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, column);
    QFETCH(QString, cell);
    Rig rig;
    // UTF-8 with its mark: the no-break space has no GBK form.
    const QString text = "[SuiteItems]\r\nCount=1\r\n[0]\r\nUseItems=甲,\r\n" + line + "\r\n";
    rig.tree.writeFile(rig.rel(), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    QVERIFY(rig.load().complete);
    // The entry is looked up in the INI the load left in the rig, so the value is checked as the
    // reader stored it, apart from what the fill makes of it.
    const SuitIni::Entry *e = rig.ini.section("0")->find(key);
    if (value == u"<none>")
        QVERIFY(!e);
    else {
        QVERIFY(e);
        QCOMPARE(e->value, value);
    }
    // The cell is compared even when the key is missing, expecting an empty cell then.
    QCOMPARE(rig.cell(0, column), cell);
}

void TestSuitIni::loadCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("suitList");
    QTest::addColumn<QStringList>("unread");
    QTest::addColumn<QStringList>("said");  // parts of the warning; none: no warning
    const QStringList two =
        section(0, "一", items({"甲"}), attrs({1})) + section(1, "二", items({"乙"}), attrs({2}));
    const QStringList none;
    // A whole read, a header with no suits, an empty file and blank lines all count as a suit list
    // with nothing unread and no warning.
    QTest::newRow("read whole") << fileBytes(header(2) + two) << true << none << none;
    QTest::newRow("no suits yet") << fileBytes(header(0)) << true << none << none;
    QTest::newRow("empty file") << QByteArray() << true << none << none;
    QTest::newRow("blank lines") << QByteArray("\r\n \t\r\n") << true << none << none;
    // Lines of another format, or only sections other than suits, mark the file as no suit list.
    QTest::newRow("lines of another file")
        << fileBytes({"3 100 200 鸡 10 20 1", "3 150 250 鹿 5 20 1"}) << false << none
        << QStringList {"不是套装文件", "按GBK读取"};
    QTest::newRow("other sections only") << fileBytes({"[GameConf]", "GameName=传奇"}) << false
                                         << none << QStringList {"不是套装文件"};
    // Count's value keeps its comment or wide space and so is not an integer; both suits then stay
    // unread and the warning names them.
    QTest::newRow("Count with a comment")
        << fileBytes(QStringList {"[SuiteItems]", "Count=2 ;two", ""} + two) << true
        << QStringList {"0", "1"} << QStringList {"2个", "“2 ;two”不是整数", "[0]、[1]"};
    QTest::newRow("Count with a wide space")
        << fileBytes(QStringList {"[SuiteItems]", "Count=\u30002", ""} + two) << true
        << QStringList {"0", "1"} << QStringList {"不是整数"};
    QTest::newRow("no SuiteItems section") << fileBytes(two) << true << QStringList {"0", "1"}
                                           << QStringList {"没有[SuiteItems]节", "按GBK读取"};
    QTest::newRow("SuiteItems without Count")
        << fileBytes(QStringList {"[SuiteItems]", ""} + two) << true << QStringList {"0", "1"}
        << QStringList {"没有Count"};
    // With Count=1 and three suits, [1] and [2] lie past Count and are listed as unread.
    QTest::newRow("Count too small")
        << fileBytes(header(1) + two + section(2, "三", items({"丙"}), attrs({3}))) << true
        << QStringList {"1", "2"} << QStringList {"2个", "Count=1", "[1]、[2]"};
    // 2147483647, the largest 32-bit signed value, is still a suit number; one more, or a leading
    // zero, makes the file no suit list.
    QTest::newRow("the highest suit number")
        << fileBytes(header(1) + section(0, "一", items({"甲"}), attrs({1})) +
                     QStringList {"[2147483647]", "k=1", ""})
        << true << QStringList {"2147483647"} << QStringList {"1个", "[2147483647]"};
    QTest::newRow("past the highest suit number") << fileBytes({"[2147483648]", "k=1"}) << false
                                                  << none << QStringList {"不是套装文件"};
    QTest::newRow("a number with a leading zero")
        << fileBytes({"[01]", "k=1"}) << false << none << QStringList {"不是套装文件"};
    QTest::newRow("UTF-16 without a mark, Count too small")
        << utf16le((header(1) + two).join("\r\n")) << true << QStringList {"1"}
        << QStringList {"UTF-16LE（没有字节顺序标记"};
}

// What the load says about a file it could not read whole, and when it keeps
// quiet.
void TestSuitIni::loadCheck()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, suitList);
    QFETCH(QStringList, unread);
    QFETCH(QStringList, said);
    Rig rig;
    rig.tree.writeFile(rig.rel(), bytes);
    rig.load();
    // CheckSuitList looks at the INI the load left in the rig, together with the file's path.
    const SuitListCheck check = CheckSuitList(rig.ini, rig.path);
    QCOMPARE(check.suitList, suitList);
    QCOMPARE(check.unread, unread);
    // An empty said list requires an empty warning; otherwise each listed part must appear in it.
    QCOMPARE(check.warning.isEmpty(), said.isEmpty());
    for (const QString &part : said)
        QVERIFY2(check.warning.contains(part), qPrintable(check.warning));
}

void TestSuitIni::fillInStepsMatchesWholeFill_data()
{
    QTest::addColumn<int>("perStep");
    QTest::addColumn<int>("badSuit");  // -1: every value fits
    QTest::addColumn<int>("rows");
    // Steps of one, three and a thousand sections must all match the whole fill.
    QTest::newRow("one suit a step") << 1 << -1 << 26;
    QTest::newRow("three a step") << 3 << -1 << 26;
    QTest::newRow("all in one step") << 1000 << -1 << 26;
    // Suit 17's colour set to 999 stops the fill with an error, and 14 rows are expected; with the
    // bad value in suit 0, none.
    QTest::newRow("bad value, one a step") << 1 << 17 << 14;
    QTest::newRow("bad value, four a step") << 4 << 17 << 14;
    QTest::newRow("bad value at the first suit") << 5 << 0 << 0;
}

void TestSuitIni::fillInStepsMatchesWholeFill()
{
    QFETCH(int, perStep);
    QFETCH(int, badSuit);
    QFETCH(int, rows);
    // Gaps in the numbers, a suit without items, a number past Count, kept keys.
    QStringList lines = header(30);
    for (int n = 0; n < 32; ++n) {
        // Numbers 4, 13, 22 and 31 are skipped, so 28 sections are written under Count=30, and
        // number 30 lies past Count.
        if (n % 9 == 4)
            continue;
        QStringList s = section(n, QStringLiteral("套装%1").arg(n),
                                n == 12 ? QString() : items({QStringLiteral("剑%1").arg(n)}),
                                attrs({n, 2 * n}));
        // Only the bad suit's ItemColor=10 line is replaced, and the error must name that suit's
        // number.
        if (n == badSuit)
            s.replace(s.indexOf(QStringLiteral("ItemColor=10")), QStringLiteral("ItemColor=999"));
        // Suits 0, 6, 12, 18, 24 and 30 get an Extra key inserted as their third line.
        if (n % 6 == 0)
            s.insert(2, QStringLiteral("Extra=%1").arg(n));
        lines += s;
    }
    Rig rig;
    rig.write(lines);
    // load fills the rig's own table in one go; the stepped fill below uses a fresh table and
    // suite over the same INI.
    const SuitFillResult whole = rig.load();

    Dataset table(QStringLiteral("UniMemTable1"));
    TSuite suite;
    SuitViewFill fill(rig.ini, table, suite);
    int steps = 0;
    // step returns false while work remains, so steps counts the calls before the last; finish
    // runs after it.
    while (!fill.step(perStep))
        ++steps;
    fill.finish();
    // With one suit a step the 28 sections need fewer than 40 calls, so a step that makes no
    // progress fails here instead of looping on.
    QVERIFY(steps < 40);
    const SuitFillResult &r = fill.result();
    QCOMPARE(r.complete, badSuit < 0);
    QCOMPARE(r.complete, whole.complete);
    QCOMPARE(r.error, whole.error);
    QCOMPARE(r.rows, rows);
    QCOMPARE(whole.rows, rows);
    QCOMPARE(r.error.contains(QStringLiteral("[%1]").arg(badSuit)), badSuit >= 0);
    // Cout takes the header's Count of 30, not the number of sections written.
    QCOMPARE(suite.Cout, 30);
    QCOMPARE(table.recordCount(), rig.table.recordCount());
    for (int row = 0; row < table.recordCount(); ++row)
        for (int c = 0; c < SuitCol::Count; ++c)
            QCOMPARE(table.textAt(row, c), rig.table.textAt(row, c));
    // After the fill the table's current record is the first one.
    if (table.recordCount() > 0)
        QCOMPARE(table.recNo(), 0);
}

QTEST_GUILESS_MAIN(TestSuitIni)
#include "test_suitini.moc"
