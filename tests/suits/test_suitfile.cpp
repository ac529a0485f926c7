// The suit list file: the INI dialect, the fill of the suit table, save with
// backup and report, import, and what a load-save round trip keeps.
#include "suitfixture.h"

#include "errors.h"
#include "helpers.h"
#include "linkcases.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace SuitTest;

// Tests of the suit list file: how it is parsed, filled into the table, saved, backed up,
// imported, and located.
class TestSuitFile : public QObject {
    Q_OBJECT
private slots:
    void iniRules_data();
    void iniRules();
    void copiesAreIndependent();
    void byteOrderMarks_data();
    void byteOrderMarks();
    void slotShiftAndDefaults();
    void countDecidesWhichSectionsAreSuits();
    void fillReadsKeysInAnyCaseAndTheFirstOfARepeat();
    void badValueStopsFillAndNamesTheKey_data();
    void badValueStopsFillAndNamesTheKey();
    void slotCutAtTwentyBytes_data();
    void slotCutAtTwentyBytes();
    void savedBytesExactly();
    void saveReportsAndRenumbers();
    void backupTakesFreeName();
    void backupFailureWritesNothing();
    void everySaveBacksUpTheFileItReplaces_data();
    void everySaveBacksUpTheFileItReplaces();
    void unwritableValueRefusesSave_data();
    void unwritableValueRefusesSave();
    void firstUnwritableSuitIsNamed_data();
    void firstUnwritableSuitIsNamed();
    void roundTripKeepsUnknownKeysAndSections();
    void importNumbersFromCout();
    void chooseFile();
    void saveStaysInTheTree_data();
    void saveStaysInTheTree();
    void backupFolderLeadingOutRefusesTheSave();
};

void TestSuitFile::iniRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");  // "<none>": no such entry
    QTest::addColumn<int>("sections");

    QTest::newRow("comment ignored") << "[A]\n;x=1\nx=2"
                                     << "A"
                                     << "x"
                                     << "2" << 1;
    // A line is still a comment when blanks come before the ';'.
    QTest::newRow("comment only") << "[A]\n ;x=1"
                                  << "A"
                                  << "x"
                                  << "<none>" << 1;
    // The later [a] continues [A], so there are two sections and c lies in A.
    QTest::newRow("repeated section continues") << "[A]\na=1\n[B]\nb=1\n[a]\nc=3"
                                                << "A"
                                                << "c"
                                                << "3" << 2;
    QTest::newRow("key case") << "[Sec]\nKeY=5"
                              << "SEC"
                              << "key"
                              << "5" << 1;
    QTest::newRow("first = splits") << "[S]\nk = a=b"
                                    << "S"
                                    << "k"
                                    << "a=b" << 1;
    QTest::newRow("blanks trimmed") << "[S]\n   k   =   v w  "
                                    << "S"
                                    << "k"
                                    << "v w" << 1;
    // Keys that appear before the first section belong to no section.
    QTest::newRow("before first section") << "x=1\n[S]\ny=2"
                                          << "S"
                                          << "x"
                                          << "<none>" << 1;
    // A key with no '=' is found, and its value is empty.
    QTest::newRow("bare key") << "[S]\nflag"
                              << "S"
                              << "flag"
                              << "" << 1;
    QTest::newRow("section name trimmed") << "  [ S ]  \nk=1"
                                          << "S"
                                          << "k"
                                          << "1" << 1;
    QTest::newRow("first of a repeated key") << "[S]\nk=1\nk=2"
                                             << "S"
                                             << "k"
                                             << "1" << 1;
    // Values are kept as written, so "07" stays "07" rather than being read as the number 7.
    QTest::newRow("short numbers stay apart") << "[S]\nj=7\nm=007\nk=07"
                                              << "S"
                                              << "k"
                                              << "07" << 1;
    // A line that opens with '[' but never closes is read as a key line, so S goes on and k is
    // found in it.
    QTest::newRow("bracket not closed is a key") << "[S]\n[T\nk=1"
                                                 << "S"
                                                 << "k"
                                                 << "1" << 1;
    // Section names: numbers (the suits) and other names are found apart,
    // and a name repeated in another spelling of the same case continues it.
    QTest::newRow("number and padded number apart") << "[7]\nk=1\n[007]\nk=2"
                                                    << "007"
                                                    << "k"
                                                    << "2" << 2;
    QTest::newRow("repeated number continues") << "[12]\na=1\n[3]\n[12]\nk=2"
                                               << "12"
                                               << "k"
                                               << "2" << 2;
    // A number this large still matches its earlier spelling, so there is one section.
    QTest::newRow("large number continues") << "[2000000]\na=1\n[2000000]\nk=3"
                                            << "2000000"
                                            << "k"
                                            << "3" << 1;
    // "-1" is a name and not a number, so it stays apart from [1].
    QTest::newRow("signed number is a name") << "[-1]\nk=4\n[1]\nk=5"
                                             << "-1"
                                             << "k"
                                             << "4" << 2;
    QTest::newRow("letters continue in any case") << "[SuiteItems]\nCount=5\n[suiteITEMS]\nk=6"
                                                  << "SUITEITEMS"
                                                  << "k"
                                                  << "6" << 1;
    QTest::newRow("case beyond ASCII") << "[Ärmel套]\nk=7"
                                       << "äRMEL套"
                                       << "k"
                                       << "7" << 1;
}

