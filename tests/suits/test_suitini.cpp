// The suit list's INI read straight from the file against the same file split
// into lines first, its written bytes and refusals, and attribute texts of the
// fill read the way the plain text path reads them.
#include "suitfixture.h"

#include "errors.h"

#include <QTest>

using namespace SuitTest;

namespace {

// Sections and entries side by side, so a difference names its place.
QStringList dump(const SuitIni &ini)
{
    QStringList out;
    for (const SuitIni::Section &s : ini.sections()) {
        out << u'[' + s.name + u']';
        for (const SuitIni::Entry &e : s.entries)
            out << QString::number(int(e.kind)) + u'|' + e.key + u'|' + e.value;
    }
    return out;
}

}  // namespace

class TestSuitIni : public QObject {
    Q_OBJECT
private slots:
    void readMatchesLines_data();
    void readMatchesLines();
    void writtenBytes();
    void lineBreakRefused_data();
    void lineBreakRefused();
    void attributeTexts_data();
    void attributeTexts();
};

void TestSuitIni::readMatchesLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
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
    ini.parse({"[0]", ";注释", "flag", "k = 值", "[空]", "[1]", "a=b=c"});
    QCOMPARE(ini.toBytes(),
             gbk("[0]\r\n;注释\r\nflag\r\nk=值\r\n\r\n[空]\r\n\r\n[1]\r\na=b=c\r\n\r\n"));
    QCOMPARE(SuitIni().toBytes(), QByteArray());
}

void TestSuitIni::lineBreakRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named");  // what the message names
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
    ini.writeString(section, key, value);
    ini.writeString(QStringLiteral("2"), QStringLiteral("k"), QStringLiteral("v"));
    try {
        ini.toBytes();
        QFAIL("written");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(named) && e.text().contains("换行符"), qPrintable(e.text()));
    }
}

void TestSuitIni::attributeTexts_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QStringList>("cells");  // the first cells as shown
    QTest::addColumn<QString>("error");  // part of the message; empty: the fill completes
    const QString unsigned14 = QStringLiteral("0,").repeated(14);
    QTest::newRow("plain") << "1,20,300,0," << QStringList {"1", "20", "300", "0"} << "";
    QTest::newRow("leading zeros") << "007,00,0,010," << QStringList {"7", "0", "0", "10"} << "";
    QTest::newRow("signs and blanks") << "+5, 6 ,-0,\t9," << QStringList {"5", "6", "0", "9"} << "";
    QTest::newRow("ten digits") << "4294967295,0000000001," << QStringList {"4294967295", "1"}
                                << "";
    QTest::newRow("reals in 8-bit columns")
        << unsigned14 + "1.0,2e0," << QStringList(14, "0") + QStringList {"1", "2"} << "";
    QTest::newRow("8-bit past range as written")
        << unsigned14 + "0256," << QStringList() << "“0256”";
    QTest::newRow("8-bit past range, plain") << unsigned14 + "256," << QStringList() << "“256”";
    QTest::newRow("unsigned past range") << "4294967296," << QStringList() << "4294967296";
    QTest::newRow("full width digits") << "１," << QStringList() << "不是整数";
}

void TestSuitIni::attributeTexts()
{
    QFETCH(QString, attribute);
    QFETCH(QStringList, cells);
    QFETCH(QString, error);
    Rig rig;
    rig.write(header(1) + section(0, "龙", items({"甲"}), attribute));
    const SuitFillResult r = rig.load();
    QCOMPARE(r.complete, error.isEmpty());
    if (!error.isEmpty()) {
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        return;
    }
    for (int k = 0; k < cells.size(); ++k)
        QCOMPARE(rig.cell(0, SuitCol::FirstAttr + k), cells[k]);
}

QTEST_GUILESS_MAIN(TestSuitIni)
#include "test_suitini.moc"
