// The rules of the field pickers without a window: section reading, trigger
// numbering and the opening refusals, the conflict check, the rebuild of the
// script, a whole "修改"/"保存" round on real files, and the humanoid template.
#include "errors.h"
#include "humanoid.h"
#include "linkcases.h"
#include "serverpaths.h"
#include "textfile.h"
#include "triggerscript.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// Encodes text with the code page TextFile uses for scripts, so fixtures hold the same bytes a GBK
// script on disk holds.
QByteArray gbk(const QString &text)
{
    return TextFile::encodeCodePage(text);
}

// Joins with CR LF and, unless finalBreak is false, adds one more CR LF; kScript's two trailing
// empty strings therefore become two empty lines at the end of the file.
QByteArray crlf(const QStringList &lines, bool finalBreak = true)
{
    return gbk(lines.join(QStringLiteral("\r\n")) +
               (finalBreak ? QStringLiteral("\r\n") : QString()));
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are made first, so a path such as Market_Def/QFunction-0.txt can be
    // written into a fresh temporary folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as the marker "<missing>" rather than as empty bytes, so a
    // comparison with expected content fails instead of matching an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// A script with sections 263 (item StdMode 31, AniCount 7, Reserved 1) and 300.
const QStringList kScript = {
    QStringLiteral(";物品双击触发"),
    QStringLiteral("[@Login]"),
    QStringLiteral("{"),
    QStringLiteral("#ACT"),
    QStringLiteral("}"),
    QString(),
    QStringLiteral("[@StdModeFunc263]"),
    QStringLiteral("{"),
    QStringLiteral("#IF"),
    QStringLiteral("CHECKLEVEL 10"),
    QStringLiteral("#ACT"),
    QStringLiteral("GIVE 金创药 1"),
    QStringLiteral("}"),
    QString(),
    QStringLiteral("[@StdModeFunc300]"),
    QStringLiteral("#ACT"),
    QStringLiteral("SENDMSG 6 \"三百\""),
    QString(),
    QString(),
};
}  // namespace

// Each private slot is one QTest test; a slot ending in _data fills the rows that QFETCH reads in
// the slot of the same name, and that slot runs once per row.
class TestPickersCore : public QObject {
    Q_OBJECT
private slots:
    void openingRulesAndNumbers_data();
    void openingRulesAndNumbers();
    void sectionReading_data();
    void sectionReading();
    void headerNumber_data();
    void headerNumber();
    void memoTrim_data();
    void memoTrim();
    void conflictCheck_data();
    void conflictCheck();
    void rebuild_data();
    void rebuild();
    void boxRewritesTheHeader();
    void prepareRefusals_data();
    void prepareRefusals();
    void saveKeepsEncodingAndWritesSection_data();
    void saveKeepsEncodingAndWritesSection();
    void reservedNinetyNineUsesOneRule();
    void missingScriptIsNeverCreated();
    void unencodableTextRefusesTheSave();
    void changedOnDiskIsNotOverwritten();
    void failedWriteLeavesTheFileWhole();
    void saveStaysInTheTree_data();
    void saveStaysInTheTree();
    void humanoidTemplateStaysInTheTree_data();
    void humanoidTemplateStaysInTheTree();
    void humanoidTemplateBytes();
    void humanoidTemplateWriteFailures();
};

