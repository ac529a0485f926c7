#pragma once
// What the drop-rate editor is bound to, without the widgets: the monster whose
// file was last loaded, the file the editor text is written to, and the map
// from include-tree node keys to files.
//
// The editor is bound to a file only after that file was loaded into it. When a
// monster without a drop-rate file is selected (or a load fails) the binding is
// dropped, so typing can never overwrite another monster's file; the view
// shows the editor empty and read-only until a file is loaded.
#include <QHash>
#include <QList>
#include <QString>

#include "dropfile.h"
#include "errors.h"
#include "filestamp.h"
#include "textfile.h"

// The bound file changed on disk since the editor last read or wrote it: it
// was not written. The window asks whether to read it again or write anyway.
class DropFileChanged : public AppError {
public:
    explicit DropFileChanged(const QString &path);
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

class DropRateEditor {
public:
    void setRoot(const QString &root) { m_root = root; }
    QString root() const { return m_root; }

    QString shownMonster() const { return m_shownMonster; }
    QString boundPath() const { return m_boundPath; }
    bool isBound() const { return !m_boundPath.isEmpty(); }
    // Whether the bound file is the shown monster's main file (not an included one).
    bool boundToMainFile() const;
    const QHash<QString, QString> &nodeMap() const { return m_nodeMap; }
    const QList<DropFile::TreeNode> &nodes() const { return m_nodes; }

    // Drops the binding, the shown monster and the tree.
    void clear();

    // Loads the monster's main file. Returns false (everything cleared) when it
    // has none; throws AppError (everything cleared) when it cannot be read.
    bool selectMonster(const QString &name, QString &text);
    // The file behind a node; false when the key is unknown or the file is missing.
    bool showNode(const QString &key, QString &text);
    // The path a node stands for (empty when none).
    QString nodePath(const QString &key) const { return m_nodeMap.value(key); }

    // Writes the editor's text to the bound file in the encoding it was read with
    // (CR LF between lines). Throws AppError (file unchanged) when it cannot
    // (also when the file leads out of the server tree), and
    // DropFileChanged (file unchanged) when another program changed or removed
    // the file since the editor last read or wrote it, unless overwrite is set.
    // Returns true when the include tree was rebuilt from the text.
    bool store(const QString &text, bool overwrite = false);
    // Whether the bound file is no longer what the editor last read or wrote.
    bool changedOnDisk() const;
    // Why the bound file cannot be written at all, as found when it was loaded
    // (it, or a folder on its way, leads out of the server tree); empty when it can.
    QString writeRefusal() const { return m_refusal; }

    // Reads the bound file again (after a bulk run); an empty text when it is gone.
    QString reload();
    // Reads the bound file again after another program changed it, with the
    // include tree when it is the main file. False (binding dropped) when the
    // file is gone.
    bool reloadChanged(QString &text);

    // The editor's text of a file and back.
    static QString editorText(const TextFile &file);
    static TextFile fileFromEditorText(const QString &text, TextFile::Encoding encoding);

private:
    bool load(const QString &path, QString &text);
    void rebuildTree(const QStringList &lines);

    QString m_root;
    QString m_shownMonster;
    QString m_boundPath;
    TextFile::Encoding m_encoding = TextFile::Encoding::CodePage;
    FileStamp m_stamp;  // the bound file as last read or written
    QString m_refusal;
    QHash<QString, QString> m_nodeMap;
    QList<DropFile::TreeNode> m_nodes;
};
