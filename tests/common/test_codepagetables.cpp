// The code page tables against Qt's own converter: every byte, every two-byte
// sequence and every character of the tables converts as Qt converts it, what
// Qt reads as one two-byte character of GBK is in the tables, and whole texts
// with and without what the tables leave to Qt come out of TextFile as Qt
// gives them (refusals included).
#include "codepagetables.h"
#include "errors.h"
#include "scopedenv.h"
#include "textfile.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <memory>
#include <optional>

namespace {

constexpr auto kFlags =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

// Qt's result, or nothing when it raises its error flag.
std::optional<QString> qtDecode(const QByteArray &name, QByteArrayView bytes)
{
    QStringDecoder d(name.constData(), kFlags);
    const QString text = d.decode(bytes);
    if (d.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> qtEncode(const QByteArray &name, QStringView text)
{
    QStringEncoder e(name.constData(), kFlags);
    const QByteArray bytes = e.encode(text);
    if (e.hasError())
        return std::nullopt;
    return bytes;
}

}  // namespace

class TestCodePageTables : public QObject {
    Q_OBJECT
private slots:
    void agreeWithQt_data();
    void agreeWithQt();
    void gbkTwoByteCharactersAreInTheTables();
    void wholeTextsConvertAsQtConverts_data();
    void wholeTextsConvertAsQtConverts();
};

void TestCodePageTables::agreeWithQt_data()
{
    QTest::addColumn<QByteArray>("codePage");
    for (const char *name : {"GBK", "GB18030", "Big5", "Shift_JIS", "EUC-KR"})
        QTest::newRow(name) << QByteArray(name);
}

void TestCodePageTables::agreeWithQt()
{
    QFETCH(QByteArray, codePage);
    const auto tables = CodePageTables::forCodePage(codePage);
    if (codePage == "GBK")
        QVERIFY(tables);
    if (!tables)
        return;  // left to Qt whole
    // Every decode and encode runs through a fresh converter of Qt's: a reused
    // one would keep an earlier error.
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = -1; trail < 256; ++trail) {
            const char bytes[2] = {char(lead), char(trail)};
            const QByteArrayView seq(bytes, trail < 0 ? 1 : 2);
            const int c = tables->decodeOne(seq);
            if (c < 0)
                continue;
            const auto qt = qtDecode(codePage, seq);
            QVERIFY2(qt && *qt == QString(QChar(c)),
                     qPrintable(QStringLiteral("%1 %2").arg(lead, 0, 16).arg(trail, 0, 16)));
        }
    }
    for (int u = 0; u < 0x10000; ++u) {
        const char16_t c = char16_t(u);
        const QByteArray mine = tables->encodeOne(c);
        if (mine.isEmpty())
            continue;
        QVERIFY(!QChar::isSurrogate(c));
        const auto qt = qtEncode(codePage, QStringView(&c, 1));
        QVERIFY2(qt && *qt == mine, qPrintable(QString::number(u, 16)));
    }
}

void TestCodePageTables::gbkTwoByteCharactersAreInTheTables()
{
    // What Qt reads as one character and writes back as the same two bytes
    // takes the quick way: the tables must not leave GBK text to Qt.
    const auto tables = CodePageTables::forCodePage("GBK");
    QVERIFY(tables);
    for (int lead = 0x81; lead < 0xFF; ++lead) {
        for (int trail = 0x40; trail < 0xFF; ++trail) {
            const char bytes[2] = {char(lead), char(trail)};
            const QByteArrayView seq(bytes, 2);
            const auto text = qtDecode("GBK", seq);
            if (!text || text->size() != 1 || text->at(0) == QChar(0xFFFD))
                continue;
            const auto back = qtEncode("GBK", *text);
            if (!back || *back != seq)
                continue;
            QCOMPARE(tables->decodeOne(seq), int(text->at(0).unicode()));
            QCOMPARE(tables->encodeOne(text->at(0).unicode()), *back);
        }
    }
}

void TestCodePageTables::wholeTextsConvertAsQtConverts_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");  // encoded, then its bytes decoded
    QTest::addColumn<QByteArray>("bytes");  // decoded

    const QByteArray gbk = QByteArray("[0]\r\nSuiteName=") + QByteArray("\xCC\xD7\xD7\xB0", 4);
    QTest::newRow("GBK text") << QByteArray("GBK") << QStringLiteral("套装=屠龙刀,€ ;x\t") << gbk;
    QTest::newRow("GBK euro byte")
        << QByteArray("GBK") << QStringLiteral("€") << QByteArray("a\x80z");
    QTest::newRow("GBK not in code page")
        << QByteArray("GBK") << QStringLiteral("剑ก剑") << QByteArray("\xFF\xFE");
    QTest::newRow("GBK ASCII runs around")
        << QByteArray("GBK") << QStringLiteral("Attribute=0,1,2,套0,1,2,3ก,4,5")
        << QByteArray("Count=2000\r\n\xCC\xD7Hint=xyz");
    QTest::newRow("GBK lone surrogate")
        << QByteArray("GBK") << QString(QChar(0xD800)) + QStringLiteral("a")
        << QByteArray("\xCC", 1);
    QTest::newRow("GBK emoji") << QByteArray("GBK") << QStringLiteral("a😀")
                               << QByteArray("\x81\x07", 2);
    QTest::newRow("GBK control byte")
        << QByteArray("GBK") << QStringLiteral("a\x1A") << QByteArray("a\x1A\x00", 3);
    QTest::newRow("GB18030 four bytes")
        << QByteArray("GB18030") << QStringLiteral("剑😀ก")
        << QByteArray("\xBD\xA3\x81\x30\x81\x30\x95\x32\x82\x36", 10);
    QTest::newRow("GB18030 cut off")
        << QByteArray("GB18030") << QStringLiteral("€") << QByteArray("\xBD\xA3\x81\x30", 4);
    QTest::newRow("Big5") << QByteArray("Big5") << QStringLiteral("劍a") << QByteArray("\xBC\x43");
}

void TestCodePageTables::wholeTextsConvertAsQtConverts()
{
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const ScopedEnv env("KORVEL_CODEPAGE", codePage);

    const auto qtBytes = qtEncode(codePage, text);
    QByteArray mine;
    bool refused = false;
    try {
        mine = TextFile::encodeCodePage(text);
    } catch (const AppError &) {
        refused = true;
    }
    QCOMPARE(refused, !qtBytes.has_value());
    if (qtBytes)
        QCOMPARE(mine, *qtBytes);

    // Read as before the tables: no error and the same bytes again when written.
    const auto qtText = qtDecode(codePage, bytes);
    const bool lossless = qtText && qtEncode(codePage, *qtText) == std::optional(bytes);
    QString read;
    refused = false;
    try {
        read = TextFile::decodeCodePage(bytes);
    } catch (const AppError &) {
        refused = true;
    }
    QCOMPARE(refused, !lossless);
    if (lossless)
        QCOMPARE(read, *qtText);
}

int runCodePageTablesTests(int argc, char **argv)
{
    TestCodePageTables t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_codepagetables.moc"