void TestSuitFile::iniRules()
{
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(int, sections);
    SuitIni ini;
    // parse takes the text already split into lines.
    ini.parse(text.split(u'\n'));
    QCOMPARE(ini.sections().size(), sections);
    const SuitIni::Section *s = ini.section(section);
    QVERIFY(s);
    const SuitIni::Entry *e = s->find(key);
    if (expected == u"<none>")
        QVERIFY(!e);
    else {
        QVERIFY(e);
        QCOMPARE(e->value, expected);
    }
}

// A copy shares its sections until one side writes: a write must change only
// the side written to, also when the section is found by another letter case.
void TestSuitFile::copiesAreIndependent()
{
    SuitIni original;
    original.parse({"[SuiteItems]", "Count=1", "[0]", "SuiteName=龙纹", "UseItems=甲,"});
    SuitIni copy = original;
    // Writing through lowercase key and section names must still find the existing entry, and
    // change it in the copy only.
    copy.writeString(QStringLiteral("0"), QStringLiteral("suitename"), QStringLiteral("改"));
    copy.writeString(QStringLiteral("suiteitems"), QStringLiteral("Count"), QStringLiteral("2"));
    copy.ensureSection(QStringLiteral("1"));
    QCOMPARE(original.readString("0", "SuiteName"), QStringLiteral("龙纹"));
    QCOMPARE(original.readInteger("SuiteItems", "Count", -1), 1);
    QVERIFY(!original.section(QStringLiteral("1")));
    QCOMPARE(copy.readString("0", "SUITENAME"), QStringLiteral("改"));
    QCOMPARE(copy.readInteger("SuiteItems", "Count", -1), 2);
    QVERIFY(copy.section(QStringLiteral("1")));
    // Erasing the section by its uppercase name removes it from the original only. The copy keeps
    // its Count.
    original.eraseSection(QStringLiteral("SUITEITEMS"));
    QVERIFY(!original.section(QStringLiteral("SuiteItems")));
    QCOMPARE(original.readString("0", "SuiteName"), QStringLiteral("龙纹"));
    QCOMPARE(copy.readInteger("SuiteItems", "Count", -1), 2);
}

// Encodes the same text in several ways; each must load as the same single suit.
void TestSuitFile::byteOrderMarks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text =
        QStringLiteral("[SuiteItems]\r\nCount=1\r\n[0]\r\nSuiteName=龙纹\r\nUseItems=甲,\r\n");
    QTest::newRow("GBK") << gbk(text);
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    // Every character of this text is a single UTF-16 unit, so each becomes exactly two bytes in
    // the chosen order.
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QTest::newRow("UTF-16 LE mark") << le;
    QTest::newRow("UTF-16 BE mark") << be;
    // Without a mark the zero bytes of the ASCII text tell UTF-16 and its order.
    QTest::newRow("UTF-16 LE, no mark") << le.sliced(2);
    QTest::newRow("UTF-16 BE, no mark") << be.sliced(2);
    // A stray zero byte does not make a code page file UTF-16.
    QTest::newRow("GBK with a zero byte")
        << gbk(text + QStringLiteral("Hint=a")) + '\0' + gbk(QStringLiteral("b\r\n"));
}

// Writes the raw bytes to the list's path, so no encoding step of the fixture comes in between.
void TestSuitFile::byteOrderMarks()
{
    QFETCH(QByteArray, bytes);
    Rig rig;
    rig.tree.writeFile(rig.rel(), bytes);
    const SuitFillResult r = rig.load();
    QVERIFY(r.complete);
    QCOMPARE(rig.table.recordCount(), 1);
    QCOMPARE(rig.cell(0, SuitCol::Name), QStringLiteral("龙纹"));
    QCOMPARE(rig.cell(0, SuitCol::FirstSlot), QStringLiteral("甲"));
}

