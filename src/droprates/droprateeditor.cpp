#include "droprateeditor.h"

#include "maintenance.h"
#include "treeguard.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}
}  // namespace

DropFileChanged::DropFileChanged(const QString &path)
    : AppError(QStringLiteral("爆率文件已被其他程序修改，未保存：%1")
                   .arg(QDir::toNativeSeparators(path))),
      m_path(path)
{
}

bool DropRateEditor::boundToMainFile() const
{
    return isBound() && !m_shownMonster.isEmpty() &&
           m_boundPath == DropFile::mainFilePath(m_root, m_shownMonster);
}

void DropRateEditor::clear()
{
    m_shownMonster.clear();
    m_boundPath.clear();
    m_encoding = TextFile::Encoding::CodePage;
    m_stamp = FileStamp();
    m_refusal.clear();
    m_nodeMap.clear();
    m_nodes.clear();
}

bool DropRateEditor::load(const QString &path, QString &text)
{
    if (!isFile(path))
        return false;
    // Stamped before reading: a change between the two makes the next store ask
    // rather than overwrite.
    const FileStamp stamp = FileStamp::of(path);
    const TextFile file = TextFile::read(path);
    text = editorText(file);
    m_boundPath = path;
    m_encoding = file.encoding;
    m_stamp = stamp;
    m_refusal = TreeGuard(m_root).refusal(path);
    return true;
}

bool DropRateEditor::selectMonster(const QString &name, QString &text)
{
    clear();
    text.clear();
    if (!load(DropFile::mainFilePath(m_root, name), text))
        return false;
    m_shownMonster = name;
    rebuildTree(MemoLines(text));
    return true;
}

bool DropRateEditor::showNode(const QString &key, QString &text)
{
    const auto it = m_nodeMap.constFind(key);
    return it != m_nodeMap.constEnd() && load(*it, text);
}

bool DropRateEditor::changedOnDisk() const
{
    return isBound() && !m_stamp.sameAs(FileStamp::of(m_boundPath));
}

bool DropRateEditor::store(const QString &text, bool overwrite)
{
    if (!isBound())
        return false;
    // Asked again at every write: a folder may have been swapped for a link
    // since the file was loaded.
    TreeGuard::require(m_root, m_boundPath);
    if (!overwrite && changedOnDisk())
        throw DropFileChanged(m_boundPath);
    fileFromEditorText(text, m_encoding).write(m_boundPath);
    m_stamp = FileStamp::of(m_boundPath);
    // While an included file is shown the tree keeps showing the main file and
    // its includes: rebuilding it from the included file's lines would hang that
    // file's own includes under the main file.
    if (!boundToMainFile())
        return false;
    rebuildTree(MemoLines(text));
    return true;
}

QString DropRateEditor::reload()
{
    QString text;
    if (isBound() && !load(m_boundPath, text))
        text.clear();
    return text;
}

bool DropRateEditor::reloadChanged(QString &text)
{
    text.clear();
    if (!isBound())
        return false;
    if (!load(m_boundPath, text)) {
        clear();
        return false;
    }
    if (boundToMainFile())
        rebuildTree(MemoLines(text));
    return true;
}

void DropRateEditor::rebuildTree(const QStringList &lines)
{
    const QString mainPath = DropFile::mainFilePath(m_root, m_shownMonster);
    m_nodes =
        DropFile::buildIncludeTree(lines, DropFile::mainFileName(m_shownMonster), mainPath, m_root);
    m_nodeMap.clear();
    for (const DropFile::TreeNode &node : std::as_const(m_nodes)) {
        if (!node.path.isEmpty())
            m_nodeMap.insert(node.key, node.path);
    }
}

QString DropRateEditor::editorText(const TextFile &file)
{
    QString text = file.lines.join(u'\n');
    if (file.finalLineBreak && !file.lines.isEmpty())
        text += u'\n';
    return text;
}

TextFile DropRateEditor::fileFromEditorText(const QString &text, TextFile::Encoding encoding)
{
    TextFile file;
    file.encoding = encoding;
    QString t = text;
    // A soft line break typed in the editor is a line break in the file.
    t.replace(QChar::ParagraphSeparator, u'\n');
    t.replace(QChar::LineSeparator, u'\n');
    if (!t.isEmpty()) {
        file.lines = t.split(u'\n');
        if (t.endsWith(u'\n')) {
            file.lines.removeLast();
            file.finalLineBreak = true;
        }
    }
    return file;
}
