#pragma once
// The drives a user can search for server installations, and the drive that
// holds a path. On Windows these are the fixed drives, shown by their letter;
// elsewhere the mounted file systems a user would search, shown by their mount
// point: real disks and network shares, not the kernel's pseudo file systems,
// memory file systems, boot partitions or read-only images.
#include <QList>
#include <QString>
#include <QStringList>

namespace QuickOpen {

struct MountPoint {
    QString root;  // mount point, "/" or "/home"
    QString fileSystemType;  // "ext4", "nfs4", "tmpfs", ...
    QString device;  // "/dev/sda2", "server:/export", "proc", ...
    bool ready = true;
};

// The mount points of mounts worth searching, without repeats, "/" first and
// the others in name order.
QStringList searchableRoots(const QList<MountPoint> &mounts);

// What the system has mounted now (QStorageInfo).
QList<MountPoint> mountedVolumes();

// The entries of the drive list: the fixed drive letters A..Z on Windows, the
// searchable mount points elsewhere.
QStringList FixedDrives();

// The drive part of path: "D:" of "D:\Mirserver\", "\\server\share" of a
// network path, otherwise the longest of mountRoots that holds the path ("/"
// when none does). Has no trailing separator except for "/".
QString driveOf(const QString &path, const QStringList &mountRoots);

// The mount points of every mounted volume (for driveOf).
QStringList mountRoots();

}  // namespace QuickOpen
