// The include tree of a main drop file, in a drop-rate folder that holds links
// out of it, links that stay inside, dangling links and a loop:
// - every file the tree lets the editor open is, as the system resolves it,
//   inside the drop-rate folder (never the folder itself, never outside);
// - an include the system would find inside the folder is followed (its node
//   has a path);
// - the tree has one node for each include line, and its root whenever the
//   file has a line that is not ignored (or no line at all).
#include "dropfile.h"
#include "fuzzpaths.h"
#include "fuzzsupport.h"
#include "serverpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct Tree {
    QTemporaryDir dir {fuzzTempTemplate()};
    QString root = dir.filePath(QStringLiteral("server"));
    QString folder;  // the drop-rate folder, canonical

    Tree()
    {
        const QString mon = ServerPaths::monItemsFolder(root);
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QDir().mkpath(mon + QStringLiteral("sub"));
        QDir().mkpath(outside);
        write(mon + QStringLiteral("a.txt"));
        write(mon + QStringLiteral("sub/b.txt"));
        write(outside + QStringLiteral("/x.txt"));
        link(outside, mon + QStringLiteral("out"));
        link(outside + QStringLiteral("/x.txt"), mon + QStringLiteral("outfile.txt"));
        link(outside + QStringLiteral("/missing.txt"), mon + QStringLiteral("dangling.txt"));
        link(QStringLiteral("sub/new.txt"), mon + QStringLiteral("danglingin.txt"));
        link(QStringLiteral("loop"), mon + QStringLiteral("loop"));
        link(QStringLiteral(".."), mon + QStringLiteral("up"));
        link(QStringLiteral("sub"), mon + QStringLiteral("subin"));
        link(QStringLiteral("../.."), mon + QStringLiteral("sub/back"));
        folder = FuzzPaths::realPath(QFile::encodeName(mon).toStdString());
        FUZZ_CHECK(!folder.isEmpty());
    }
    static void write(const QString &path)
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write("1/10 金币\r\n") > 0);
    }
    static void link(const QString &target, const QString &at)
    {
        FUZZ_CHECK(QFile::link(target, at));
    }
};

QStringList splitLines(const QString &text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Tree tree;
    const QStringList lines = splitLines(fuzzText(data, size));
    const QString mainPath = DropFile::mainFilePath(tree.root, QStringLiteral("a"));
    const QList<DropFile::TreeNode> nodes =
        DropFile::buildIncludeTree(lines, QStringLiteral("a.txt"), mainPath, tree.root);

    QStringList includes;
    bool anyLine = lines.isEmpty();
    for (const QString &line : lines) {
        if (DropFile::isIgnoredLine(line))
            continue;
        anyLine = true;
        if (DropFile::isIncludeLine(line))
            includes << line;
    }
    FUZZ_CHECK(nodes.size() == includes.size() + (anyLine ? 1 : 0));
    if (anyLine)
        FUZZ_CHECK(nodes[0].level == 0 && nodes[0].path == mainPath);

    for (qsizetype k = 0; k < includes.size(); ++k) {
        const DropFile::TreeNode &node = nodes[k + 1];
        FUZZ_CHECK(node.level == 1);
        const QString wanted =
            DropFile::resolveInclude(tree.root, DropFile::includePath(includes[k]));
        const QString target = FuzzPaths::writeTarget(wanted);
        if (!node.path.isEmpty()) {
            // Opened or written, the file is one inside the folder (or none at all).
            const QString opened = FuzzPaths::writeTarget(node.path);
            FUZZ_CHECK(opened.isEmpty() || FuzzPaths::under(opened, tree.folder));
        } else {
            FUZZ_CHECK(!FuzzPaths::under(target, tree.folder));
        }
    }
    return 0;
}
