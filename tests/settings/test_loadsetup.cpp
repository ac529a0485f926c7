/*
 * Checks how LoadSetup fills the global TSetup from the settings store. Each case points the store
 * at a fresh temporary file, writes chosen values through store(), runs LoadSetup and then
 * compares the fields with what the store holds afterwards. defaults() names every stored value
 * with its default, and with() derives variants of it. The table's rows show the rules: a store
 * with nothing in it is left without a file, and values that are missing or of the wrong type are
 * either written back or left absent, depending on which others exist.
 */
#include "errors.h"
#include "settingsenv.h"
#include "settingsstore.h"
#include "setup.h"

#include <QtTest>

using namespace SettingsStore;

namespace {

// Every stored value with its default; numbers and flags as ints.
QVariantMap defaults()
{
    // Numbers and flags are held as int so that store() writes them as integers; every other value
    // is held as a string.
    QVariantMap m {
        {"Path", QStringLiteral("D:\\Mirserver")},
        {"AddMode", 0},
        {"AddStart", QStringLiteral("/")},
        {"Addend", QStringLiteral("\\")},
        {"OutMode", 0},
        {"OutType", 0},
        {"OutClose", 0},
        {"OutOpenFile", 0},
        {"ItemClass", 1},
        {"MonClass", 1},
        {"SkillClass", 1},
        {"ItemLanguage", 0},
        {"MonLanguage", 0},
        {"SkillLanguage", 0},
    };
    // The quick-open slots are numbered 1 to 16, the same indices that FilePath and FileName are
    // read with below.
    for (int i = 1; i <= 16; ++i) {
        m.insert(QStringLiteral("CustomFile%1").arg(i), QString());
        m.insert(QStringLiteral("CustomName%1").arg(i), QString());
    }
    return m;
}

// Takes m by value and returns a changed copy. Changes are applied before removals, so a name that
// is both changed and removed ends up absent.
QVariantMap with(QVariantMap m, const QVariantMap &changes, const QStringList &removed = {})
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        m.insert(it.key(), it.value());
    for (const QString &name : removed)
        m.remove(name);
    return m;
}

// Only an Int variant is written as an integer. Anything else is written as a string, even a
// number-like one, which is how the "abc" row plants a value of the wrong type.
void store(const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().typeId() == QMetaType::Int)
            RegWriteInteger(keyPath(), it.key(), it.value().toInt());
        else
            RegWriteString(keyPath(), it.key(), it.value().toString());
    }
}

}  // namespace

class TestLoadSetup : public QObject {
    Q_OBJECT

private slots:
    // Zero-fills TSetup before each case, so a field that LoadSetup leaves alone reads as empty, 0
    // or false.
    void init() { ResetSetup(); }

    void cases_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("addStart");
        QTest::addColumn<int>("outMode");
        QTest::addColumn<bool>("itemClass");
        QTest::addColumn<bool>("itemLanguage");
        QTest::addColumn<QString>("customFile3");
        // True means every name from defaults() must exist in the store afterwards; false means
        // only the names written before loading may exist.
        QTest::addColumn<bool>("allStoredAfter");
        // Values as they must be in the store afterwards (kept or reset).
        QTest::addColumn<QVariantMap>("storedAfter");