// Empty entries between commas are skipped: "甲,,剑,NULL,nuLL,戒," fills slots 0 to 4 as 甲, 剑, empty,
// empty, 戒. NULL in any letter case counts as an empty slot, and slot 5 stays null.
void TestSuitFile::slotShiftAndDefaults()
{
    Rig rig;
    rig.write(header(1) + QStringList {"[0]", "SuiteName=旧套", "ItemColor=abc", "Hint=h",
                                       "UseItems=甲,,剑,NULL,nuLL,戒,", "Attribute=1,,2,,"});
    QVERIFY(rig.load().complete);
    QCOMPARE(rig.table.recordCount(), 1);
    // The empty value between two commas is not seen: 剑 moves up into 武器.
    QCOMPARE(rig.cell(0, SuitCol::FirstSlot), QStringLiteral("甲"));
    QCOMPARE(rig.cell(0, SuitCol::FirstSlot + 1), QStringLiteral("剑"));
    QCOMPARE(rig.cell(0, SuitCol::FirstSlot + 2), QString());
    QCOMPARE(rig.cell(0, SuitCol::FirstSlot + 3), QString());
    QCOMPARE(rig.cell(0, SuitCol::FirstSlot + 4), QStringLiteral("戒"));
    QVERIFY(rig.table.isNullAt(0, SuitCol::FirstSlot + 5));
    // A colour that is not a number, and the AbilColor, ClientShow and CalcByPercent keys that are
    // absent here, all read as 215.
    for (int c :
         {SuitCol::ItemColor, SuitCol::AbilColor, SuitCol::ClientShow, SuitCol::CalcByPercent})
        QCOMPARE(rig.cell(0, c), QStringLiteral("215"));
    QCOMPARE(rig.cell(0, SuitCol::FirstAttr), QStringLiteral("1"));
    QCOMPARE(rig.cell(0, SuitCol::FirstAttr + 1), QStringLiteral("2"));
    QVERIFY(rig.table.isNullAt(0, SuitCol::FirstAttr + 2));

    // Written back: NULL in the empty slots, 0 in the empty attributes.
    rig.save();
    const SuitIni saved = SuitIni::readFile(rig.tree.path(rig.rel()));
    // The list is padded to 17 slots (5 written + 12 NULL) and 40 attributes (2 + 38).
    QCOMPARE(saved.readString("0", "UseItems"),
             QStringLiteral("甲,剑,NULL,NULL,戒,") + QStringLiteral("NULL,").repeated(12));
    QCOMPARE(saved.readString("0", "Attribute"),
             QStringLiteral("1,2,") + QStringLiteral("0,").repeated(38));
    QCOMPARE(saved.readString("0", "ItemColor"), QStringLiteral("215"));
}

// Count 3 limits the suits to sections 0 to 2. Section 1 is skipped because it has no UseItems.
// Cout keeps the header's 3 although only two rows are filled.
void TestSuitFile::countDecidesWhichSectionsAreSuits()
{
    Rig rig;
    rig.write(header(3) + section(0, "a", items({"甲"}), attrs({1})) +
              section(1, "b", "", attrs({1})) + section(2, "c", items({"乙"}), attrs({1})) +
              section(3, "d", items({"丙"}), attrs({1})));
    QVERIFY(rig.load().complete);
    QCOMPARE(rig.suite.Cout, 3);
    QCOMPARE(rig.table.recordCount(), 2);  // 1 has no UseItems, 3 is at Count
    QCOMPARE(rig.cell(1, SuitCol::Number), QStringLiteral("2"));

    // The save writes Count 2, moves suit 2 into section 1, drops sections 2 and 3, and renumbers
    // the row in the table to match.
    rig.save();
    const SuitIni saved = SuitIni::readFile(rig.tree.path(rig.rel()));
    QCOMPARE(saved.readInteger("SuiteItems", "Count", -1), 2);
    QCOMPARE(saved.readString("1", "SuiteName"), QStringLiteral("c"));
    QVERIFY(!saved.section("2"));
    QVERIFY(!saved.section("3"));
    QCOMPARE(rig.cell(1, SuitCol::Number), QStringLiteral("1"));

    // A huge Count reads only the sections there are.
    rig.write(header(2000000000) + section(0, "a", items({"甲"}), attrs({1})));
    QVERIFY(rig.load().complete);
    QCOMPARE(rig.table.recordCount(), 1);
    // No Count at all: no suits.
    rig.write(QStringList {"[SuiteItems]"} + section(0, "a", items({"甲"}), attrs({1})));
    rig.load();
    QCOMPARE(rig.table.recordCount(), 0);
    QCOMPARE(rig.suite.Cout, 0);
}