// The expected number is AniCount + Reserved × 256: AniCount 7 with Reserved 1 gives 263, AniCount
// 255 with Reserved 2 gives 767, AniCount 5 with Reserved 255 gives 65285, while Reserved 99
// leaves AniCount alone (5). A refused open expects -1.
void TestPickersCore::openingRulesAndNumbers_data()
{
    QTest::addColumn<int>("stdMode");
    QTest::addColumn<int>("aniCount");
    QTest::addColumn<int>("reserved");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("number");
    // As the rows expect, StdMode 2 opens from AniCount 1 and StdMode 31 from AniCount 4; AniCount
    // 256 and StdMode 3 are refused.
    QTest::newRow("StdMode 2, AniCount 0") << 2 << 0 << 0 << false << -1;
    QTest::newRow("StdMode 2, AniCount 1") << 2 << 1 << 0 << true << 1;
    QTest::newRow("StdMode 31, AniCount 3") << 31 << 3 << 1 << false << -1;
    QTest::newRow("StdMode 31, AniCount 4") << 31 << 4 << 0 << true << 4;
    QTest::newRow("StdMode 31, AniCount 7, Reserved 1") << 31 << 7 << 1 << true << 263;
    QTest::newRow("AniCount 255") << 2 << 255 << 2 << true << 767;
    QTest::newRow("AniCount 256") << 2 << 256 << 0 << false << -1;
    QTest::newRow("other StdMode") << 3 << 10 << 0 << false << -1;
    QTest::newRow("Reserved 255") << 2 << 5 << 255 << true << 65285;
    QTest::newRow("Reserved 99 reads AniCount alone") << 2 << 5 << 99 << true << 5;
}

void TestPickersCore::openingRulesAndNumbers()
{
    QFETCH(int, stdMode);
    QFETCH(int, aniCount);
    QFETCH(int, reserved);
    QFETCH(bool, opens);
    QFETCH(int, number);
    // The path does not exist, yet an accepted item still opens and its loaded section is the bare
    // header.
    TriggerEdit edit;
    QCOMPARE(edit.open(QStringLiteral("/nonexistent/QFunction-0.txt"), stdMode, aniCount, reserved),
             opens);
    // Right after open, openingNumber and currentNumber agree; only rewriteHeader moves
    // currentNumber.
    QCOMPARE(edit.openingNumber(), number);
    QCOMPARE(edit.currentNumber(), number);
    if (opens)
        QCOMPARE(edit.loadedSection(), QStringList {TriggerScript::header(number)});
    else
        QVERIFY(edit.loadedSection().isEmpty());
}

// Each row writes a script and expects what open loads for section 263: the trimmed header, then
// trimmed non-empty lines, skipping the opening brace and ending at the closing brace, at the next
// [@ line or at the end of the file.
void TestPickersCore::sectionReading_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("loaded");
    const QString h = QStringLiteral("[@StdModeFunc263]");
    QTest::newRow("braces skipped, stops at }")
        << kScript << QStringList {h, "#IF", "CHECKLEVEL 10", "#ACT", "GIVE 金创药 1"};
    QTest::newRow("header in other case, lines trimmed")
        << QStringList {"  [@stdmodefunc263]  ", "\t#ACT  ", "", "   ", "GIVE A 1",
                        "[@StdModeFunc264]",     "x"}
        << QStringList {"[@stdmodefunc263]", "#ACT", "GIVE A 1"};
    QTest::newRow("stops at the next [@ without a closing brace")
        << QStringList {"[@StdModeFunc263]", "#ACT", "[@Other]", "#ACT"} << QStringList {h, "#ACT"};
    QTest::newRow("runs to the end of the file")
        << QStringList {"x", "[@StdModeFunc263]", "{", "#ACT", "TAKE A 1"}
        << QStringList {h, "#ACT", "TAKE A 1"};
    // Near-miss headers for 2630 and 26 do not match 263, so the load falls back to the header
    // alone in its canonical spelling.
    QTest::newRow("no such header: the header alone")
        << QStringList {"[@StdModeFunc2630]", "#ACT", "[@StdModeFunc26]"} << QStringList {h};
    QTest::newRow("a commented header does not count")
        << QStringList {";[@StdModeFunc263]", "#ACT"} << QStringList {h};
}

void TestPickersCore::sectionReading()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, loaded);
    // A temporary folder per row keeps rows from sharing files; it is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QFunction-0.txt"));
    writeBytes(file, crlf(script));
    TriggerEdit edit;
    // Item fields 31, 7, 1 always open section 263, since 7 + 1 × 256 = 263.
    QVERIFY(edit.open(file, 31, 7, 1));
    QCOMPARE(edit.loadedSection(), loaded);
}