        // A store with nothing in it: every field takes its default and nothing is written, as
        // checked at the settings.exists() test below.
        QTest::newRow("clean machine") << QVariantMap() << "D:\\Mirserver"
                                       << "/" << 0 << true << false << "" << false << QVariantMap();
        // A key that holds only Path makes the loader write every missing value with its default,
        // such as ItemClass 1 and Addend "\\".
        QTest::newRow("key with only Path")
            << QVariantMap {{"Path", "/srv/mir"}} << "/srv/mir"
            << "/" << 0 << true << false << "" << true
            << QVariantMap {{"Path", "/srv/mir"}, {"ItemClass", 1}, {"Addend", "\\"}};
        // When only Path is missing, the field stays empty, so MirPath is just the separator, and
        // Path is not written back.
        QTest::newRow("all present but Path")
            << with(defaults(), {{"AddStart", "#"}, {"ItemClass", 0}}, {"Path"}) << ""
            << "#" << 0 << false << false << "" << false << QVariantMap {{"AddStart", "#"}};
        // A flag stored as 5 reads as true, but the store keeps the 5 rather than resetting it to
        // 1.
        QTest::newRow("ItemClass 5")
            << with(defaults(), {{"ItemClass", 5}}) << "D:\\Mirserver"
            << "/" << 0 << true << false << "" << true << QVariantMap {{"ItemClass", 5}};
        // OutMode stored as the string "abc" reads as 0 and is rewritten as the integer 0, while
        // the other values load unchanged.
        QTest::newRow("wrong type keeps the others")
            << with(defaults(), {{"OutMode", "abc"},
                                 {"Path", "/srv/mir"},
                                 {"ItemLanguage", 1},
                                 {"CustomFile3", "/x/y"}})
            << "/srv/mir"
            << "/" << 0 << true << true << "/x/y" << true
            << QVariantMap {{"OutMode", 0}, {"Path", "/srv/mir"}, {"CustomFile3", "/x/y"}};
        // Only slot 3 is stored, yet Path is written with its default, and the slot survives
        // alongside it.
        QTest::newRow("quick-open slots only")
            << QVariantMap {{"CustomFile3", "/x/y"}, {"CustomName3", "y"}} << "D:\\Mirserver"
            << "/" << 0 << true << false << "/x/y" << true
            << QVariantMap {
                   {"CustomFile3", "/x/y"}, {"CustomName3", "y"}, {"Path", "D:\\Mirserver"}};
        // Both a missing string (AddStart) and a missing number (AddMode) are written back with
        // their defaults, "/" and 0.
        QTest::newRow("string and number missing")
            << with(defaults(), {{"OutMode", 2}}, {"AddStart", "AddMode"}) << "D:\\Mirserver"
            << "/" << 2 << true << false << "" << true
            << QVariantMap {{"AddStart", "/"}, {"AddMode", 0}, {"OutMode", 2}};
    }
    void cases()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, path);
        QFETCH(QString, addStart);
        QFETCH(int, outMode);
        QFETCH(bool, itemClass);
        QFETCH(bool, itemLanguage);
        QFETCH(QString, customFile3);
        QFETCH(bool, allStoredAfter);
        QFETCH(QVariantMap, storedAfter);

        TempSettings settings;
        store(stored);
        const QStringList before = stored.keys();

        LoadSetup();

        const TSetup &s = Setup();
        QCOMPARE(s.Path, path);
        // MirPath is always Path plus a trailing separator; for an empty Path this leaves just the
        // separator.
        QCOMPARE(s.MirPath, path + QDir::separator());
        QCOMPARE(s.AddStart, addStart);
        QCOMPARE(s.OutMode, outMode);
        QCOMPARE(s.ItemClass, itemClass);
        QCOMPARE(s.ItemLanguage, itemLanguage);
        QCOMPARE(s.FilePath[3], customFile3);

        if (stored.isEmpty())
            QVERIFY2(!settings.exists(), "a clean machine got a settings file");
        // A name must exist afterwards exactly when the row expects everything to be stored, or
        // when the name was written before loading.
        for (const QString &name : defaults().keys()) {
            const bool expected = allStoredAfter || before.contains(name);
            QVERIFY2(valueExists(keyPath(), name) == expected, qPrintable(name));
        }
        // The fallbacks -99 and "?" match no expected value, so a name missing from the store
        // fails the comparison.
        for (auto it = storedAfter.begin(); it != storedAfter.end(); ++it) {
            if (it.value().typeId() == QMetaType::Int)
                QCOMPARE(RegReadInteger(keyPath(), it.key(), -99), it.value().toInt());
            else
                QCOMPARE(RegReadString(keyPath(), it.key(), "?"), it.value().toString());
        }
    }

    // Each stored value lands in its own field.
    void everyValueReachesItsField()
    {
        TempSettings settings;
        QVariantMap values {
            {"Path", "/srv/mir"}, {"AddMode", 3},       {"AddStart", "<<"}, {"Addend", ">>"},
            {"OutMode", 2},       {"OutType", 1},       {"OutClose", 1},    {"OutOpenFile", 0},
            {"ItemClass", 0},     {"MonClass", 1},      {"SkillClass", 0},  {"ItemLanguage", 1},
            {"MonLanguage", 0},   {"SkillLanguage", 1},
        };
        for (int i = 1; i <= 16; ++i) {
            values.insert(QStringLiteral("CustomFile%1").arg(i), QStringLiteral("/f/%1").arg(i));
            values.insert(QStringLiteral("CustomName%1").arg(i), QStringLiteral("名%1").arg(i));
        }
        store(values);
        // The raw file bytes are compared, so even rewriting a value with the same content would
        // be detected.
        const QByteArray before = settings.contents();
        LoadSetup();
        QCOMPARE(settings.contents(), before);  // nothing was reset

        const TSetup &s = Setup();
        QCOMPARE(s.Path, QStringLiteral("/srv/mir"));
        QCOMPARE(s.AddMode, 3);
        QCOMPARE(s.AddStart, QStringLiteral("<<"));
        QCOMPARE(s.Addend, QStringLiteral(">>"));
        QCOMPARE(s.OutMode, 2);
        QCOMPARE(s.OutType, 1);
        // Stored 1 and 0 load as the bools true and false.
        QCOMPARE(s.OutClose, true);
        QCOMPARE(s.OutOpenFile, false);
        QCOMPARE(s.ItemClass, false);
        QCOMPARE(s.MonClass, true);
        QCOMPARE(s.SkillClass, false);
        QCOMPARE(s.ItemLanguage, true);
        QCOMPARE(s.MonLanguage, false);
        QCOMPARE(s.SkillLanguage, true);
        for (int i = 1; i <= 16; ++i) {
            QCOMPARE(s.FilePath[i], QStringLiteral("/f/%1").arg(i));
            QCOMPARE(s.FileName[i], QStringLiteral("名%1").arg(i));
        }
        // Mode and SuitePath are not taken from these stored values and keep the zero-fill from
        // ResetSetup.
        QCOMPARE(s.Mode, 0);
        QVERIFY(s.SuitePath.isEmpty());
    }

    void defaultsOnCleanMachine()
    {
        TempSettings settings;
        LoadSetup();
        const TSetup &s = Setup();
        QCOMPARE(s.Path, QStringLiteral("D:\\Mirserver"));
        QCOMPARE(s.Addend, QStringLiteral("\\"));
        QCOMPARE(s.AddMode, 0);
        QCOMPARE(s.OutType, 0);
        QVERIFY(!s.OutClose && !s.OutOpenFile);
        QVERIFY(s.ItemClass && s.MonClass && s.SkillClass);
        QVERIFY(!s.ItemLanguage && !s.MonLanguage && !s.SkillLanguage);
        for (int i = 1; i <= 16; ++i)
            QVERIFY(s.FilePath[i].isEmpty() && s.FileName[i].isEmpty());
    }

    // Checks that each kind of field is cleared: a string, an int, a bool and the last slot of the
    // name array.
    void resetSetupZeroFills()
    {
        Setup().Path = "x";
        Setup().Mode = 1;
        Setup().ItemClass = true;
        Setup().FileName[16] = "n";
        ResetSetup();
        QVERIFY(Setup().Path.isEmpty());
        QCOMPARE(Setup().Mode, 0);
        QVERIFY(!Setup().ItemClass);
        QVERIFY(Setup().FileName[16].isEmpty());
    }
};

// Entry point called by the settings test executable's main; the value returned by qExec is
// nonzero when any case failed.
int runLoadSetupTests(int argc, char **argv)
{
    TestLoadSetup t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_loadsetup.moc"
