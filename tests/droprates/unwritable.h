#pragma once
// A file or folder that refuses writes for the length of a test, the way a
// read-only share or the operator's permissions do: by its permissions for an
// ordinary user; for the superuser, whom permissions do not bind, by the
// immutable attribute of a file or a read-only bind mount of a folder (its
// writable subfolders mounted again writable). ok() is false where neither is
// possible; the test skips then.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

class Unwritable {
public:
    enum class Kind { File, Folder };

    Unwritable(const QString &path, Kind kind, const QStringList &writableSubfolders = {})
        : m_path(path), m_kind(kind)
    {
#ifdef Q_OS_UNIX
        m_superuser = geteuid() == 0;
#endif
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
            if (m_ok)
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
