#include "settingsstore.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <memory>

namespace {

#ifdef Q_OS_WIN
std::unique_ptr<QSettings> openSettings(const QString &key)
{
    return std::make_unique<QSettings>(QStringLiteral("HKEY_LOCAL_MACHINE") + key,
                                       QSettings::NativeFormat);
}
#else
// Off Windows every key is one section of the INI file, named after the key path
// with its backslashes as dots: "SOFTWARE.WOW6432Node.<...>". (QSettings writes the
// non-ASCII characters of a section name as %U escapes.) A slash would make
// QSettings nest groups, so it is kept out of the name too.
QString groupName(const QString &key)
{
    QString name = key;
    while (name.startsWith(u'\\') || name.startsWith(u'/'))
        name.remove(0, 1);
    name.replace(u'\\', u'.');
    name.replace(u'/', u'.');
    return name;
}

std::unique_ptr<QSettings> openSettings(const QString &key)
{
    auto settings = std::make_unique<QSettings>(SettingsStore::iniFile(), QSettings::IniFormat);
    settings->beginGroup(groupName(key));
    return settings;
}
#endif

// The key for reading: null when it cannot be opened (no file, no such section,
// an unreadable or broken file); reads never create anything.
std::unique_ptr<QSettings> openForRead(const QString &key)
{
#ifndef Q_OS_WIN
    if (!QFileInfo(SettingsStore::iniFile()).isFile())
        return nullptr;
#endif
    auto settings = openSettings(key);
    const bool empty = settings->childKeys().isEmpty() && settings->childGroups().isEmpty();
    if (settings->status() != QSettings::NoError || empty)
        return nullptr;
    return settings;
}

template <typename T> void writeValue(const QString &key, const QString &name, const T &value)
{
    auto settings = openSettings(key);
    // A file QSettings could not read would be rewritten from what it did read:
    // rather skip the write than lose the user's other values.
    if (settings->status() != QSettings::NoError)
        return;
    settings->setValue(name, value);
    settings->sync();
}

[[noreturn]] void throwBadValue(const QString &name, const QString &why)
{
    throw AppError(QStringLiteral("设置值 %1 %2").arg(name, why));
}

int readNumber(const QString &key, const QString &name, int def)
{
    const auto settings = openForRead(key);
    if (!settings)
        return def;
    if (!settings->contains(name))
        throwBadValue(name, QStringLiteral("不存在"));
    const QVariant v = settings->value(name);
#ifdef Q_OS_WIN
    // The registry keeps types: only a number value is a number.
    const int type = v.typeId();
    if (type != QMetaType::Int && type != QMetaType::UInt)
        throwBadValue(name, QStringLiteral("不是数值"));
    return int(v.toUInt());
#else
    if (v.typeId() == QMetaType::Int)
        return v.toInt();
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok || v.typeId() == QMetaType::QStringList)
        throwBadValue(name, QStringLiteral("不是数值"));
    return n;
#endif
}

}  // namespace

namespace SettingsStore {

QString keyPath()
{
    return QStringLiteral("\\SOFTWARE\\WOW6432Node\\Lumra数据库编辑器Vantor\\Vantor专版");
}

QString iniFile()
{
#ifdef Q_OS_WIN
    return QString();
#else
    const QString fromEnvironment = qEnvironmentVariable("KORVEL_SETTINGS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
           QStringLiteral("/korvel/korvel.ini");
#endif
}

QString RegReadString(const QString &key, const QString &name, const QString &def)
{
    const auto settings = openForRead(key);
    if (!settings)
        return def;
    if (!settings->contains(name))
        return QString();
    const QVariant v = settings->value(name);
#ifdef Q_OS_WIN
    // The registry keeps types: a number or a list is not a text.
    if (v.typeId() != QMetaType::QString)
        throwBadValue(name, QStringLiteral("不是文本"));
#else
    // QSettings reads an unquoted INI text with commas as a list; it is still one text.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
#endif
    return v.toString();
}

int RegReadInteger(const QString &key, const QString &name, int def)
{
    return readNumber(key, name, def);
}

bool RegReadBool(const QString &key, const QString &name, bool def)
{
    return readNumber(key, name, def ? 1 : 0) != 0;
}

void RegWriteString(const QString &key, const QString &name, const QString &value)
{
    writeValue(key, name, value);
}

void RegWriteInteger(const QString &key, const QString &name, int value)
{
    writeValue(key, name, value);
}

void RegWriteBool(const QString &key, const QString &name, bool value)
{
    writeValue(key, name, value ? 1 : 0);
}

bool keyExists(const QString &key)
{
    return openForRead(key) != nullptr;
}

bool valueExists(const QString &key, const QString &name)
{
    const auto settings = openForRead(key);
    return settings && settings->contains(name);
}

}  // namespace SettingsStore
