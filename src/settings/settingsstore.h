#pragma once
// The settings store: one key of named strings, 32-bit integers and booleans.
// On Windows the registry key under HKEY_LOCAL_MACHINE; elsewhere an INI file,
// the one named by KORVEL_SETTINGS or korvel.ini in the user's config folder.
//
// Semantics (the same on every platform):
//  - a key that does not exist (or cannot be opened) makes every read return its default;
//  - in an existing key a missing string reads as empty text;
//  - a missing or non-numeric integer/boolean throws AppError;
//  - writes create the key; a write that cannot be done is silently skipped.
#include <QString>

namespace SettingsStore {
// The key path of the program's settings.
QString keyPath();
// The INI file used off Windows (empty on Windows).
QString iniFile();

QString RegReadString(const QString &key, const QString &name, const QString &def);
int RegReadInteger(const QString &key, const QString &name, int def);
bool RegReadBool(const QString &key, const QString &name, bool def);
void RegWriteString(const QString &key, const QString &name, const QString &value);
void RegWriteInteger(const QString &key, const QString &name, int value);
void RegWriteBool(const QString &key, const QString &name, bool value);

// Whether the key exists / a value of it exists (the reset of LoadSetup uses these).
bool keyExists(const QString &key);
bool valueExists(const QString &key, const QString &name);
}  // namespace SettingsStore
