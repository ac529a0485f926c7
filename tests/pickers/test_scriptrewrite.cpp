// The rewrite of the trigger script on "保存", on real files: only the lines
// the editor showed change; every other line stays, once and in place, with
// its own line break, and the file keeps its encoding, its last break (or
// none) and its trailing empty lines.
#include "textfile.h"
#include "triggerscript.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {
// "UTF-8 BOM" gives the mark then UTF-8; any other name, GBK in these rows, goes through the
// script code page.
QByteArray encodeAs(const QString &text, const QString &encoding)
{
    if (encoding == QLatin1String("UTF-8 BOM"))
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return TextFile::encodeCodePage(text);
}

// Folders are not created here; every path in this file lies directly inside a QTemporaryDir.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An unreadable file reads as "<missing>", so it never matches expected content.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// A time no save of this run can give the file: a file that keeps it was not written.
const QDateTime kStamp(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// QFile::setFileTime needs an open file, hence the ReadWrite open before setting kStamp.
void stamp(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(kStamp, QFileDevice::FileModificationTime));
}

// A file that cannot be opened yields an invalid QDateTime, which never equals kStamp.
QDateTime modified(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.fileTime(QFileDevice::FileModificationTime)
                                       : QDateTime();
}

// Section 263 with a block in braces, a section switched off by a comment
// after it and a section after that.
const QString kBraces = QStringLiteral(
    "[@Login]\r\n#ACT\r\n\r\n[@StdModeFunc263]\r\n{\r\n#IF\r\nCHECKLEVEL 10\r\n#ACT\r\n"
    "GIVE 金创药 1\r\n}\r\n;[@StdModeFunc34]\r\n#ACT\r\nGIVE 旧物 1\r\n\r\n[@StdModeFunc300]\r\n"
    "#ACT\r\n");
// What open loads for section 263 of kBraces: the brace skipped and the lines up to the closing
// brace, so neither the commented section nor [@StdModeFunc300] is shown.
const QStringList kBracesShown {"[@StdModeFunc263]", "#IF", "CHECKLEVEL 10", "#ACT",
                                "GIVE 金创药 1"};
}  // namespace

// Each private slot is one QTest test, fed row by row from its _data slot.
class TestScriptRewrite : public QObject {
    Q_OBJECT
private slots:
    void saveChangesOnlyTheShownLines_data();
    void saveChangesOnlyTheShownLines();
    void sectionChangedSinceOpening_data();
    void sectionChangedSinceOpening();
    void lineBreaksSplitAsTheReaderSplits_data();
    void lineBreaksSplitAsTheReaderSplits();
};

