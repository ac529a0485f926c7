#pragma once
// The drop-rate file of a monster: where it lives, which lines include other
// files, and the include tree the editor shows beside the text.
//
// Line kinds: an empty line or one starting with ";" is ignored; one whose
// first five characters are "#CALL" (ASCII letters without regard to case, no
// blanks before it) includes the file named between its first "[" and the
// first "]" after it; every other line is a rate line (see changerate.h).
// Only one level of inclusion exists.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace DropFile {

// The main drop file of a monster: <root>\Mir200\Envir\MonItems\<name>.txt,
// with "\" and "/" of the name turned into "-".
QString mainFilePath(const QString &root, const QString &monster);
// The label of a monster's file in reports and the caption of a tree root: "<name>.txt".
QString mainFileName(const QString &monster);

// A monster name with a control character (NUL, TAB, line breaks, DEL, ...)
// names no file: the system would cut it or refuse it, so it is refused first.
bool hasControlCharacter(QStringView name);
// The name with each control character written as \xNN, for reports.
QString visibleName(const QString &name);

bool isIncludeLine(QStringView line);
// Empty, or ";" as its very first character.
bool isIgnoredLine(QStringView line);
// The text between the first "[" and the first "]" after it, not trimmed; empty
// when there is no such pair.
QString includePath(const QString &line);
// The file-name part of an include path: the text after its last "\" or ":".
QString includeCaption(const QString &path);
// The drop-rate folder followed by the include path (its backslashes as native
// separators). An empty path yields the folder itself, which is never a file.
QString resolveInclude(const QString &root, const QString &path);
// Whether a resolved path stays inside the drop-rate folder: ".." cannot climb
// out, and neither can a symbolic link (links are followed before the check).
bool isInsideDropFolder(const QString &root, const QString &resolvedPath);

struct TreeNode {
    QString key;  // index among siblings, then level: "00" root, "01", "11", ... children
    QString caption;
    QString path;  // full path of the file the node stands for; empty when not followed
    int level = 0;
};

// The include tree of a main file's lines: the root first (if any), then one
// child per include line in line order. A file whose lines are all empty or
// comments has no root; a file without any line has the root alone. Includes
// that point outside the drop-rate folder keep their node but no path.
QList<TreeNode> buildIncludeTree(const QStringList &lines, const QString &rootCaption,
                                 const QString &mainPath, const QString &root);

// The castle and guard monsters that never get an empty drop file. A name is a
// member when its ASCII-upper-cased form equals a member (城门 stays as it is).
bool IsDropFileExcluded(const QString &name);
QStringList dropFileExclusionSet();

// ASCII letters a..z to upper case, everything else unchanged.
QString asciiUpper(QStringView s);
bool sameTextAscii(QStringView a, QStringView b);

}  // namespace DropFile