// A header must be exactly [@StdModeFunc<digits>] after trimming, in any letter case; text after
// the bracket, a missing bracket, no digits or a non-digit gives no number, written here as -1.
void TestPickersCore::headerNumber_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("number");  // -1: not a header
    QTest::newRow("plain") << "[@StdModeFunc263]" << 263;
    QTest::newRow("any case, blanks around") << "  [@STDMODEFUNC9] " << 9;
    QTest::newRow("no closing bracket") << "[@StdModeFunc263" << -1;
    QTest::newRow("text after") << "[@StdModeFunc263] ;x" << -1;
    QTest::newRow("other prefix") << "[@StdModeFunx263]" << -1;
    QTest::newRow("no number") << "[@StdModeFunc]" << -1;
    QTest::newRow("not a number") << "[@StdModeFunc2a]" << -1;
    QTest::newRow("a script line") << "#ACT" << -1;
}

void TestPickersCore::headerNumber()
{
    QFETCH(QString, line);
    QFETCH(int, number);
    // value_or(-1) turns an empty optional into the column's -1 marker.
    const std::optional<int> n = TriggerScript::headerNumber(line);
    QCOMPARE(n.value_or(-1), number);
}

// memoTrim(memo, 265) drops blank lines standing above the last header for 265 while keeping text
// there; a memo without such a header comes back unchanged.
void TestPickersCore::memoTrim_data()
{
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<QStringList>("trimmed");
    QTest::newRow("blank lines above the header go")
        << QStringList {"", "  ", "[@StdModeFunc265]", "#ACT", "", "X"}
        << QStringList {"[@StdModeFunc265]", "#ACT", "", "X"};
    QTest::newRow("text above stays") << QStringList {"", "note", "", "[@stdmodefunc265]", "#ACT"}
                                      << QStringList {"note", "[@stdmodefunc265]", "#ACT"};
    // With two headers for 265, the empty line between them lies above the last one and goes,
    // while the empty line below the last header stays.
    QTest::newRow("the last header counts")
        << QStringList {"[@StdModeFunc265]", "", "[@StdModeFunc265]", ""}
        << QStringList {"[@StdModeFunc265]", "[@StdModeFunc265]", ""};
    QTest::newRow("no header of the number: unchanged")
        << QStringList {"", "[@StdModeFunc264]"} << QStringList {"", "[@StdModeFunc264]"};
}

void TestPickersCore::memoTrim()
{
    QFETCH(QStringList, memo);
    QFETCH(QStringList, trimmed);
    QCOMPARE(TriggerScript::memoTrim(memo, 265), trimmed);
}

// conflicts reports a clash when the new number's header occurs in the script other than as the
// one loaded section: another section with that number, a header inside any line, or the loaded
// header twice; case is ignored and lines starting with ; after blanks do not count.
void TestPickersCore::conflictCheck_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("conflict");
    const QString loaded = QStringLiteral("[@StdModeFunc263]");
    QTest::newRow("none") << QStringList {"[@StdModeFunc26]", "[@StdModeFunc2650]"} << 265 << false;
    // The number equals the loaded section, so its single occurrence, even in upper case, is the
    // section being edited and not a clash.
    QTest::newRow("one, the loaded header in other case")
        << QStringList {"[@STDMODEFUNC263]", "#ACT"} << 263 << false;
    QTest::newRow("one other") << kScript + QStringList {"[@StdModeFunc265]"} << 265 << true;
    QTest::newRow("one other, anywhere in a line")
        << QStringList {"#CALL [@StdModeFunc265]"} << 265 << true;
    QTest::newRow("two of the loaded header")
        << QStringList {loaded, "#ACT", loaded} << 263 << true;
    QTest::newRow("comments and blanks do not count")
        << QStringList {" ;[@StdModeFunc265]", "   "} << 265 << false;
}

void TestPickersCore::conflictCheck()
{
    QFETCH(QStringList, script);
    QFETCH(int, number);
    QFETCH(bool, conflict);
    QCOMPARE(TriggerScript::conflicts(script, number, QStringLiteral("[@StdModeFunc263]")),
             conflict);
}