// Each row gives an encoding, the text before, the memo, the box and the expected text; box 7
// under Reserved 1 stands for 263 and box 9 for 265.
void TestScriptRewrite::saveChangesOnlyTheShownLines_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("after");  // empty: the file is not written at all

    // Only CHECKLEVEL and the new SENDMSG line differ; the new line goes before the closing brace
    // and the commented section after it stays once.
    const QString bracesAfter = QStringLiteral(
        "[@Login]\r\n#ACT\r\n\r\n[@StdModeFunc263]\r\n{\r\n#IF\r\nCHECKLEVEL 20\r\n#ACT\r\n"
        "GIVE 金创药 1\r\nSENDMSG 6 \"好\"\r\n}\r\n;[@StdModeFunc34]\r\n#ACT\r\nGIVE 旧物 1\r\n\r\n"
        "[@StdModeFunc300]\r\n#ACT\r\n");
    const QStringList bracesMemo {"[@StdModeFunc263]", "#IF",          "CHECKLEVEL 20",
                                  "#ACT",              "GIVE 金创药 1", "SENDMSG 6 \"好\""};
    QTest::newRow("CR LF, GBK: a block in braces and a commented section after it")
        << "GBK" << kBraces << bracesMemo << 7 << bracesAfter;
    QTest::newRow("the same in UTF-8 with its mark")
        << "UTF-8 BOM" << kBraces << bracesMemo << 7 << bracesAfter;

    // The one-line {…} dialog lines are not in the memo yet stay at their places between shown
    // lines; the header becomes 265 and the MAPMOVE line changes.
    QTest::newRow("LF: one-line {…} dialogs between the shown lines, number changed")
        << "GBK"
        << QStringLiteral("[@StdModeFunc263]\n#IF\nCHECKITEM 回城卷 1\n{<请先准备回城卷>}\n#ACT\n"
                          "TAKE 回城卷 1\n{<传送成功>}\nMAPMOVE 3 330 330\n\n[@StdModeFunc264]\n"
                          "#ACT\n")
        << QStringList {"[@StdModeFunc265]", "#IF", "CHECKITEM 回城卷 1", "#ACT", "TAKE 回城卷 1",
                        "MAPMOVE 3 333 333"}
        << 9
        << QStringLiteral("[@StdModeFunc265]\n#IF\nCHECKITEM 回城卷 1\n{<请先准备回城卷>}\n#ACT\n"
                          "TAKE 回城卷 1\n{<传送成功>}\nMAPMOVE 3 333 333\n\n[@StdModeFunc264]\n"
                          "#ACT\n");

    // LF ends six lines and CR LF three, so written lines take LF, while kept lines such as
    // "\tGIVE A 1" keep their own CR LF and tab.
    QTest::newRow("mixed, LF most: kept lines keep break and indent, written ones take LF")
        << "GBK"
        << QStringLiteral(
               "[@Login]\n#ACT\r\n\n[@StdModeFunc263]\n#ACT\r\n\tGIVE A 1\r\nGIVE B 1\n\n[@X]\n")
        << QStringList {"[@StdModeFunc263]", "#ACT", "GIVE A 1", "GIVE B 2", "SENDMSG 6 x"} << 7
        << QStringLiteral("[@Login]\n#ACT\r\n\n[@StdModeFunc263]\n#ACT\r\n\tGIVE A 1\r\nGIVE B 2\n"
                          "SENDMSG 6 x\n\n[@X]\n");

    // The commented copy above is not the section, so only the real section's line changes.
    QTest::newRow("a commented copy of the header before the section")
        << "GBK"
        << QStringLiteral(";[@StdModeFunc263]\r\n;GIVE 旧物 1\r\n\r\n[@StdModeFunc263]\r\n#ACT\r\n"
                          "GIVE A 1\r\n\r\n[@X]\r\n#ACT\r\n")
        << QStringList {"[@StdModeFunc263]", "#ACT", "GIVE A 2"} << 7
        << QStringLiteral(";[@StdModeFunc263]\r\n;GIVE 旧物 1\r\n\r\n[@StdModeFunc263]\r\n#ACT\r\n"
                          "GIVE A 2\r\n\r\n[@X]\r\n#ACT\r\n");

    QTest::newRow("a commented section among the shown lines is written once")
        << "GBK"
        << QStringLiteral("[@StdModeFunc263]\r\n#ACT\r\nGIVE A 1\r\n;[@StdModeFunc34]\r\n"
                          ";GIVE B 1\r\n\r\n[@X]\r\n#ACT\r\n")
        << QStringList {"[@StdModeFunc263]", "#ACT", "GIVE A 2", ";[@StdModeFunc34]", ";GIVE B 1"}
        << 7
        << QStringLiteral("[@StdModeFunc263]\r\n#ACT\r\nGIVE A 2\r\n;[@StdModeFunc34]\r\n"
                          ";GIVE B 1\r\n\r\n[@X]\r\n#ACT\r\n");

    // CHECKLEVEL 10 was removed from the memo and goes; the empty line after it, never shown,
    // stays with the braces.
    QTest::newRow("lines deleted in the memo: only they go, a blank line among them stays")
        << "GBK"
        << QStringLiteral("[@StdModeFunc263]\r\n{\r\n#IF\r\nCHECKLEVEL 10\r\n\r\n#ACT\r\n"
                          "GIVE A 1\r\n}\r\n")
        << QStringList {"[@StdModeFunc263]", "#ACT", "GIVE A 1"} << 7
        << QStringLiteral("[@StdModeFunc263]\r\n{\r\n\r\n#ACT\r\nGIVE A 1\r\n}\r\n");

    QTest::newRow("section at the end: its trailing empty lines stay")
        << "GBK"
        << QStringLiteral("[@X]\r\n#ACT\r\n\r\n[@StdModeFunc263]\r\n#ACT\r\nGIVE A 1\r\n\r\n\r\n")
        << QStringList {"[@StdModeFunc263]", "#ACT", "GIVE A 2"} << 7
        << QStringLiteral("[@X]\r\n#ACT\r\n\r\n[@StdModeFunc263]\r\n#ACT\r\nGIVE A 2\r\n\r\n\r\n");

    // The added line joins with CR LF and the file still ends without a break.
    QTest::newRow("section at the end of a file without a last break")
        << "GBK" << QStringLiteral("[@X]\r\n#ACT\r\n\r\n[@StdModeFunc263]\r\n#ACT\r\nGIVE A 1")
        << QStringList {"[@StdModeFunc263]", "#ACT", "GIVE A 1", "GIVE B 1"} << 7
        << QStringLiteral("[@X]\r\n#ACT\r\n\r\n[@StdModeFunc263]\r\n#ACT\r\nGIVE A 1\r\nGIVE B 1");

    QTest::newRow("section missing: added after an empty line, LF kept")
        << "GBK" << QStringLiteral("[@X]\n#ACT\n")
        << QStringList {"[@StdModeFunc263]", "#ACT", "GIVE A 1"} << 7
        << QStringLiteral("[@X]\n#ACT\n\n[@StdModeFunc263]\n#ACT\nGIVE A 1\n");
    // The file already ends with an empty line, so the section follows it directly and takes CR
    // LF.
    QTest::newRow("section missing after an empty last line: no second one")
        << "UTF-8 BOM" << QStringLiteral("[@X]\r\n#ACT\r\n\r\n")
        << QStringList {"[@StdModeFunc263]", "#ACT", "GIVE 金条 1"} << 7
        << QStringLiteral("[@X]\r\n#ACT\r\n\r\n[@StdModeFunc263]\r\n#ACT\r\nGIVE 金条 1\r\n");

    // Both memos prepare as Unchanged, so bytes and modification time must stay.
    QTest::newRow("memo as loaded: nothing written")
        << "GBK" << kBraces << kBracesShown << 7 << QString();
    QTest::newRow("only a line break typed after the last line: nothing written")
        << "GBK" << kBraces << kBracesShown + QStringList {QString()} << 7 << QString();
}

