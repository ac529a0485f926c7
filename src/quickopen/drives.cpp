/*
 * Turns the system's mount table into the list of places a user can search, and maps a path to its
 * drive. mountedVolumes copies QStorageInfo into MountPoint records. searchableRoots normalises
 * them, filters them by location, file system type and device, and orders them. FixedDrives uses
 * Windows drive letters instead of that list. driveOf works from the unfiltered roots that
 * mountRoots returns.
 */
#include "drives.h"

#include "textrules.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace QuickOpen {

namespace {

    // Kernel interfaces, memory file systems, automount triggers and sandbox
    // helpers: nothing a user keeps a game server in.
    const QSet<QString> &pseudoTypes()
    {
        // Built once on first use. searchable lower-cases the type before the lookup, so the
        // entries here must stay lower case.
        static const QSet<QString> types = {
            QStringLiteral("proc"),
            QStringLiteral("sysfs"),
            QStringLiteral("devtmpfs"),
            QStringLiteral("devpts"),
            QStringLiteral("tmpfs"),
            QStringLiteral("ramfs"),
            QStringLiteral("cgroup"),
            QStringLiteral("cgroup2"),
            QStringLiteral("securityfs"),
            QStringLiteral("debugfs"),
            QStringLiteral("tracefs"),
            QStringLiteral("pstore"),
            QStringLiteral("bpf"),
            QStringLiteral("mqueue"),
            QStringLiteral("hugetlbfs"),
            QStringLiteral("configfs"),
            QStringLiteral("fusectl"),
            QStringLiteral("autofs"),
            QStringLiteral("binfmt_misc"),
            QStringLiteral("efivarfs"),
            QStringLiteral("rpc_pipefs"),
            QStringLiteral("nsfs"),
            QStringLiteral("squashfs"),
            QStringLiteral("overlay"),
            QStringLiteral("fuse.gvfsd-fuse"),
            QStringLiteral("fuse.portal"),
            QStringLiteral("fuse.lxcfs"),
            QStringLiteral("selinuxfs"),
            QStringLiteral("iso9660"),
            QStringLiteral("udf"),
        };
        return types;
    }

    const QSet<QString> &networkTypes()
    {
        static const QSet<QString> types = {
            QStringLiteral("nfs"),  QStringLiteral("nfs4"),      QStringLiteral("cifs"),
            QStringLiteral("smb3"), QStringLiteral("smbfs"),     QStringLiteral("fuse.sshfs"),
            QStringLiteral("ceph"), QStringLiteral("glusterfs"), QStringLiteral("fuse.glusterfs"),
            QStringLiteral("afs"),  QStringLiteral("davfs"),     QStringLiteral("fuse.rclone"),
        };
        return types;
    }

    bool under(const QString &root, const QString &folder)
    {
        // Matches whole path components only: "/sys" covers "/sys" and "/sys/fs" but not
        // "/system".
        return root == folder || root.startsWith(folder + u'/');
    }

    // System areas whose mounts are never a user's data, even when a disk is mounted there.
    bool systemArea(const QString &root)
    {
        // A disk mounted at "/boot/efi" is still refused. Under /run, "/run/media/user/disk"
        // passes while "/run/user/1000" is refused.
        for (const char *area : {"/proc", "/sys", "/dev", "/snap", "/boot", "/efi"})
            if (under(root, QString::fromLatin1(area)))
                return true;
        // /run holds runtime state; removable and extra disks appear under /run/media.
        return under(root, QStringLiteral("/run")) && !under(root, QStringLiteral("/run/media"));
    }

    bool searchable(const MountPoint &m)
    {
        // Records that are not ready include bind mounts of single files, which mountedVolumes
        // marks as not ready.
        if (!m.ready || m.root.isEmpty())
            return false;
        // "/" is accepted before any type check, so a root whose type is "overlay" or "tmpfs" (as
        // in a container) is still listed.
        if (m.root == u"/")
            return true;  // the system's own disk, whatever the container puts under it
        if (systemArea(m.root))
            return false;
        // Network types are accepted before the device test because their device is
        // "server:/export" or similar, never a /dev/ path, and the last test would refuse them.
        const QString type = m.fileSystemType.toLower();
        if (networkTypes().contains(type))
            return true;
        if (pseudoTypes().contains(type))
            return false;
        // A disk: a block device that is not a loop image (snaps, mounted images).
        return m.device.startsWith(QStringLiteral("/dev/")) &&
               !m.device.startsWith(QStringLiteral("/dev/loop"));
    }