// rebuild(script, 263, section) puts the new section where old section 263 stood, keeping the
// script's own braces and blank lines around it; with no old section it appends one, after an
// empty line if the last line has text.
void TestPickersCore::rebuild_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected");
    const QStringList section {"[@StdModeFunc265]", "#ACT", "GIVE B 2"};
    QTest::newRow("section in the middle, its braces and blank lines stay")
        << kScript
        << QStringList {";物品双击触发",
                        "[@Login]",
                        "{",
                        "#ACT",
                        "}",
                        "",
                        "[@StdModeFunc265]",
                        "{",
                        "#ACT",
                        "GIVE B 2",
                        "}",
                        "",
                        "[@StdModeFunc300]",
                        "#ACT",
                        "SENDMSG 6 \"三百\"",
                        "",
                        ""};
    // Old section {"[@stdmodefunc263]", "{", "#ACT", "}"} becomes header 265, brace, #ACT, GIVE B
    // 2, brace; the untrimmed head line and the trailing "" and "  " are kept as they are.
    QTest::newRow("section at the end, trailing empty lines kept")
        << QStringList {"  ; head kept as it is  ", "[@stdmodefunc263]", "{", "#ACT", "}", "", "  "}
        << QStringList {"  ; head kept as it is  ", "[@StdModeFunc265]", "{", "#ACT", "GIVE B 2",
                        "}", "", "  "};
    QTest::newRow("no old section: added at the end")
        << QStringList {"[@Login]", "#ACT", ""}
        << QStringList {"[@Login]", "#ACT", "", "[@StdModeFunc265]", "#ACT", "GIVE B 2"};
    QTest::newRow("no old section after a line with text: an empty line between")
        << QStringList {"[@Login]", "#ACT"}
        << QStringList {"[@Login]", "#ACT", "", "[@StdModeFunc265]", "#ACT", "GIVE B 2"};
    // The first section ends at [@X]; the later copy of the 263 header and the untrimmed "\tb "
    // line stay as they were.
    QTest::newRow("only the first old header is replaced")
        << QStringList {"[@StdModeFunc263]", "a", "[@X]", "\tb ", "[@StdModeFunc263]", "c"}
        << QStringList {"[@StdModeFunc265]", "#ACT", "GIVE B 2", "[@X]", "\tb ",
                        "[@StdModeFunc263]", "c"};
}

void TestPickersCore::rebuild()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);
    QCOMPARE(TriggerScript::rebuild(script, 263, {"[@StdModeFunc265]", "#ACT", "GIVE B 2"}),
             expected);
}

// rewriteHeader(memo, box) replaces the header line with the canonical header for box + 256 × the
// opened Reserved (9 + 256 = 265) and sets currentNumber; a header inside a later line such as
// GOTO is left alone.
void TestPickersCore::boxRewritesTheHeader()
{
    TriggerEdit edit;
    QVERIFY(edit.open(QStringLiteral("/nonexistent/QFunction-0.txt"), 31, 7, 1));
    QStringList memo {"", "  [@StdModeFunc263] ", "#ACT", "GOTO [@StdModeFunc263]"};
    QVERIFY(edit.rewriteHeader(memo, 9));
    QCOMPARE(memo, (QStringList {"", "[@StdModeFunc265]", "#ACT", "GOTO [@StdModeFunc263]"}));
    QCOMPARE(edit.currentNumber(), 265);
    // With no header line the call returns false and changes neither the memo nor currentNumber.
    QStringList noHeader {"#ACT"};
    QVERIFY(!edit.rewriteHeader(noHeader, 10));
    QCOMPARE(noHeader, QStringList {"#ACT"});
    QCOMPARE(edit.currentNumber(), 265);
}

