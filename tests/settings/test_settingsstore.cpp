/*
 * Tests the functions that read and write named values under a registry-style key path, backed by
 * a settings file that each test gets from TempSettings. When the key is absent, reads return the
 * caller's default. Once the key exists, a missing string reads as empty, while a missing or
 * unparsable number or flag raises AppError. Writes create the file and its folders and store
 * flags as 1 and 0. When the file cannot be made, writes are skipped without error.
 * runSettingsStoreTests runs the class for an outside test driver.
 */
#include "errors.h"
#include "settingsenv.h"
#include "settingsstore.h"

#include <QtTest>
#include <climits>

using namespace SettingsStore;

class TestSettingsStore : public QObject {
    Q_OBJECT

    const QString key = keyPath();

private slots:
    // Pins the exact key path, WOW6432Node segment included; every other test reads and writes
    // under it.
    void keyPathIsTheProgramsKey()
    {
        QCOMPARE(keyPath(),
                 QStringLiteral("\\SOFTWARE\\WOW6432Node\\Lumra数据库编辑器Vantor\\Vantor专版"));
    }

    // With no settings file, every reader returns its default and nothing exists, and reading
    // leaves no file behind.
    void cleanMachineGivesDefaults()
    {
        TempSettings settings;
        QCOMPARE(RegReadString(key, "Path", "D:\\Mirserver"), QStringLiteral("D:\\Mirserver"));
        QCOMPARE(RegReadInteger(key, "OutMode", 7), 7);
        QCOMPARE(RegReadBool(key, "ItemClass", true), true);
        QVERIFY(!keyExists(key));
        QVERIFY(!valueExists(key, "Path"));
        QVERIFY(!settings.exists());
    }

    void otherKeyOnlyGivesDefaults()
    {
        TempSettings settings;
        // Values under another section stay invisible through keyPath() but are read through the
        // key path "\\Other", so the section comes from the key path.
        settings.writeRaw("[Other]\nPath=x\nOutMode=3\n");
        QCOMPARE(RegReadString(key, "Path", "d"), QStringLiteral("d"));
        QCOMPARE(RegReadInteger(key, "OutMode", 7), 7);
        QVERIFY(!keyExists(key));
        QCOMPARE(RegReadInteger("\\Other", "OutMode", 7), 3);
    }