// Keys match in any letter case, and the first of a repeated key wins.
void TestSuitFile::fillReadsKeysInAnyCaseAndTheFirstOfARepeat()
{
    Rig rig;
    rig.write(header(1) + QStringList {"[0]", "suitename=甲套", "SUITENAME=乙套", "itemcolor=7",
                                       "Hint", "hint=h2", "useitems=剑,", "UseItems=刀,",
                                       "ATTRIBUTE=3,", "skillplus=1,2", "Other=x", ";note"});
    QVERIFY(rig.load().complete);
    QCOMPARE(rig.table.recordCount(), 1);
    QCOMPARE(rig.cell(0, SuitCol::Name), QStringLiteral("甲套"));
    QCOMPARE(rig.cell(0, SuitCol::ItemColor), QStringLiteral("7"));
    // A bare "Hint" line is the first Hint: an empty one.
    QCOMPARE(rig.cell(0, SuitCol::Hint), QString());
    QCOMPARE(rig.cell(0, SuitCol::FirstSlot), QStringLiteral("剑"));
    QCOMPARE(rig.cell(0, SuitCol::FirstAttr), QStringLiteral("3"));
    QCOMPARE(rig.cell(0, SuitCol::Skills), QStringLiteral("1,2"));
    // What the table does not read is kept aside, repeats of read keys not.
    QCOMPARE(rig.cell(0, SuitCol::Extra), QStringLiteral("Other=x\n;note"));
}

// Each row puts a value its column cannot hold; the row name tells which limit is crossed.
void TestSuitFile::badValueStopsFillAndNamesTheKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("not a number") << "Attribute"
                                  << "1,x,";
    QTest::newRow("negative in unsigned 32-bit") << "Attribute"
                                                 << "-1,";
    QTest::newRow("past unsigned 32-bit") << "Attribute"
                                          << "4294967296,";
    QTest::newRow("past 8-bit flag") << "Attribute" << (attrs({}).left(28) + "256,");
    QTest::newRow("colour past 255") << "ItemColor"
                                     << "300";
}

// Only suit 1's line for the key is replaced. The fill must stop there, keeping only suit 0, and
// the error must name both the section and the key. The table must be left browsing with its
// controls enabled.
void TestSuitFile::badValueStopsFillAndNamesTheKey()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    Rig rig;
    QStringList bad = section(1, "坏", items({"乙"}), attrs({1}));
    for (QString &line : bad)
        if (line.startsWith(key + "="))
            line = key + "=" + value;
    rig.write(header(3) + section(0, "a", items({"甲"}), attrs({1})) + bad +
              section(2, "c", items({"丙"}), attrs({1})));
    const SuitFillResult r = rig.load();
    QVERIFY(!r.complete);
    QVERIFY2(r.error.contains("[1]") && r.error.contains(key), qPrintable(r.error));
    QCOMPARE(rig.table.recordCount(), 1);
    QCOMPARE(rig.table.state(), Dataset::State::Browse);
    QVERIFY(!rig.table.controlsDisabled());
}

// Slot names are cut to 20 GBK bytes, and a character is never split: each Chinese character here
// takes two bytes.
void TestSuitFile::slotCutAtTwentyBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");
    QTest::newRow("exactly 20") << "一二三四五六七八九十"
                                << "一二三四五六七八九十";
    QTest::newRow("ascii past 20") << "abcdefghijklmnopqrstuvwxy"
                                   << "abcdefghijklmnopqrst";
    QTest::newRow("21st byte") << "一二三四五六七八九十A"
                               << "一二三四五六七八九十";
    // The 20th byte is the first half of 十: the whole character goes.
    QTest::newRow("inside a character") << "A一二三四五六七八九十"
                                        << "A一二三四五六七八九";
}

void TestSuitFile::slotCutAtTwentyBytes()
{
    QFETCH(QString, name);
    QFETCH(QString, kept);
    Rig rig;
    rig.write(header(1) + section(0, "a", name + ",", attrs({1})));
    QVERIFY(rig.load().complete);
    QCOMPARE(rig.cell(0, SuitCol::FirstSlot), kept);
    QVERIFY(gbk(kept).size() <= 20);
}

// Loading and saving an unchanged file must reproduce fileBytes(lines) exactly: CRLF line ends, a
// blank line after each section, and no UTF-8 mark.
void TestSuitFile::savedBytesExactly()
{
    Rig rig;
    const QStringList lines =
        header(2) +
        section(0, "龙之套", items({"龙甲", "屠龙"}), attrs({100, 0, 5}),
                "100001,1,2,3|100002,0,0,0", "集齐激活") +
        section(1, "虎 套;二", items({"", "", "", "虎链"}), attrs({0, 0, 0, 0, 7}), "", "");
    rig.write(lines);
    QVERIFY(rig.load().complete);
    const SuitSaveResult r = rig.save();
    QCOMPARE(r.written, 2);
    QVERIFY(r.report.isEmpty());
    const QByteArray bytes = rig.bytes();
    QCOMPARE(bytes, fileBytes(lines));
    QVERIFY(bytes.startsWith("[SuiteItems]\r\nCount=2\r\n\r\n[0]\r\n"));
    QVERIFY(bytes.endsWith("SkillPlus=\r\n\r\n"));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
}