// Each row runs prepare on a memo against kScript opened as section 263 and expects an outcome and
// a part of the message; an empty message column matches any message, since every string contains
// the empty one.
void TestPickersCore::prepareRefusals_data()
{
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    const QStringList loaded {"[@StdModeFunc263]", "#IF", "CHECKLEVEL 10", "#ACT", "GIVE 金创药 1"};
    // A memo that differs from the loaded section only in letter case counts as Unchanged.
    QTest::newRow("unchanged, other case")
        << QStringList {"[@stdmodefunc263]", "#if", "checklevel 10", "#act", "give 金创药 1"} << 7
        << int(TriggerEdit::Outcome::Unchanged) << QString();
    QTest::newRow("first line not a header")
        << QStringList {"#ACT", "[@StdModeFunc263]"} << 7 << int(TriggerEdit::Outcome::Refused)
        << QStringLiteral("第一行必须是段头");
    // Header 300 with box 7 disagrees, because box 7 under Reserved 1 stands for 263.
    QTest::newRow("header and box disagree")
        << QStringList {"[@StdModeFunc300]", "#ACT"} << 7 << int(TriggerEdit::Outcome::Refused)
        << QStringLiteral("不一致");
    // Box 44 gives 44 + 256 = 300, which matches the header but clashes with the [@StdModeFunc300]
    // section already in kScript.
    QTest::newRow("conflict with 300")
        << QStringList {"[@StdModeFunc300]", "#ACT"} << 44 << int(TriggerEdit::Outcome::Refused)
        << QStringLiteral("提示：该[@StdModeFunc300]段已存在!");
    // Blank lines before the header are accepted.
    QTest::newRow("prepared") << QStringList {"", "[@StdModeFunc263]", "#ACT"} << 7
                              << int(TriggerEdit::Outcome::Prepared) << QString();
}

void TestPickersCore::prepareRefusals()
{
    QFETCH(QStringList, memo);
    QFETCH(int, box);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QFunction-0.txt"));
    writeBytes(file, crlf(kScript));
    TriggerEdit edit;
    QVERIFY(edit.open(file, 31, 7, 1));
    // The outcome is compared as an int because the column holds ints.
    QCOMPARE(int(edit.prepare(memo, box)), outcome);
    QVERIFY2(edit.message().contains(message), qPrintable(edit.message()));
    // prepared() is true only after a Prepared outcome, and prepare never writes, so the file
    // keeps its bytes in every row.
    QCOMPARE(edit.prepared(), outcome == int(TriggerEdit::Outcome::Prepared));
    QCOMPARE(readBytes(file), crlf(kScript));
}

void TestPickersCore::saveKeepsEncodingAndWritesSection_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("GBK") << QByteArray() << QStringLiteral("GBK");
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") << QStringLiteral("UTF-8");
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") << QStringLiteral("UTF-16LE");
}