    QString withoutTrailingSeparator(QString path)
    {
        // Keeps at least one character, so "/" stays "/" while "/home//" becomes "/home".
        while (path.size() > 1 && isPathSeparator(path.back()))
            path.chop(1);
        return path;
    }

}  // namespace

QStringList searchableRoots(const QList<MountPoint> &mounts)
{
    QStringList roots;
    for (const MountPoint &m : mounts) {
        // Normalising before the filter and the duplicate check makes "/mnt/data/" and "/mnt/data"
        // one entry. The first mount of a root wins, and stacked mounts on the same point are
        // listed once.
        const QString root = withoutTrailingSeparator(m.root);
        MountPoint normalised = m;
        normalised.root = root;
        if (searchable(normalised) && !roots.contains(root))
            roots.append(root);
    }
    // "/" sorts before everything, and two "/" compare false, which keeps the ordering strict.
    // Other roots compare by UTF-16 code units, so "/Zeta" comes before "/alpha".
    std::sort(roots.begin(), roots.end(), [](const QString &a, const QString &b) {
        if (a == u"/" || b == u"/")
            return a == u"/" && b != u"/";
        return a < b;
    });
    return roots;
}

QList<MountPoint> mountedVolumes()
{
    QList<MountPoint> mounts;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &v : volumes) {
        MountPoint m;
        m.root = v.rootPath();
        m.fileSystemType = QString::fromUtf8(v.fileSystemType());
        m.device = QString::fromUtf8(v.device());
        // A bind mount of a single file is no place to search.
        m.ready = v.isValid() && v.isReady() && QFileInfo(m.root).isDir();
        // Unready mounts are kept here and dropped only by searchableRoots.
        mounts.append(m);
    }
    return mounts;
}

QStringList FixedDrives()
{
#ifdef Q_OS_WIN
    QStringList letters;
    // GetDriveTypeW needs the trailing backslash ("C:\"). Only DRIVE_FIXED letters are listed,
    // without the colon, so removable, optical and network drives never appear.
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const wchar_t root[] = {letter, L':', L'\\', L'\0'};
        if (GetDriveTypeW(root) == DRIVE_FIXED)
            letters.append(QString(QChar(char16_t(letter))));
    }
    return letters;
#else
    return searchableRoots(mountedVolumes());
#endif
}

QString driveOf(const QString &path, const QStringList &mountRoots)
{
    // Only an ASCII letter followed by ":" counts as a drive letter. "D:\Mirserver\" gives "D:".
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter() &&
        path.at(0).unicode() < 0x80)
        return path.left(2);
    // Stops at the second separator after the leading pair, so "\\srv\share\dir" gives
    // "\\srv\share". "\\srv\share" and "\\srv" have no second separator and come back whole.
    if (path.size() > 2 && isPathSeparator(path.at(0)) && isPathSeparator(path.at(1))) {
        // \\server\share: the server and the share name.
        qsizetype i = 2;
        int parts = 0;
        while (i < path.size()) {
            if (isPathSeparator(path.at(i)) && ++parts == 2)
                break;
            ++i;
        }
        return path.left(i);
    }
    // Starts from "/", and only a strictly longer root that holds the path replaces it. With roots
    // "/", "/home" and "/home/u/data", the path "/home/u/data/x" gives "/home/u/data", while
    // "/homework" stays "/" because a separator must follow the root.
    QString best = QStringLiteral("/");
    for (const QString &raw : mountRoots) {
        // Both sides use forward slashes and carry no trailing separator, so roots written with
        // backslashes or ending in a separator still match.
        const QString root = withoutTrailingSeparator(QDir::fromNativeSeparators(raw));
        if (root == u"/" || (best != u"/" && root.size() <= best.size()))
            continue;
        const QString p = QDir::fromNativeSeparators(path);
        if (p == root || p.startsWith(root + u'/'))
            best = root;
    }
    // Converted back to native separators only for display. Off Windows this leaves the string
    // unchanged.
    return QDir::toNativeSeparators(best);
}

QStringList mountRoots()
{
    // Unfiltered: pseudo and memory file systems are included, so driveOf can name the mount a
    // path lies on even when it is not searchable.
    QStringList roots;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &v : volumes)
        roots.append(v.rootPath());
    return roots;
}

}  // namespace QuickOpen