// Suit 1 has no items, suit 2 has items but neither attributes nor skills, and suit 3 repeats suit
// 0's items; all three are reported and not written. Suit 4, with items and skills but no
// attributes, is written. That makes two written.
void TestSuitFile::saveReportsAndRenumbers()
{
    Rig rig;
    rig.write(header(5) + section(0, "好", items({"甲"}), attrs({1})) +
              section(1, "无物", items({}), attrs({1}), "100001,1,1,1") +
              section(2, "无属性", items({"乙"}), attrs({})) +
              section(3, "重复", items({"甲"}), attrs({2})) +
              section(4, "技能", items({"丙"}), attrs({}), "100001,1,1,1"));
    const QByteArray before = rig.bytes();
    QVERIFY(rig.load().complete);
    QCOMPARE(rig.table.recordCount(), 5);
    // Save is turned on first so that the test can see the save turn it off.
    rig.suite.Save = true;
    const SuitSaveResult r = rig.save();
    QCOMPARE(r.written, 2);
    const QStringList expected {"编号:1   未填写任何数据", "编号:2   未填写任何数据",
                                "编号:3   数据重复  数据内容为：" + items({"甲"})};
    QCOMPARE(r.report, expected);
    const QString stamp = QStringLiteral("2024年03月05日06时07分08秒");
    // The report goes to SuitBack/log and the backup to SuitBack; both carry the same time stamp.
    QCOMPARE(QDir::fromNativeSeparators(r.reportFile),
             rig.tree.path("Mir200/Envir/SuitBack/log/Error_" + stamp + ".txt"));
    QCOMPARE(TextFile::read(r.reportFile).lines, expected);
    QCOMPARE(QDir::fromNativeSeparators(r.backupFile),
             rig.tree.path("Mir200/Envir/SuitBack/套装备份_" + stamp + ".txt"));
    QCOMPARE(rig.tree.readFile("Mir200/Envir/SuitBack/套装备份_" + stamp + ".txt"), before);
    QVERIFY(!rig.suite.Save);

    const SuitIni saved = SuitIni::readFile(rig.tree.path(rig.rel()));
    QCOMPARE(saved.readInteger("SuiteItems", "Count", -1), 2);
    QCOMPARE(saved.readString("1", "SuiteName"), QStringLiteral("技能"));
    // Written rows are renumbered; skipped rows keep their old numbers.
    QStringList numbers;
    for (int r2 = 0; r2 < rig.table.recordCount(); ++r2)
        numbers << rig.cell(r2, SuitCol::Number);
    // Suit 4 is renumbered 1, while the skipped rows keep 1, 2 and 3, so the number 1 appears
    // twice.
    QCOMPARE(numbers, (QStringList {"0", "1", "2", "3", "1"}));
}

// Two saves within the same second cannot share a backup name, so the second one gets "_2". With
// nothing reported, no report file is written.
void TestSuitFile::backupTakesFreeName()
{
    Rig rig;
    rig.write(header(1) + section(0, "a", items({"甲"}), attrs({1})));
    rig.load();
    rig.save();
    const SuitSaveResult second = rig.save();  // the same second
    QVERIFY(
        second.backupFile.endsWith(QStringLiteral("套装备份_2024年03月05日06时07分08秒_2.txt")));
    QVERIFY(QFileInfo::exists(second.backupFile));
    QVERIFY(second.reportFile.isEmpty());
}

void TestSuitFile::backupFailureWritesNothing()
{
    Rig rig;
    rig.write(header(1) + section(0, "a", items({"甲"}), attrs({1})));
    rig.load();
    // A plain file where the backup folder belongs makes the backup fail.
    rig.tree.writeFile("Mir200/Envir/SuitBack", "a file where the folder should be");
    const QByteArray before = rig.bytes();
    rig.table.setValue(SuitCol::Name, QStringLiteral("改"));
    rig.table.post();
    rig.suite.Save = true;
    QVERIFY_THROWS_EXCEPTION(AppError, rig.save());
    // A failed backup stops the save before anything is written. The list's bytes, the Save flag
    // and the name in the in-memory INI all stay as they were.
    QCOMPARE(rig.bytes(), before);
    QVERIFY(rig.suite.Save);
    QCOMPARE(rig.ini.readString("0", "SuiteName"), QStringLiteral("a"));

    // A custom file is backed up as well: the same fault stops its save.
    rig.tree.writeFile("mine.txt", before);
    // Points the save at a custom file, which must be backed up in the same way.
    rig.path = rig.tree.path("mine.txt");
    QVERIFY_THROWS_EXCEPTION(AppError, rig.save());
    QCOMPARE(rig.tree.readFile("mine.txt"), before);
    QVERIFY(rig.suite.Save);
}

