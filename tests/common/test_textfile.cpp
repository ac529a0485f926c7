/*
 * Tests TextFile, which turns a file into lines, an encoding and a flag for a final line break,
 * and writes them back. A byte-order mark at the start picks UTF-8 or UTF-16; without one, the
 * code page applies. Any break style reads as a break, and writing always uses CR LF, so unchanged
 * CR LF files round-trip byte for byte. Bytes that cannot be decoded and text that cannot be
 * encoded raise AppError, and a refused write leaves the old file and its folder untouched. The
 * code page can be chosen through an environment variable, which only otherCodePage and
 * unknownCodePage set.
 */
#include "errors.h"
#include "scopedenv.h"
#include "textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(TextFile::Encoding)

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Builds UTF-16 by hand: each QChar is split into high and low byte, ordered by littleEndian. A
// character outside the basic plane is two QChars and so gives two units. For example, unit 0x1234
// gives 0x34 0x12 in little-endian order.
QByteArray utf16(const QString &s, bool littleEndian)
{
    QByteArray out;
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        out += littleEndian ? QByteArray {&lo, 1} + QByteArray {&hi, 1}
                            : QByteArray {&hi, 1} + QByteArray {&lo, 1};
    }
    return out;
}

// Returns a marker instead of empty bytes when the file cannot be opened, so a vanished file
// cannot match an empty expectation.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// A failing QVERIFY here only returns from this helper; the calling test carries on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    // Every slot must start with the code-page variable unset, so rows use the default code page
    // unless a test sets it through ScopedEnv.
    void init() { QVERIFY(!qEnvironmentVariableIsSet("KORVEL_CODEPAGE")); }

    // The suit list and Config.ini readers tell the encoding by this too: a
    // mark that is only begun, or one not at the start, names nothing.
    void byteOrderMark_data()
    {
        // Each row gives the encoding found and the mark length returned. Without a complete mark
        // at offset 0, the result is CodePage with length 0, while a UTF-8 mark with nothing after
        // it still counts.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TextFile::Encoding>("encoding");
        QTest::addColumn<qsizetype>("length");
        using E = TextFile::Encoding;
        QTest::newRow("none") << QByteArray("[a]") << E::CodePage << qsizetype(0);
        QTest::newRow("empty") << QByteArray() << E::CodePage << qsizetype(0);
        QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF[a]") << E::Utf8Bom << qsizetype(3);
        QTest::newRow("UTF-8 mark alone")
            << QByteArray("\xEF\xBB\xBF") << E::Utf8Bom << qsizetype(3);
        QTest::newRow("UTF-8 mark cut short")
            << QByteArray("\xEF\xBB") << E::CodePage << qsizetype(0);
        QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE[\0", 4) << E::Utf16LE << qsizetype(2);
        QTest::newRow("UTF-16BE") << QByteArray("\xFE\xFF\0[", 4) << E::Utf16BE << qsizetype(2);
        QTest::newRow("mark after text") << QByteArray("a\xFF\xFE") << E::CodePage << qsizetype(0);
    }

    void byteOrderMark()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TextFile::Encoding, encoding);
        QFETCH(qsizetype, length);
        // found starts at a value the zero-length rows do not expect, which proves byteOrderMark
        // writes CodePage even when it finds no mark.
        TextFile::Encoding found = TextFile::Encoding::Utf16BE;
        QCOMPARE(TextFile::byteOrderMark(bytes, found), length);
        QCOMPARE(found, encoding);
    }

    // Files written with CR LF come back byte for byte when nothing changed.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TextFile::Encoding>("encoding");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("finalBreak");
        using E = TextFile::Encoding;
        QTest::newRow("GBK with final break") << QByteArray("\xC4\xE3\xBA\xC3\r\nabc\r\n")
                                              << E::CodePage << QStringList {"你好", "abc"} << true;
        QTest::newRow("GBK without final break")
            << QByteArray("a\r\n\xC4\xE3") << E::CodePage << QStringList {"a", "你"} << false;
        QTest::newRow("GBK euro sign")
            << QByteArray("\x80 5") << E::CodePage << QStringList {"€ 5"} << false;
        QTest::newRow("empty file") << QByteArray() << E::CodePage << QStringList {} << false;
        QTest::newRow("blank lines")
            << QByteArray("\r\n\r\n") << E::CodePage << QStringList {"", ""} << true;
        QTest::newRow("UTF-8 with mark") << kUtf8Bom + QString("你好\r\n😀").toUtf8() << E::Utf8Bom
                                         << QStringList {"你好", "😀"} << false;
        QTest::newRow("UTF-8 mark only") << kUtf8Bom << E::Utf8Bom << QStringList {} << false;
        // Only the first mark is taken as a mark. The second is decoded as U+FEFF at the start of
        // the first line and written back unchanged.
        QTest::newRow("UTF-8 second mark is text")
            << kUtf8Bom + kUtf8Bom + "x\r\n"
            << E::Utf8Bom << QStringList {QString(QChar(0xFEFF)) + "x"} << true;
        // A U+FFFD actually stored in the file is ordinary text and must not be mistaken for a
        // decoding failure.
        QTest::newRow("UTF-8 replacement character is text")
            << kUtf8Bom + "a\xEF\xBF\xBD\r\n"
            << E::Utf8Bom << QStringList {QString("a") + QChar(0xFFFD)} << true;
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + utf16("甲\r\nb\r\n", true)
                                   << E::Utf16LE << QStringList {"甲", "b"} << true;
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + utf16("甲\r\n😀", false) << E::Utf16BE
                                   << QStringList {"甲", "😀"} << false;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TextFile::Encoding, encoding);
        QFETCH(QStringList, lines);
        QFETCH(bool, finalBreak);

        // The bytes are checked both in memory and on disk. Writing the read file back over the
        // same path must reproduce the original bytes.
        const TextFile parsed = TextFile::fromBytes(bytes);
        QCOMPARE(parsed.encoding, encoding);
        QCOMPARE(parsed.lines, lines);
        QCOMPARE(parsed.finalLineBreak, finalBreak);
        QCOMPARE(parsed.toBytes(), bytes);

        QTemporaryDir dir;
        const QString path = dir.filePath("m.txt");
        writeAll(path, bytes);
        const TextFile read = TextFile::read(path);
        QCOMPARE(read.lines, lines);
        read.write(path);
        QCOMPARE(readAll(path), bytes);
    }

    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("finalBreak");
        QTest::addColumn<QByteArray>("saved");
        // LF, CR and CR LF each end one line. LF then CR is two breaks, and CR CR LF is a lone CR
        // followed by CR LF. Saving rewrites every break as CR LF and keeps whether the last line
        // ended with one, while text() joins lines with CR LF and adds no final break.
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList {"a", "b"} << true
                            << QByteArray("a\r\nb\r\n");
        QTest::newRow("CR") << QByteArray("a\rb") << QStringList {"a", "b"} << false
                            << QByteArray("a\r\nb");
        QTest::newRow("mixed") << QByteArray("a\nb\r\nc\rd\r") << QStringList {"a", "b", "c", "d"}
                               << true << QByteArray("a\r\nb\r\nc\r\nd\r\n");
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList {"a", "", "b"}
                                             << false << QByteArray("a\r\n\r\nb");
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\n") << QStringList {"a", ""} << true
                                  << QByteArray("a\r\n\r\n");
    }
    void lineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(bool, finalBreak);
        QFETCH(QByteArray, saved);
        const TextFile parsed = TextFile::fromBytes(bytes);
        QCOMPARE(parsed.lines, lines);
        QCOMPARE(parsed.finalLineBreak, finalBreak);
        QCOMPARE(parsed.toBytes(), saved);
        QCOMPARE(parsed.text(), lines.join("\r\n"));
    }

    void unencodableWriteRefused_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QString>("newLine");
        // Each row places a line the file's encoding cannot hold at index 1. The error text must
        // carry its 1-based number, 2.
        QTest::newRow("Hangul in GBK") << QByteArray("a\r\nb\r\n") << "한국";
        QTest::newRow("emoji in GBK") << QByteArray("a\r\nb\r\n") << "x😀";
        QTest::newRow("lone surrogate in UTF-8") << kUtf8Bom + "a\r\nb\r\n"
                                                 << QString("x") + QChar(0xD800);
    }
    void unencodableWriteRefused()
    {
        QFETCH(QByteArray, original);
        QFETCH(QString, newLine);
        QTemporaryDir dir;
        const QString path = dir.filePath("m.txt");
        writeAll(path, original);
        TextFile file = TextFile::read(path);
        file.lines[1] = newLine;
        try {
            file.write(path);
            QFAIL("the write went through");
        } catch (const AppError &e) {
            QVERIFY2(e.text().contains("第2行"), qPrintable(e.text()));
        }
        // After the refusal the file keeps its original bytes, and the folder holds no other file,
        // so no temporary copy is left behind.
        QCOMPARE(readAll(path), original);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"m.txt"});
    }

    void undecodableRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each row must be refused by fromBytes and by read alike: an invalid pair, a lead byte
        // cut off at the end, invalid or truncated UTF-8, and a UTF-16 body with an odd byte
        // count.
        QTest::newRow("invalid GBK pair") << QByteArray("ok\r\n\x81\x20");
        QTest::newRow("GBK cut at the end") << QByteArray("ab\xC4");
        QTest::newRow("invalid UTF-8") << kUtf8Bom + "a\xFF";
        QTest::newRow("UTF-8 cut at the end") << kUtf8Bom + "a\xC3";
        QTest::newRow("UTF-16 odd length") << QByteArray("\xFF\xFE\x41", 3);
        // The converter replaces this pair without raising its error flag.
        QTest::newRow("GBK pair replaced silently") << QByteArray("ok\r\n\x81\x07");
    }
    void undecodableRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(AppError, TextFile::fromBytes(bytes));
        QTemporaryDir dir;
        writeAll(dir.filePath("m.txt"), bytes);
        QVERIFY_THROWS_EXCEPTION(AppError, TextFile::read(dir.filePath("m.txt")));
        // The converters are reused: an error leaves nothing behind.
        QCOMPARE(TextFile::fromBytes("\xC4\xE3\r\n").lines, QStringList {"你"});
        QCOMPARE(TextFile::fromBytes(kUtf8Bom + "\xC3\xA9").lines, QStringList {"é"});
    }

    void fileErrors()
    {
        QTemporaryDir dir;
        // Reading a missing file and writing into a folder that does not exist both raise
        // AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, TextFile::read(dir.filePath("missing.txt")));
        TextFile file;
        file.lines = {"a"};
        QVERIFY_THROWS_EXCEPTION(AppError, file.write(dir.filePath("no/such/folder/m.txt")));
    }

    void otherCodePage()
    {
        // The variable applies for this test only. Decoding and encoding both follow it, and a
        // character the code page cannot hold is refused on encoding.
        ScopedEnv env("KORVEL_CODEPAGE", "windows-1252");
        QCOMPARE(TextFile::codePageName(), QByteArray("windows-1252"));
        const TextFile file = TextFile::fromBytes("caf\xE9\r\n");
        QCOMPARE(file.lines, QStringList {"café"});
        QCOMPARE(TextFile::encodeCodePage("é"), QByteArray("\xE9"));
        QVERIFY_THROWS_EXCEPTION(AppError, TextFile::encodeCodePage("你"));
    }
    void unknownCodePage()
    {
        ScopedEnv env("KORVEL_CODEPAGE", "no-such-code-page");
        // An unknown code-page name makes even plain ASCII fail to decode.
        QVERIFY_THROWS_EXCEPTION(AppError, TextFile::fromBytes("abc"));
    }

    void codePageLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("report.txt");
        // writeCodePageLines joins lines with CR LF and adds a final break only when the third
        // argument is true. A line it cannot encode throws and leaves the previously written file
        // as it was.
        TextFile::writeCodePageLines(path, {"甲", "b"});
        QCOMPARE(readAll(path), QByteArray("\xBC\xD7\r\nb"));
        TextFile::writeCodePageLines(path, {"甲", "b"}, true);
        QCOMPARE(readAll(path), QByteArray("\xBC\xD7\r\nb\r\n"));
        QVERIFY_THROWS_EXCEPTION(AppError, TextFile::writeCodePageLines(path, {"한"}));
        QCOMPARE(readAll(path), QByteArray("\xBC\xD7\r\nb\r\n"));
    }
    void codePageConversions()
    {
        QCOMPARE(TextFile::decodeCodePage("\xC4\xE3"), QStringLiteral("你"));
        // A lone lead byte is refused rather than replaced.
        QVERIFY_THROWS_EXCEPTION(AppError, TextFile::decodeCodePage("\xC4"));
        QCOMPARE(TextFile::encodeCodePage("你"), QByteArray("\xC4\xE3"));
    }
};

// Runs every slot of TestTextFile with the given arguments and returns qExec's result.
int runTextFileTests(int argc, char **argv)
{
    TestTextFile t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_textfile.moc"
