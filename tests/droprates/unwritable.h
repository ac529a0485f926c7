#pragma once
// A file or folder that refuses writes for the length of a test, the way a
// read-only share or the operator's permissions do: by its permissions for an
// ordinary user; for the superuser, whom permissions do not bind, by the
// immutable attribute of a file or a read-only bind mount of a folder (its
// writable subfolders mounted again writable). Or a folder on a full disk: its
// files copied onto a file system just large enough to hold them, mounted over
// it (the superuser only; what is written there is gone when it goes). ok() is
// false where this is not possible; the test skips then.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

class Unwritable {
public:
    enum class Kind { File, Folder, FullFolder };

    Unwritable(const QString &path, Kind kind, const QStringList &writableSubfolders = {})
        : m_path(path), m_kind(kind)
    {
#ifdef Q_OS_UNIX
        m_superuser = geteuid() == 0;
#endif
        if (kind == Kind::FullFolder) {
            m_ok = m_superuser && fill();
            return;
        }
        if (!m_superuser) {
            m_permissions = QFile::permissions(path);
            m_ok = QFile::setPermissions(path, kind == Kind::Folder
                                                   ? QFile::ReadOwner | QFile::ExeOwner
                                                   : QFile::Permissions(QFile::ReadOwner));
            return;
        }
#ifdef Q_OS_LINUX
        if (kind == Kind::File) {
            m_ok = run("chattr", {"+i", path});
            return;
        }
        if (!run("mount", {"--bind", path, path}))
            return;
        m_mounts << path;
        m_ok = run("mount", {"-o", "remount,bind,ro", path});
        for (const QString &sub : writableSubfolders) {
            const QString p = path + u'/' + sub;
            if (!run("mount", {"--bind", p, p})) {
                m_ok = false;
                break;
            }
            m_mounts << p;
            m_ok = m_ok && run("mount", {"-o", "remount,bind,rw", p});
        }
#else
        Q_UNUSED(writableSubfolders);
#endif
    }
    ~Unwritable()
    {
        release();
    }
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;

    bool ok() const
    {
        return m_ok;
    }

    // Writable again (as the operator fixes the permissions).
    void release()
    {
        if (!m_superuser) {
            if (m_ok && m_kind != Kind::FullFolder)
                QFile::setPermissions(m_path, m_permissions);
        } else if (m_kind == Kind::File) {
            if (m_ok)
                run("chattr", {"-i", m_path});
        } else {
            while (!m_mounts.isEmpty())
                run("umount", {m_mounts.takeLast()});
        }
        m_ok = false;
    }

private:
    bool fill()
    {
#ifdef Q_OS_LINUX
        constexpr qint64 kPage = 4096;
        QHash<QString, QByteArray> files;
        qint64 pages = 0;
        for (const QString &name : QDir(m_path).entryList(QDir::Files)) {
            QFile f(m_path + u'/' + name);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            files.insert(name, f.readAll());
            pages += (files.value(name).size() + kPage - 1) / kPage;
        }
        const QString size = QStringLiteral("size=%1").arg(qMax<qint64>(pages, 1) * kPage);
        if (!run("mount", {"-t", "tmpfs", "-o", size, "tmpfs", m_path}))
            return false;
        m_mounts << m_path;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile f(m_path + u'/' + it.key());
            if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
                return false;
        }
        return true;
#else
        return false;
#endif
    }

    static bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    QString m_path;
    Kind m_kind;
    bool m_superuser = false;
    bool m_ok = false;
    QFile::Permissions m_permissions;
    QStringList m_mounts;
};