void TestPickersCore::saveKeepsEncodingAndWritesSection()
{
    QFETCH(QByteArray, bom);
    QFETCH(QString, encoding);
    // Builds the fixture and the expected result the same way: GBK through the code page,
    // otherwise the mark followed by UTF-8 or UTF-16 LE text.
    auto encode = [&](const QStringList &lines, const QString &separator, bool finalBreak) {
        const QString text = lines.join(separator) + (finalBreak ? separator : QString());
        if (encoding == QLatin1String("GBK"))
            return gbk(text);
        QStringEncoder enc(encoding == QLatin1String("UTF-8") ? QStringConverter::Utf8
                                                              : QStringConverter::Utf16LE);
        return bom + QByteArray(enc.encode(text));
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QFunction-0.txt"));
    // LF only and no final break in the original: the save keeps both.
    writeBytes(file, encode(kScript.mid(0, 17), QStringLiteral("\n"), false));

    TriggerEdit edit;
    QVERIFY(edit.open(file, 31, 7, 1));
    // Starting from the loaded section and moving the header to box 9 (265) keeps every loaded
    // line and adds the SENDMSG line.
    QStringList memo = edit.loadedSection();
    QVERIFY(edit.rewriteHeader(memo, 9));
    memo << QStringLiteral("SENDMSG 6 \"新的\"");
    QCOMPARE(edit.prepare(memo, 9), TriggerEdit::Outcome::Prepared);
    // The expected file keeps LF breaks, still lacks a final break, keeps the braces around the
    // renamed section and uses the fixture's encoding.
    edit.save();
    QCOMPARE(readBytes(file),
             encode({";物品双击触发", "[@Login]", "{", "#ACT", "}", "", "[@StdModeFunc265]", "{",
                     "#IF", "CHECKLEVEL 10", "#ACT", "GIVE 金创药 1", "SENDMSG 6 \"新的\"", "}", "",
                     "[@StdModeFunc300]", "#ACT", "SENDMSG 6 \"三百\""},
                    QStringLiteral("\n"), false));
}

// With Reserved 99 the number is AniCount alone, for open (5) and for rewriteHeader (6);
// [@StdModeFunc25350], which is 6 + 99 × 256, is present so a rule adding 99 × 256 would hit the
// wrong section.
void TestPickersCore::reservedNinetyNineUsesOneRule()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QFunction-0.txt"));
    writeBytes(file, crlf({"[@StdModeFunc5]", "#ACT", "[@StdModeFunc6]", "#ACT",
                           "[@StdModeFunc25350]", "#ACT"}));
    TriggerEdit edit;
    QVERIFY(edit.open(file, 2, 5, 99));
    QCOMPARE(edit.loadedSection(), (QStringList {"[@StdModeFunc5]", "#ACT"}));
    QStringList memo = edit.loadedSection();
    QVERIFY(edit.rewriteHeader(memo, 6));
    QCOMPARE(memo.first(), QStringLiteral("[@StdModeFunc6]"));
    // Box 6 clashes with the existing section 6, and the message names it.
    QCOMPARE(edit.prepare(memo, 6), TriggerEdit::Outcome::Refused);
    QCOMPARE(edit.message(), QStringLiteral("提示：该[@StdModeFunc6]段已存在!"));
    QVERIFY(edit.rewriteHeader(memo, 7));
    QCOMPARE(edit.prepare(memo, 7), TriggerEdit::Outcome::Prepared);
    // After Prepared, newScript holds the rebuilt lines: section 5 becomes 7 in place and every
    // other line stays.
    QCOMPARE(edit.newScript(), (QStringList {"[@StdModeFunc7]", "#ACT", "[@StdModeFunc6]", "#ACT",
                                             "[@StdModeFunc25350]", "#ACT"}));
}

// The file and its folder are absent: open still succeeds, prepare refuses with a message naming
// the native path, CheckFun and save throw AppError, and no file appears.
void TestPickersCore::missingScriptIsNeverCreated()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Market_Def/QFunction-0.txt"));
    TriggerEdit edit;
    QVERIFY(edit.open(file, 31, 7, 1));
    QVERIFY(!edit.scriptExists());
    QCOMPARE(edit.loadedSection(), QStringList {"[@StdModeFunc263]"});
    QCOMPARE(edit.prepare({"[@StdModeFunc263]", "#ACT"}, 7), TriggerEdit::Outcome::Refused);
    QVERIFY2(edit.message().contains(QDir::toNativeSeparators(file)), qPrintable(edit.message()));
    QVERIFY_THROWS_EXCEPTION(AppError, edit.CheckFun(7));
    QVERIFY_THROWS_EXCEPTION(AppError, edit.save());
    QVERIFY(!QFile::exists(file));
}

// prepare refuses this memo with the GBK message, so save throws for lack of a prepared state and
// the file keeps its bytes.
void TestPickersCore::unencodableTextRefusesTheSave()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QFunction-0.txt"));
    writeBytes(file, crlf(kScript));
    TriggerEdit edit;
    QVERIFY(edit.open(file, 31, 7, 1));
    QCOMPARE(edit.prepare({"[@StdModeFunc263]", "SENDMSG 6 \"\u00e9\U0001F600\""}, 7),
             TriggerEdit::Outcome::Refused);
    QVERIFY2(edit.message().contains(QStringLiteral("无法用GBK编码保存")),
             qPrintable(edit.message()));
    QVERIFY_THROWS_EXCEPTION(AppError, edit.save());
    QCOMPARE(readBytes(file), crlf(kScript));
}