// Each row gives a custom entry, the file that is loaded and replaced, and the backup name's
// ending. A custom file adds "_" plus its own name; the default file does not. The backup always
// goes into the rig tree's SuitBack folder, even when the list lies under another root.
void TestSuitFile::everySaveBacksUpTheFileItReplaces_data()
{
    QTest::addColumn<QString>("entry");  // the custom entry, under the tree's root
    QTest::addColumn<QString>("file");  // the file loaded and replaced, under the root
    QTest::addColumn<QString>("backup");  // the backup's name after the time stamp
    QTest::newRow("default file") << ""
                                  << "Mir200/Envir/SuiteItemsList.txt"
                                  << ".txt";
    QTest::newRow("custom file") << "mine.ini"
                                 << "mine.ini"
                                 << "_mine.ini";
    QTest::newRow("custom server root") << "other"
                                        << "other/Mir200/Envir/SuiteItemsList.txt"
                                        << "_SuiteItemsList.txt";
}

void TestSuitFile::everySaveBacksUpTheFileItReplaces()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    QFETCH(QString, backup);
    Rig rig;
    const QByteArray before = fileBytes(header(1) + section(0, "龙", items({"甲"}), attrs({1})));
    rig.tree.writeFile(file, before);
    const QString custom = entry.isEmpty() ? QString() : rig.tree.path(entry);
    bool found = false;
    // An empty custom entry makes LoadSuitFile fall back to the default list under the root.
    rig.path = LoadSuitFile(rig.ini, custom, rig.tree.root(), found);
    QVERIFY(found);
    fillSuitView(rig.ini, rig.table, rig.suite);
    rig.table.setValue(SuitCol::Name, QStringLiteral("改"));
    rig.table.post();
    const SuitSaveResult r = rig.save();
    const QString name = "Mir200/Envir/SuitBack/套装备份_2024年03月05日06时07分08秒" + backup;
    QCOMPARE(QDir::fromNativeSeparators(r.backupFile), rig.tree.path(name));
    QCOMPARE(rig.tree.readFile(name), before);
    QCOMPARE(SuitIni::readFile(rig.tree.path(file)).readString("0", "SuiteName"),
             QStringLiteral("改"));
}

// Each row holds a value that cannot go into the saved file, either because it is not in GBK or
// because it would break a line. The error must name the column's caption.
void TestSuitFile::unwritableValueRefusesSave_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("named");
    QTest::newRow("emoji in name") << SuitCol::Name << QStringLiteral("龙\U0001F600") << "套装名称";
    QTest::newRow("line feed in note") << SuitCol::Hint << "一行\n二行"
                                       << "套装注释";
    QTest::newRow("carriage return in name") << SuitCol::Name << "a\rb"
                                             << "套装名称";
    QTest::newRow("emoji in a slot")
        << SuitCol::FirstSlot + 1 << QStringLiteral("剑\U0001F600") << "武器";
}

void TestSuitFile::unwritableValueRefusesSave()
{
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, named);
    Rig rig;
    rig.write(header(1) + section(0, "龙", items({"甲"}), attrs({1})));
    rig.load();
    const QByteArray before = rig.bytes();
    rig.table.setValue(column, value);
    rig.table.post();
    rig.suite.Save = true;
    // The save has to throw. Reaching QFAIL means the value was written.
    try {
        rig.save();
        QFAIL("the save went through");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(named) && e.text().contains("编号0"), qPrintable(e.text()));
    }
    // A refused save writes neither the list nor a backup folder.
    QCOMPARE(rig.bytes(), before);
    QVERIFY(rig.suite.Save);
    QVERIFY(!QFileInfo::exists(rig.tree.path("Mir200/Envir/SuitBack")));
}

// Whichever unwritable value comes first by suit number is the one named.
void TestSuitFile::firstUnwritableSuitIsNamed_data()
{
    // Suit 1 has no slots, so the save leaves it out; suit 2 is written.
    QTest::addColumn<QString>("leftOutSkills");
    QTest::addColumn<QString>("writtenName");
    QTest::addColumn<QString>("named");
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("left-out suit only") << "1" + emoji << "二" << "编号1）的“技能”";
    QTest::newRow("line break in a left-out suit") << "1\n2" << "二" << "编号1）的“技能”";
    QTest::newRow("written suit only") << "" << "二" + emoji << "编号2）的“套装名称”";
    QTest::newRow("both: the earlier one") << "1" + emoji << "二" + emoji << "编号1）的“技能”";
}

