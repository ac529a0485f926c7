#include "setup.h"

#include "errors.h"
#include "settingsstore.h"

#include <QDir>
#include <QList>
#include <functional>

namespace {

enum class Kind { Text, Number, Flag };

// One stored value: its name, type, default and the field of the record it fills.
struct StoredValue {
    QString name;
    Kind kind;
    QString defText;
    int defNumber;  // the default of a number, or 0/1 for a flag
    std::function<void(TSetup &, const QString &, int)> assign;
};

StoredValue text(const char *name, const char *def, QString TSetup::*field)
{
    return {QString::fromUtf8(name), Kind::Text, QString::fromUtf8(def), 0,
            [field](TSetup &s, const QString &v, int) { s.*field = v; }};
}

StoredValue number(const char *name, int def, int TSetup::*field)
{
    return {QString::fromUtf8(name), Kind::Number, QString(), def,
            [field](TSetup &s, const QString &, int v) { s.*field = v; }};
}

StoredValue flag(const char *name, bool def, bool TSetup::*field)
{
    return {QString::fromUtf8(name), Kind::Flag, QString(), def ? 1 : 0,
            [field](TSetup &s, const QString &, int v) { s.*field = v != 0; }};
}

// The 46 stored values in the order they are read.
const QList<StoredValue> &storedValues()
{
    static const QList<StoredValue> values = [] {
        QList<StoredValue> v {
            text("Path", "D:\\Mirserver", &TSetup::Path),
            number("AddMode", 0, &TSetup::AddMode),
            text("AddStart", "/", &TSetup::AddStart),
            text("Addend", "\\", &TSetup::Addend),
            number("OutMode", 0, &TSetup::OutMode),
            number("OutType", 0, &TSetup::OutType),
            flag("OutClose", false, &TSetup::OutClose),
            flag("OutOpenFile", false, &TSetup::OutOpenFile),
            flag("ItemClass", true, &TSetup::ItemClass),
            flag("MonClass", true, &TSetup::MonClass),
            flag("SkillClass", true, &TSetup::SkillClass),
            flag("ItemLanguage", false, &TSetup::ItemLanguage),
            flag("MonLanguage", false, &TSetup::MonLanguage),
            flag("SkillLanguage", false, &TSetup::SkillLanguage),
        };
        for (int i = 1; i <= 16; ++i) {
            v.append({QStringLiteral("CustomFile%1").arg(i), Kind::Text, QString(), 0,
                      [i](TSetup &s, const QString &t, int) { s.FilePath[i] = t; }});
        }
        for (int i = 1; i <= 16; ++i) {
            v.append({QStringLiteral("CustomName%1").arg(i), Kind::Text, QString(), 0,
                      [i](TSetup &s, const QString &t, int) { s.FileName[i] = t; }});
        }
        return v;
    }();
    return values;
}

// Reads one value with its default; throws AppError like the store does.
void readInto(TSetup &setup, const QString &key, const StoredValue &value)
{
    switch (value.kind) {
    case Kind::Text:
        value.assign(setup, SettingsStore::RegReadString(key, value.name, value.defText), 0);
        break;
    case Kind::Number:
        value.assign(setup, QString(),
                     SettingsStore::RegReadInteger(key, value.name, value.defNumber));
        break;
    case Kind::Flag:
        value.assign(setup, QString(),
                     SettingsStore::RegReadBool(key, value.name, value.defNumber != 0) ? 1 : 0);
        break;
    }
}

void readPass(const QString &key)
{
    TSetup &setup = Setup();
    for (const StoredValue &value : storedValues())
        readInto(setup, key, value);
    // The version folder ends in the platform's separator ("\\" on Windows), so it
    // reads as a folder in the version labels.
    setup.MirPath = setup.Path + QDir::separator();
}

// Writes the default of every value that is missing or cannot be read; a value
// that reads fine (the server root, the quick-open slots, any option) is kept.
void resetMissing(const QString &key)
{
    for (const StoredValue &value : storedValues()) {
        bool readable = SettingsStore::valueExists(key, value.name);
        if (readable) {
            try {
                TSetup scratch;
                readInto(scratch, key, value);
            } catch (const AppError &) {
                readable = false;
            }
        }
        if (readable)
            continue;
        switch (value.kind) {
        case Kind::Text: SettingsStore::RegWriteString(key, value.name, value.defText); break;
        case Kind::Number: SettingsStore::RegWriteInteger(key, value.name, value.defNumber); break;
        case Kind::Flag: SettingsStore::RegWriteBool(key, value.name, value.defNumber != 0); break;
        }
    }
}

}  // namespace

TSetup &Setup()
{
    static TSetup setup;
    return setup;
}

void ResetSetup()
{
    Setup() = TSetup();
}

void LoadSetup()
{
    const QString key = SettingsStore::keyPath();
    try {
        readPass(key);
        return;
    } catch (const AppError &) {
        // A number or flag is missing or of the wrong type: fill in the
        // defaults below and read again; a second failure goes to the caller.
    }
    resetMissing(key);
    readPass(key);
}
