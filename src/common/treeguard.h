#pragma once
// Korvel writes nothing outside the server tree. A path built under the server
// root can still lead elsewhere: the file may be a symbolic link (or a
// junction) to a file outside, or a folder on its way may be one, and a write
// through it would change a file that is none of the server's. The guard
// follows the links of such a path as the system would and refuses the write
// when it lands outside the root.
//
// Only paths that begin with the root are the tree's: a file the operator
// named elsewhere (a custom suit file, an export folder) is written where
// named. A guard serves a whole run: the root is resolved once and each folder
// once, so a file costs one look at the file itself.
#include <QHash>
#include <QString>
#include <QStringList>

class TreeGuard {
public:
    // An empty root guards nothing (there is no tree to leave).
    explicit TreeGuard(const QString &root);

    // Empty when a write to path stays in the tree (or path is not under the
    // root); otherwise the text that refuses it, naming where it would land.
    QString refusal(const QString &path);
    // The same for a path the caller knows is no link itself (the system just
    // opened it without following one): only the folders on its way count.
    QString refusalOfPlainFile(const QString &path);
    // Throws AppError with refusal()'s text when the write would leave the tree.
    void require(const QString &path);
    // The same for a single write.
    static void require(const QString &root, const QString &path);

    // Where the system would land for path: every link in it followed, "." and
    // ".." taken as the system takes them (after a link, ".." is the parent of
    // the link's target), as an absolute path with "/" separators. A missing
    // tail is cleaned as text; a link that leads nowhere names its target; links
    // in a circle give an empty path.
    static QString followLinks(const QString &path);
    // Whether a followed path lies inside (or is) a followed folder.
    static bool isWithin(const QString &followed, const QString &folder);

private:
    // The parts of an absolute path ("." and empty parts dropped, ".." kept).
    static QStringList lexicalParts(const QString &path);
    QString landing(const QString &path, bool leafMayBeLink = true);
    static QString refusalText(const QString &path, const QString &where);

    QStringList m_rootParts;
    QString m_root;  // the root as written
    QString m_followedRoot;
    QHash<QString, QString> m_folders;  // folder as written -> followed
};
