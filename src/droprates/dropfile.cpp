/*
 * Implements the drop-file helpers: paths come from ServerPaths, lines are sorted into ignored,
 * include and rate lines, and the include tree is built from them. buildIncludeTree walks a main
 * file's lines with isIgnoredLine and isIncludeLine. For each include it runs includePath,
 * resolveInclude and isInsideDropFolder, so a child keeps its path only when it lands inside the
 * drop folder. The ASCII-only case helpers fold just a..z. IsDropFileExcluded relies on that, so
 * the Chinese names in the exclusion set match exactly as written.
 */
#include "dropfile.h"

#include "helpers.h"
#include "serverpaths.h"
#include "treeguard.h"

#include <QDir>

namespace DropFile {

QString mainFilePath(const QString &root, const QString &monster)
{
    return ServerPaths::dropRateFile(root, monster);
}

QString mainFileName(const QString &monster)
{
    return ServerPaths::safeFileName(monster) + QStringLiteral(".txt");
}

bool hasControlCharacter(QStringView name)
{
    // The control characters (Unicode's Cc) are C0, DEL and C1; asked for every
    // file of a run, so without a look-up of the character's category.
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return true;
    }
    return false;
}

QString visibleName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        // Uses the Qt category rather than the range test above, as reports are rare. Example: TAB
        // (0x09) is padded to two hex digits as "\x09". toUpper then makes 0x9f "\X9F", and the
        // replace turns the marker back into "\x9F". No other character is upper-cased.
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1")
                       .arg(c.unicode(), 2, 16, QLatin1Char('0'))
                       .toUpper()
                       .replace(u'X', u'x');
        else
            out += c;
    }
    return out;
}

bool isIncludeLine(QStringView line)
{
    // Shorter lines cannot hold the keyword, and the check also keeps the index loop below within
    // the line.
    if (line.size() < 5)
        return false;
    static const char16_t kw[] = u"#CALL";
    for (int i = 0; i < 5; ++i) {
        char16_t c = line[i].unicode();
        // Only a..z are folded, by subtracting 32 ('c' 0x63 becomes 'C' 0x43), so "#call[" and
        // "#Call[" both match. The terminating NUL of kw is never compared.
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != kw[i])
            return false;
    }
    return true;
}

bool isIgnoredLine(QStringView line)
{
    return line.isEmpty() || line.front() == u';';
}

QString includePath(const QString &line)
{
    return ExtractBracketed(line, u'[', u']').first;
}

QString includeCaption(const QString &path)
{
    // lastIndexOf gives -1 when a separator is absent, so with neither present cut + 1 is 0 and
    // the whole path is kept. "sub\boss.txt" gives "boss.txt", and so does "C:boss.txt".
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u':'));
    return path.mid(cut + 1);
}

QString resolveInclude(const QString &root, const QString &path)
{
    QString rel = path;
    // Only the include text is converted; the folder part is used exactly as ServerPaths returns
    // it.
    rel.replace(u'\\', QDir::separator());
    return ServerPaths::monItemsFolder(root) + rel;
}

bool isInsideDropFolder(const QString &root, const QString &resolvedPath)
{
    // Both sides are followed, so a drop folder that is itself reached through a link still
    // compares equal to paths under it.
    const QString folder = TreeGuard::followLinks(ServerPaths::monItemsFolder(root));
    const QString followed = TreeGuard::followLinks(resolvedPath);
    // Inside, and not the folder itself.
    return TreeGuard::isWithin(followed, folder) && followed.size() > folder.size();
}

QList<TreeNode> buildIncludeTree(const QStringList &lines, const QString &rootCaption,
                                 const QString &mainPath, const QString &root)
{
    QList<TreeNode> nodes;
    // The root is added lazily, at the first line that is not ignored. A file with only empty and
    // ";" lines therefore yields no nodes at all.
    auto ensureRoot = [&] {
        if (nodes.isEmpty())
            nodes.append({QStringLiteral("00"), rootCaption, mainPath, 0});
    };
    int children = 0;
    for (const QString &line : lines) {
        if (isIgnoredLine(line))
            continue;
        ensureRoot();
        if (!isIncludeLine(line))
            continue;
        const QString inc = includePath(line);
        const QString resolved = resolveInclude(root, inc);
        // The key is the child's index followed by its level "1": the first include is "01", the
        // second "11", the eleventh "101".
        nodes.append({QString::number(children) + u'1', includeCaption(inc),
                      isInsideDropFolder(root, resolved) ? resolved : QString(), 1});
        ++children;
    }
    // Only a list with no lines at all reaches this; a list of ignored lines stays empty.
    if (lines.isEmpty())
        ensureRoot();
    return nodes;
}

QStringList dropFileExclusionSet()
{
    return {QStringLiteral("MAINDOOR"),  QStringLiteral("LEFTWALL"), QStringLiteral("CENTERWALL"),
            QStringLiteral("RIGHTWALL"), QStringLiteral("城门"),     QStringLiteral("左城墙"),
            QStringLiteral("中城墙"),    QStringLiteral("右城墙"),   QStringLiteral("带刀护卫"),
            QStringLiteral("卫士")};
}

bool IsDropFileExcluded(const QString &name)
{
    // Built once, on the first call, and shared by every later call.
    static const QStringList set = dropFileExclusionSet();
    return set.contains(asciiUpper(name));
}

QString asciiUpper(QStringView s)
{
    QString out = s.toString();
    for (QChar &c : out) {
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - 32));
    }
    return out;
}

bool sameTextAscii(QStringView a, QStringView b)
{
    // Folding maps each unit to exactly one unit, so strings of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace DropFile