void TestSuitFile::firstUnwritableSuitIsNamed()
{
    QFETCH(QString, leftOutSkills);
    QFETCH(QString, writtenName);
    QFETCH(QString, named);
    Rig rig;
    rig.write(header(3) + section(0, "零", items({"甲"}), attrs({1})) +
              section(1, "一", items({}), attrs({1})) + section(2, "二", items({"乙"}), attrs({1})));
    QVERIFY(rig.load().complete);
    const QByteArray before = rig.bytes();
    rig.table.moveTo(1);
    rig.table.setValue(SuitCol::Skills, leftOutSkills);
    rig.table.post();
    rig.table.moveTo(2);
    rig.table.setValue(SuitCol::Name, writtenName);
    rig.table.post();
    // The check covers suit 1 although suit 1 is not written, so suit 1 is named before suit 2.
    try {
        rig.save();
        QFAIL("the save went through");
    } catch (const AppError &e) {
        QVERIFY2(e.text().contains(named), qPrintable(e.text()));
    }
    QCOMPARE(rig.bytes(), before);
    QVERIFY(!QFileInfo::exists(rig.tree.path("Mir200/Envir/SuitBack")));
}

// Keys the table does not know, comment lines and bare keys survive the save, moved to just before
// the suit section's last line. Blanks around '=' are dropped. The top comment and section [5],
// which lies past Count, are not kept; [Extra] is.
void TestSuitFile::roundTripKeepsUnknownKeysAndSections()
{
    Rig rig;
    QStringList suit = section(0, "龙", items({"甲"}), attrs({1}));
    // The three lines go into the middle of the suit's section, so the save has to move them.
    suit.insert(3, "NewKey = 7");
    suit.insert(4, ";operator note");
    suit.insert(5, "BareKey");
    rig.write(QStringList {"; top comment", "[SuiteItems]", "Count=1", "Version=3", ""} + suit +
              QStringList {"[Extra]", "a=1", "", "[5]", "SuiteName=stale", "UseItems=x,", ""});
    QVERIFY(rig.load().complete);
    rig.table.setValue(SuitCol::Name, QStringLiteral("新龙"));
    rig.table.post();
    rig.save();
    QStringList expectedSuit = section(0, "新龙", items({"甲"}), attrs({1}));
    expectedSuit.insert(expectedSuit.size() - 1, "NewKey=7");
    expectedSuit.insert(expectedSuit.size() - 1, ";operator note");
    expectedSuit.insert(expectedSuit.size() - 1, "BareKey");
    const QStringList expected = QStringList {"[SuiteItems]", "Count=1", "Version=3", ""} +
                                 expectedSuit + QStringList {"[Extra]", "a=1", ""};
    QCOMPARE(TextFile::read(rig.tree.path(rig.rel())).lines, expected);
    // The export writes the same in-memory content.
    const QString exported = rig.tree.path("export.txt");
    rig.ini.writeFile(exported);
    QCOMPARE(rig.tree.readFile("export.txt"), rig.bytes());
}

// The import takes sections that have UseItems, in file order, whatever their names: [abc] and
// then [0]. [7] is skipped. The imported rows are numbered from Cout, 2 and 3, and the view's
// filter is kept.
void TestSuitFile::importNumbersFromCout()
{
    Rig rig;
    rig.write(header(2) + section(0, "a", items({"甲"}), attrs({1})) +
              section(1, "b", items({"乙"}), attrs({1})));
    rig.load();
    rig.table.applyFilter("衣服 = '甲'");
    rig.tree.writeFile("import.ini",
                       fileBytes(header(9) + section(7, "无", "", attrs({1})) +
                                 QStringList {"[abc]", "SuiteName=字母", "UseItems=丙,", ""} +
                                 section(0, "零", items({"丁"}), attrs({1}))));
    const SuitImportResult r =
        importSuitsInView(rig.tree.path("import.ini"), rig.table, rig.ini, rig.suite);
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.rows, 2);
    QCOMPARE(rig.suite.Cout, 2);
    QVERIFY(!rig.suite.Save);
    QCOMPARE(rig.table.filter(), QStringLiteral("衣服 = '甲'"));
    QVERIFY(rig.table.filtered());
    rig.table.clearFilter();
    QCOMPARE(rig.table.recordCount(), 4);
    QCOMPARE(rig.cell(2, SuitCol::Name), QStringLiteral("字母"));
    QCOMPARE(rig.cell(2, SuitCol::Number), QStringLiteral("2"));
    QCOMPARE(rig.cell(3, SuitCol::Number), QStringLiteral("3"));

    // A closed table is opened with Cout from the in-memory INI.
    Dataset closed(QStringLiteral("closed"));
    TSuite fresh;
    fresh.Save = true;
    importSuitsInView(rig.tree.path("import.ini"), closed, rig.ini, fresh);
    QCOMPARE(fresh.Cout, 2);
    QVERIFY(!fresh.Save);
    QCOMPARE(closed.textAt(0, SuitCol::Number), QStringLiteral("2"));
}

