#pragma once
// Small drop-rate trees for the tests of previews and kept runs: a tree with
// includes (one included twice, one in a subfolder), an error line and three
// encodings, and what a folder of drop files holds.
#include "fixture.h"
#include "serverpaths.h"
#include "textfile.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStringList>

namespace RunTrees {

inline const QString kMon = QStringLiteral("Mir200/Envir/MonItems/");

inline QByteArray gbk(const QString &s)
{
    return TextFile::encodeCodePage(s);
}

inline QByteArray utf16(const QString &s)
{
    return QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

inline const QStringList kMonsters = {"鹿", "骷髅\\王", "Boss", "NoFile", "怪0", "怪1"};

inline void writeTree(const ServerTree &tree)
{
    tree.writeFile(kMon + "鹿.txt", gbk(";鹿\r\n1/10 金币\r\n#call [common.txt]\r\n"
                                        "#CALL [\\common.txt] again\r\n1/abc 坏\r\n"));
    tree.writeFile(kMon + "骷髅-王.txt",
                   "\xEF\xBB\xBF" +
                       QStringLiteral("1/20 祝福油\r\n#CALL [sub\\inner.txt]\r\n").toUtf8());
    tree.writeFile(kMon + "Boss.txt", utf16(QStringLiteral("1/30 屠龙\r\n1/99999999 标记\r\n")));
    tree.writeFile(kMon + "common.txt", gbk("1/100 金条\r\n"));
    tree.writeFile(kMon + "sub/inner.txt", "1/7 x\r\n");
    tree.writeFile(kMon + "怪0.txt", "1/10 x\n1/20 y");
    tree.writeFile(kMon + "怪1.txt", "#CALL [common.txt]\r\n");
}

// Every file under the drop-rate folder, by its path relative to it.
inline QMap<QString, QByteArray> snapshot(const ServerTree &tree)
{
    QMap<QString, QByteArray> all;
    const QString folder = tree.monItems() + u'/';
    QDirIterator it(tree.monItems(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            all.insert(path.mid(folder.size()), f.readAll());
    }
    return all;
}

// Report lines name their tree; two trees compare by the rest.
inline QStringList relative(QStringList lines, const ServerTree &tree)
{
    for (QString &l : lines)
        l.replace(ServerPaths::monItemsFolder(tree.root()), QStringLiteral("<MonItems>"));
    return lines;
}

}  // namespace RunTrees
