#pragma once
// Where the system would put a file written at a path, asked of the system
// itself (realpath, lstat, readlink) rather than of the program's own rules,
// so that a target can check the program's answer against it.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FuzzPaths {

inline QString realPath(const std::string &p)
{
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? QFile::decodeName(buf) : QString();
}

// The file a write at path would create or replace, with every link on the
// way followed as the system follows it: empty when such a write fails (a
// folder on the way missing, a loop of links, a name that is no file name).
inline QString writeTarget(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return {};  // no file name reaches the system with a NUL in it
    std::string p = QFile::encodeName(path).toStdString();
    for (int hops = 0; hops < 40; ++hops) {
        const QString existing = realPath(p);
        if (!existing.isEmpty())
            return existing;
        if (errno == ELOOP)
            return {};
        struct stat st;
        const auto slash = p.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : p.substr(0, slash);
        if (lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // A link to nothing: the write creates what it names.
            char target[PATH_MAX];
            const ssize_t n = readlink(p.c_str(), target, sizeof target - 1);
            if (n <= 0)
                return {};
            const std::string t(target, size_t(n));
            p = t.front() == '/' ? t : parent + '/' + t;
            continue;
        }
        const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return {};
        const QString folder = realPath(parent.empty() ? std::string("/") : parent);
        if (folder.isEmpty())
            return {};
        return folder + u'/' + QFile::decodeName(QByteArray::fromStdString(name));
    }
    return {};
}

// Whether a canonical path lies inside the canonical folder (not the folder itself).
inline bool under(const QString &path, const QString &folder)
{
    return path.startsWith(folder + u'/') && path.size() > folder.size() + 1;
}

}  // namespace FuzzPaths