// Writes the text, stamps its time, opens 263, prepares and saves; an empty after needs Unchanged
// and an untouched file, otherwise the bytes must equal after and reopening must show the memo.
void TestScriptRewrite::saveChangesOnlyTheShownLines()
{
    QFETCH(QString, encoding);
    QFETCH(QString, before);
    QFETCH(QStringList, memo);
    QFETCH(int, box);
    QFETCH(QString, after);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QFunction-0.txt"));
    writeBytes(file, encodeAs(before, encoding));
    stamp(file);

    TriggerEdit edit;
    QVERIFY(edit.open(file, 31, 7, 1));
    const TriggerEdit::Outcome outcome = edit.prepare(memo, box);
    // Any outcome but Prepared passes only as Unchanged in a row that expects no write.
    if (outcome == TriggerEdit::Outcome::Prepared)
        edit.save();
    else
        QVERIFY2(outcome == TriggerEdit::Outcome::Unchanged && after.isEmpty(),
                 qPrintable(edit.message()));
    if (after.isEmpty()) {
        QCOMPARE(readBytes(file), encodeAs(before, encoding));
        QCOMPARE(modified(file), kStamp);
        return;
    }
    QCOMPARE(readBytes(file), encodeAs(after, encoding));

    // Opened again, the editor shows what was saved.
    TriggerEdit again;
    // Reopening with box and Reserved 1 reads the section under its possibly new number.
    QVERIFY(again.open(file, 31, box, 1));
    // Trailing empty memo lines are dropped because the loaded section holds no empty lines.
    while (!memo.isEmpty() && memo.last().isEmpty())
        memo.removeLast();
    QCOMPARE(again.loadedSection(), memo);
}

// Each row edits the file after open; changing a shown line or renaming the section must be
// refused, changing a line the editor does not show must not.
void TestScriptRewrite::sectionChangedSinceOpening_data()
{
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<bool>("refused");
    QString shownLine = kBraces;
    shownLine.replace(QStringLiteral("CHECKLEVEL 10"), QStringLiteral("CHECKLEVEL 40"));
    QString removed = kBraces;
    removed.replace(QStringLiteral("[@StdModeFunc263]"), QStringLiteral("[@StdModeFunc999]"));
    QString unshown = kBraces;
    unshown.replace(QStringLiteral("GIVE 旧物 1"), QStringLiteral("GIVE 新物 2"));
    QTest::newRow("a shown line changed") << shownLine << true;
    QTest::newRow("the section gone") << removed << true;
    QTest::newRow("only a line the editor does not show") << unshown << false;
}