// save compares the file with what prepare read; a change on disk in between makes save throw,
// leave the other bytes in place and drop the prepared state.
void TestPickersCore::changedOnDiskIsNotOverwritten()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QFunction-0.txt"));
    writeBytes(file, crlf(kScript));
    TriggerEdit edit;
    QVERIFY(edit.open(file, 31, 7, 1));
    QCOMPARE(edit.prepare({"[@StdModeFunc263]", "#ACT"}, 7), TriggerEdit::Outcome::Prepared);
    // Someone edits the script (the text editor "打开QF文本" opened) before "保存".
    const QByteArray theirs = crlf(kScript + QStringList {"[@StdModeFunc999]", "#ACT"});
    writeBytes(file, theirs);
    QVERIFY_THROWS_EXCEPTION(AppError, edit.save());
    QCOMPARE(readBytes(file), theirs);
    QVERIFY(!edit.prepared());
    // Prepared again from what is on disk now, it keeps their section.
    QCOMPARE(edit.prepare({"[@StdModeFunc263]", "#ACT"}, 7), TriggerEdit::Outcome::Prepared);
    edit.save();
    QVERIFY(readBytes(file).contains("[@StdModeFunc999]"));
}

// Taking write permission off the folder makes the save fail; the file must keep its old bytes
// whole and the edit must stay prepared.
void TestPickersCore::failedWriteLeavesTheFileWhole()
{
#ifdef Q_OS_UNIX
    // The superuser ignores permission bits, so the failure could not be provoked.
    if (geteuid() == 0)
        QSKIP("file permissions do not bind the superuser");
#endif
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Market_Def"));
    const QString file = folder + QStringLiteral("/QFunction-0.txt");
    writeBytes(file, crlf(kScript));
    TriggerEdit edit;
    QVERIFY(edit.open(file, 31, 7, 1));
    QCOMPARE(edit.prepare({"[@StdModeFunc263]", "#ACT"}, 7), TriggerEdit::Outcome::Prepared);
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY_THROWS_EXCEPTION(AppError, edit.save());
    // Write permission comes back before the checks, so QTemporaryDir can still remove the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(readBytes(file), crlf(kScript));
    QVERIFY(edit.prepared());  // the user may try again
}

// One row per case from LinkCases::cases(), named after the case.
void TestPickersCore::saveStaysInTheTree_data()
{
    QTest::addColumn<int>("link");
    for (const auto &[c, name] : LinkCases::cases())
        QTest::newRow(qPrintable(name)) << int(c);
}

// For each link layout of the script path, save bounded by tree.root() must write inside the tree
// or be refused, and the listing and bytes outside the tree must stay as they were.
void TestPickersCore::saveStaysInTheTree()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need privileges on this system");
#else
    QFETCH(int, link);
    const auto c = LinkCases::Case(link);
    ServerTree tree = ServerTree::empty();
    const QString rel = QStringLiteral("Mir200/Envir/Market_Def/QFunction-0.txt");
    tree.writeFile(rel, crlf(kScript));
    LinkCases::Setup setup;
    QVERIFY(LinkCases::prepare(setup, tree, rel, c));
    const QStringList outsideBefore = setup.outsideListing();
    const QByteArray outsideBytes = setup.outsideBytes();
    TriggerEdit edit;
    QVERIFY(edit.open(tree.path(rel), 31, 7, 1));
    // A script that is not there (the link leads nowhere) is never made.
    const bool prepared = edit.prepare({"[@StdModeFunc263]", "#ACT", "SENDMSG 6 \"新\""}, 7) ==
                          TriggerEdit::Outcome::Prepared;
    // Only the dangling link leading out fails prepare, since the script it names does not exist.
    QCOMPARE(prepared, c != LinkCases::Case::DanglingLinkOut);
    QString why;
    try {
        // The AppError text is collected so that both refusal and success can be checked below.
        edit.save(tree.root());
    } catch (const AppError &e) {
        why = e.text();
    }
    if (LinkCases::refused(c)) {
        // A case that prepared must be refused by the tree check with its message; one that never
        // prepared only needs some error.
        if (prepared)
            QVERIFY2(why.contains(QStringLiteral("服务端目录之外")), qPrintable(why));
        QVERIFY(!why.isEmpty());
    } else {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(setup.insideBytes().contains(gbk("SENDMSG 6 \"新\"")));
    }
    QCOMPARE(setup.outsideListing(), outsideBefore);
    QCOMPARE(setup.outsideBytes(), outsideBytes);
