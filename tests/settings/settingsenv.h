#pragma once
// Points the settings store at a fresh file of a temporary folder for one test
// case, so cases never share QSettings' cached view of a file.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TempSettings {
public:
    explicit TempSettings(const QString &relative = QStringLiteral("korvel.ini"))
        : m_previous(qgetenv("KORVEL_SETTINGS")), m_file(m_dir.filePath(relative))
    {
        qputenv("KORVEL_SETTINGS", m_file.toUtf8());
    }
    ~TempSettings() { qputenv("KORVEL_SETTINGS", m_previous); }

    QString file() const { return m_file; }
    QString dir() const { return m_dir.path(); }
    bool exists() const { return QFile::exists(m_file); }
    QByteArray contents() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes the file as a person would edit it.
    void writeRaw(const QByteArray &bytes) const
    {
        QFile f(m_file);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    // The section that holds the program's key.
    static QByteArray section()
    {
        return "[SOFTWARE.WOW6432Node.Lumra%U6570%U636E%U5E93%U7F16%U8F91%U5668Vantor."
               "Vantor%U4E13%U7248]\n";
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    QString m_file;
};