    // Reads from a key that exists (it always holds "Other=1").
    void readsInExistingKey_data()
    {
        // Columns: the raw line written after "Other=1", which reader to call, the value name,
        // whether AppError is expected, and the value expected otherwise.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QVariant>("expected");
        // In C++ this is the file text Path=D:\\Mirserver, read back as D:\Mirserver, so the store
        // undoes the doubled backslash.
        QTest::newRow("string") << QByteArray("Path=D:\\\\Mirserver") << "string"
                                << "Path" << false << QVariant("D:\\Mirserver");
        // The key exists here, so the missing string reads as empty rather than "default"; missing
        // numbers and flags raise instead.
        QTest::newRow("missing string is empty") << QByteArray() << "string"
                                                 << "Path" << false << QVariant("");
        QTest::newRow("unquoted commas are one text") << QByteArray("CustomName1=a,b") << "string"
                                                      << "CustomName1" << false << QVariant("a,b");
        QTest::newRow("number") << QByteArray("OutMode=-3") << "int"
                                << "OutMode" << false << QVariant(-3);
        // Any nonzero number reads as true; only numbers parse as flags, so the word "true"
        // raises.
        QTest::newRow("number 5 as flag") << QByteArray("ItemClass=5") << "bool"
                                          << "ItemClass" << false << QVariant(true);
        QTest::newRow("zero flag") << QByteArray("ItemClass=0") << "bool"
                                   << "ItemClass" << false << QVariant(false);
        QTest::newRow("missing number") << QByteArray() << "int"
                                        << "OutMode" << true << QVariant();
        QTest::newRow("missing flag") << QByteArray() << "bool"
                                      << "ItemClass" << true << QVariant();
        QTest::newRow("text as number") << QByteArray("OutMode=abc") << "int"
                                        << "OutMode" << true << QVariant();
        QTest::newRow("empty number") << QByteArray("OutMode=") << "int"
                                      << "OutMode" << true << QVariant();
        // 4294967296 is 2^32, out of int range, so parsing fails rather than wrapping.
        QTest::newRow("beyond 32 bits") << QByteArray("OutMode=4294967296") << "int"
                                        << "OutMode" << true << QVariant();
        QTest::newRow("word as flag") << QByteArray("ItemClass=true") << "bool"
                                      << "ItemClass" << true << QVariant();
    }
    void readsInExistingKey()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, throws);
        QFETCH(QVariant, expected);
        TempSettings settings;
        // "Other=1" keeps the section non-empty, so the key exists even in rows whose line is
        // empty.
        settings.writeRaw(TempSettings::section() + "Other=1\n" + line + "\n");
        QVERIFY(keyExists(key));
        QCOMPARE(valueExists(key, name), !line.isEmpty());
        QVariant result;
        try {
            if (kind == "string")
                result = RegReadString(key, name, "default");
            else if (kind == "int")
                result = RegReadInteger(key, name, 99);
            else
                result = RegReadBool(key, name, true);
            // Reaching this line means the reader returned, which fails any row that expects an
            // error.
            QVERIFY2(!throws, "no error raised");
        } catch (const AppError &) {
            QVERIFY2(throws, "unexpected error");
            // Returns early so the null expected QVariant of an error row is never compared.
            return;
        }
        QCOMPARE(result, expected);
    }

    void writeCreatesKeyAndFolders()
    {
        // A nested relative path whose folders do not exist yet; the write has to create them.
        TempSettings settings("deep/er/korvel.ini");
        RegWriteString(key, "Path", "/srv/mir");
        QVERIFY(settings.exists());
        QVERIFY(keyExists(key));
        QCOMPARE(RegReadString(key, "Path", "d"), QStringLiteral("/srv/mir"));
        // The key's section header is the first thing in the written file.
        QVERIFY(settings.contents().startsWith(TempSettings::section()));
    }

    void stringsRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("server root") << "D:\\Mirserver";
        QTest::newRow("backslash") << "\\";
        QTest::newRow("slash") << "/";
        QTest::newRow("comma") << "a,b";
        // Leading and trailing blanks, a semicolon, "=" and quotes all have meaning in INI text
        // and must survive unchanged.
        QTest::newRow("quotes and blanks") << " lead; x=\"q\" ";
        QTest::newRow("at sign") << "@foo";
        QTest::newRow("empty") << "";
        QTest::newRow("Chinese") << "祖玛 教主";
        QTest::newRow("section-like") << "[General]";
        // A newline inside the value must not split it into a second line of the file.
        QTest::newRow("two lines") << "a\nb";
    }
    void stringsRoundTrip()
    {
        QFETCH(QString, value);
        TempSettings settings;
        RegWriteString(key, "CustomName1", value);
        // A second value after the first shows that an odd first value does not spill into the
        // next entry.
        RegWriteString(key, "CustomName2", "other");
        QCOMPARE(RegReadString(key, "CustomName1", "default"), value);
        QCOMPARE(RegReadString(key, "CustomName2", "default"), QStringLiteral("other"));
    }

    void numbersRoundTrip()
    {
        TempSettings settings;
        // INT_MAX and INT_MIN are the ends of the int range; each pass overwrites the same name.
        for (int v : {0, 1, -1, INT_MAX, INT_MIN}) {
            RegWriteInteger(key, "OutMode", v);
            QCOMPARE(RegReadInteger(key, "OutMode", 42), v);
        }
        RegWriteBool(key, "ItemClass", true);
        RegWriteBool(key, "MonClass", false);
        QCOMPARE(RegReadBool(key, "ItemClass", false), true);
        QCOMPARE(RegReadBool(key, "MonClass", true), false);
        // Flags are stored as the numbers 1 and 0, readable as numbers too.
        QCOMPARE(RegReadInteger(key, "ItemClass", 42), 1);
        const QByteArray text = settings.contents();
        // Checks the raw file text, which is printed when the check fails.
        QVERIFY2(text.contains("ItemClass=1\n") && text.contains("MonClass=0\n"), text.constData());
    }

    void writeThatCannotBeDoneIsSkipped()
    {
        TempSettings base;
        // A regular file where a folder would be needed, so no folder can be created under it.
        base.writeRaw("not a folder");
        // The settings file would have to live inside a regular file.
        qputenv("KORVEL_SETTINGS", (base.file() + "/korvel.ini").toUtf8());
        RegWriteString(key, "Path", "/srv/mir");
        RegWriteInteger(key, "OutMode", 1);
        RegWriteBool(key, "ItemClass", true);
        // None of the three writes threw, nothing was stored, and the blocking file kept its
        // bytes.
        QCOMPARE(RegReadString(key, "Path", "d"), QStringLiteral("d"));
        QCOMPARE(base.contents(), QByteArray("not a folder"));
    }
};

int runSettingsStoreTests(int argc, char **argv)
{
    TestSettingsStore t;
    // qExec applies QTest's command-line options from argc and argv.
    return QTest::qExec(&t, argc, argv);
}

#include "test_settingsstore.moc"