void TestScriptRewrite::sectionChangedSinceOpening()
{
    // The script edited in the text editor ("打开QF文本") while the trigger
    // editor is open, before "修改": the memo was made from lines that are
    // gone, and writing it would undo what was typed there.
    QFETCH(QString, theirs);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QFunction-0.txt"));
    writeBytes(file, encodeAs(kBraces, QStringLiteral("GBK")));
    TriggerEdit edit;
    QVERIFY(edit.open(file, 31, 7, 1));
    writeBytes(file, encodeAs(theirs, QStringLiteral("GBK")));

    const QStringList memo = kBracesShown + QStringList {QStringLiteral("SENDMSG 6 x")};
    const TriggerEdit::Outcome outcome = edit.prepare(memo, 7);
    if (refused) {
        QCOMPARE(outcome, TriggerEdit::Outcome::Refused);
        QVERIFY2(edit.message().contains(QStringLiteral("已被改动")), qPrintable(edit.message()));
        QCOMPARE(readBytes(file), encodeAs(theirs, QStringLiteral("GBK")));
        return;
    }
    QCOMPARE(outcome, TriggerEdit::Outcome::Prepared);
    edit.save();
    // The new line lands after the last shown line of their text, with CR LF.
    QString expected = theirs;
    expected.replace(QStringLiteral("GIVE 金创药 1\r\n"), QStringLiteral("GIVE 金创药 1\r\nSENDMSG 6 x\r\n"));
    QCOMPARE(readBytes(file), encodeAs(expected, QStringLiteral("GBK")));
}

// Each row checks that splitLines loses nothing and that rebuildText adds the memo lines using the
// break chosen for written lines.
void TestScriptRewrite::lineBreaksSplitAsTheReaderSplits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR alone") << "[@StdModeFunc263]\r#ACT\rA\r\r[@X]\r"
                              << QStringList {"[@StdModeFunc263]", "#ACT", "A", "B"}
                              << "[@StdModeFunc263]\r#ACT\rA\rB\r\r[@X]\r";
    // The CR before CR LF ends a line of its own, so the header is followed by an empty line that
    // the rebuild keeps.
    QTest::newRow("CR CR LF is two breaks") << "[@StdModeFunc263]\r\r\nA\r\n[@X]"
                                            << QStringList {"[@StdModeFunc263]", "A", "B"}
                                            << "[@StdModeFunc263]\r\r\nA\r\nB\r\n[@X]";
    // One LF and one CR LF tie, and the tie goes to CR LF.
    QTest::newRow("as many LF as CR LF: CR LF") << "[@StdModeFunc263]\nA\r\n[@X]"
                                                << QStringList {"[@StdModeFunc263]", "A", "B"}
                                                << "[@StdModeFunc263]\nA\r\nB\r\n[@X]";
    // Breaks inside memo lines split them into lines, the trailing LF of "D\n" adds no line, and
    // all take the file's LF.
    QTest::newRow("a memo line holding breaks is several lines")
        << "[@StdModeFunc263]\n#ACT\n\n[@X]\n"
        << QStringList {"[@StdModeFunc263]", "#ACT", "A\r\nB\rC", "D\n"}
        << "[@StdModeFunc263]\n#ACT\nA\nB\nC\nD\n\n[@X]\n";
    // With no break in the file, written lines take CR LF and there is still no final break; an
    // empty file gets CR LF after every line.
    QTest::newRow("no break at all") << "[@StdModeFunc263]"
                                     << QStringList {"[@StdModeFunc263]", "B"}
                                     << "[@StdModeFunc263]\r\nB";
    QTest::newRow("an empty file") << "" << QStringList {"[@StdModeFunc263]", "B"}
                                   << "[@StdModeFunc263]\r\nB\r\n";
}

void TestScriptRewrite::lineBreaksSplitAsTheReaderSplits()
{
    QFETCH(QString, text);
    QFETCH(QStringList, memo);
    QFETCH(QString, expected);
    QString joined;
    // Joining each line's text with its own end must give the input back exactly.
    for (const TriggerScript::Line &line : TriggerScript::splitLines(text))
        joined += line.text + line.end;
    QCOMPARE(joined, text);
    QCOMPARE(TriggerScript::rebuildText(text, 263, memo), expected);
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestScriptRewrite)
#include "test_scriptrewrite.moc"