// An empty entry picks the default list under the fallback root. A folder picks the default list
// under that folder, and a file picks itself. A missing path is returned as given with found
// false, and when both are empty the result is empty.
void TestSuitFile::chooseFile()
{
    Rig rig;
    rig.write(header(0));
    ServerTree other = ServerTree::empty();
    other.writeFile("Mir200/Envir/SuiteItemsList.txt", fileBytes(header(0)));
    other.writeFile("mine.txt", fileBytes(header(0)));
    bool found = false;
    QCOMPARE(QDir::fromNativeSeparators(ChooseSuitFile("", rig.tree.root(), found)),
             rig.tree.path(rig.rel()));
    QVERIFY(found);
    QCOMPARE(QDir::fromNativeSeparators(ChooseSuitFile(other.root(), rig.tree.root(), found)),
             other.path("Mir200/Envir/SuiteItemsList.txt"));
    QVERIFY(found);
    QCOMPARE(ChooseSuitFile(other.path("mine.txt"), rig.tree.root(), found),
             other.path("mine.txt"));
    QVERIFY(found);
    QCOMPARE(ChooseSuitFile(other.path("none"), rig.tree.root(), found), other.path("none"));
    QVERIFY(!found);
    QCOMPARE(ChooseSuitFile("", "", found), QString());
    QVERIFY(!found);
}

void TestSuitFile::saveStaysInTheTree_data()
{
    // Adds one row per link case LinkCases provides.
    QTest::addColumn<int>("link");
    for (const auto &[c, name] : LinkCases::cases())
        QTest::newRow(qPrintable(name)) << int(c);
}

void TestSuitFile::saveStaysInTheTree()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need privileges on this system");
#else
    QFETCH(int, link);
    const auto c = LinkCases::Case(link);
    Rig rig;
    const QStringList lines = header(1) + section(0, "龙之套", items({"龙甲"}), attrs({100}));
    rig.write(lines);
    LinkCases::Setup setup;
    // prepare lays out the links for the case; the outside state is recorded so the test can
    // confirm afterwards that it did not change.
    QVERIFY(LinkCases::prepare(setup, rig.tree, rig.rel(), c));
    const QStringList outsideBefore = setup.outsideListing();
    const QByteArray outsideBytes = setup.outsideBytes();
    rig.load();
    // Refused cases must fail with the "outside the server folder" text. The others must write the
    // list through the link inside the tree.
    if (LinkCases::refused(c)) {
        QString why;
        try {
            rig.save();
        } catch (const AppError &e) {
            why = e.text();
        }
        QVERIFY2(why.contains(QStringLiteral("服务端目录之外")), qPrintable(why));
    } else {
        rig.save();
        QCOMPARE(setup.insideBytes(), fileBytes(lines));
    }
    // Neither the list nor its backup went outside.
    QCOMPARE(setup.outsideListing(), outsideBefore);
    QCOMPARE(setup.outsideBytes(), outsideBytes);
#endif
}

// With SuitBack linked to a folder outside the tree, the save is refused before anything is
// written. The outside folder stays empty, and the list and the Save flag are unchanged.
void TestSuitFile::backupFolderLeadingOutRefusesTheSave()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need privileges on this system");
#else
    Rig rig;
    const QStringList lines = header(1) + section(0, "龙之套", items({"龙甲"}), attrs({100}));
    rig.write(lines);
    QTemporaryDir outside;
    QVERIFY(QFile::link(outside.path(), rig.tree.path("Mir200/Envir/SuitBack")));
    rig.load();
    rig.suite.Save = true;
    QString why;
    try {
        rig.save();
    } catch (const AppError &e) {
        why = e.text();
    }
    QVERIFY2(why.contains(QStringLiteral("服务端目录之外")), qPrintable(why));
    QVERIFY(QDir(outside.path()).isEmpty());
    QCOMPARE(rig.bytes(), fileBytes(lines));
    QVERIFY(rig.suite.Save);
#endif
}

QTEST_GUILESS_MAIN(TestSuitFile)
#include "test_suitfile.moc"