#endif
}

// The humanoid test runs over the same link cases.
void TestPickersCore::humanoidTemplateStaysInTheTree_data()
{
    saveStaysInTheTree_data();
}

// ensureFolder and writeTemplate bounded by the root must either put exactly the template bytes
// inside the tree or refuse with the outside-tree message, leaving everything outside unchanged.
void TestPickersCore::humanoidTemplateStaysInTheTree()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need privileges on this system");
#else
    QFETCH(int, link);
    const auto c = LinkCases::Case(link);
    ServerTree tree = ServerTree::empty();
    const QString rel = QStringLiteral("Mir200/Envir/MonUseItems/卫士.txt");
    LinkCases::Setup setup;
    QVERIFY(LinkCases::prepare(setup, tree, rel, c));
    const QStringList outsideBefore = setup.outsideListing();
    const QByteArray outsideBytes = setup.outsideBytes();
    QString why;
    try {
        Humanoid::ensureFolder(tree.root());
        Humanoid::writeTemplate(Humanoid::configFile(tree.root(), QStringLiteral("卫士")),
                                tree.root());
    } catch (const AppError &e) {
        why = e.text();
    }
    if (LinkCases::refused(c)) {
        QVERIFY2(why.contains(QStringLiteral("服务端目录之外")), qPrintable(why));
    } else {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(setup.insideBytes(), Humanoid::templateBytes());
    }
    QCOMPARE(setup.outsideListing(), outsideBefore);
    QCOMPARE(setup.outsideBytes(), outsideBytes);
#endif
}

// The template must equal the file named by KORVEL_TEMPLATE_FILE byte for byte: 45 lines and no CR
// LF at the end.
void TestPickersCore::humanoidTemplateBytes()
{
    QFile expected(QStringLiteral(KORVEL_TEMPLATE_FILE));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    const QByteArray golden = expected.readAll();
    QCOMPARE(Humanoid::templateBytes(), golden);
    QCOMPARE(Humanoid::templateLines().size(), 45);
    QVERIFY(!golden.endsWith("\r\n"));

    QTemporaryDir dir;
    const QString root = dir.path();
    // Of the three values tried, only 60 and 61 count as humanoid.
    QVERIFY(Humanoid::isHumanoid(60) && Humanoid::isHumanoid(61) && !Humanoid::isHumanoid(62));
    Humanoid::ensureFolder(root);
    const QString file = Humanoid::configFile(root, QStringLiteral("沙/巴克\\卫士"));
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("沙-巴克-卫士.txt"));
    QCOMPARE(QFileInfo(file).absolutePath(),
             QFileInfo(ServerPaths::monUseItemsFolder(root)).absolutePath());
    Humanoid::writeTemplate(file);
    // The written file must hold the golden bytes exactly.
    QCOMPARE(readBytes(file), golden);
}

// Both failure paths must throw AppError: a write the file system rejects leaves no file, and
// ensureFolder refuses when a plain file holds the folder's place.
void TestPickersCore::humanoidTemplateWriteFailures()
{
    QTemporaryDir dir;
    // A name too long for any file system: the write fails and says so.
    const QString root = dir.path();
    Humanoid::ensureFolder(root);
    // 120 copies of a code point between 0x800 and 0xFFFF take 360 bytes in UTF-8, beyond the
    // 255-byte name limit common to file systems.
    const QString file = Humanoid::configFile(root, QString(120, QChar(0x602A)));
    QVERIFY_THROWS_EXCEPTION(AppError, Humanoid::writeTemplate(file));
    QVERIFY(!QFile::exists(file));
    // A file where the folder should be.
    QTemporaryDir other;
    // writeBytes makes Mir200/Envir and then a plain file named MonUseItems where the folder
    // belongs.
    writeBytes(other.filePath(QStringLiteral("Mir200/Envir/MonUseItems")), "x");
    QVERIFY_THROWS_EXCEPTION(AppError, Humanoid::ensureFolder(other.path()));
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestPickersCore)
#include "test_pickers_core.moc"
