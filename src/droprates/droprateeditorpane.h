#pragma once
// The editor of the drop-rate tab: the include tree TreeView1 beside GroupBox4
// with the text editor Memo1, which stores every change at once, and a status
// line under it.
//
// The editor is bound to a file only after that file was loaded; selecting a
// monster without a drop-rate file (or one whose file cannot be read) leaves
// the editor empty and read-only, bound to nothing, so typing can never land in
// another monster's file.
#include <QWidget>

#include "droprateeditor.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTreeWidget;
class GameData;

class DropRateEditorPane : public QWidget {
    Q_OBJECT
public:
    DropRateEditorPane(GameData *dm, QWidget *parent = nullptr);

    const DropRateEditor &editorState() const { return m_editor; }

    // Loads the monster's main drop file into the editor with its include tree.
    void selectMonster(const QString &name);
    // Reads the bound file again after a bulk operation rewrote files.
    void reloadEditor();
    // Drops the binding when a bulk operation deleted the bound file.
    void forgetDeletedFile();

    // Whether the editor holds text its file does not: the last write was
    // refused (a character the encoding cannot hold, a full disk, a read-only
    // file).
    bool hasUnsavedText() const { return m_unsaved; }
    // Before the editor's text is replaced or dropped (another monster or
    // node, a bulk run, another server root, closing the window): when it holds
    // unsaved text, asks whether to save it now, to discard it or to go on
    // editing. True when the text may go (saved, discarded, or none unsaved).
    bool mayDropText();

    // Handlers (each runs guarded when its control fires).
    void TreeView1Click();
    void TreeView1DblClick();
    void Memo1Change();
    // Exactly Ctrl held and "A": selects the whole text. True when handled.
    bool Memo1KeyDown(QKeyEvent *key);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void buildTree(QSplitter *split);
    // The text of the picked file and the line under it that says how its save went.
    void buildEditor(QSplitter *split);
    void connectControls();
    void showEditorText(const QString &text);
    void showUnbound(const QString &hint);
    void showTree();
    void setStatus(const QString &text, bool error = false);
    // Writes the editor's text to its file; on a refusal the text is marked
    // unsaved and the error is thrown.
    void storeText();
    // The bound file changed on disk: asks whether to read it again (false) or
    // to write the editor's text over it (true).
    bool overwriteChangedFile(const QString &path);
    // Another server root: the file in the editor belongs to the old one.
    void rootMaybeChanged();

    GameData *m_dm;
    DropRateEditor m_editor;
    bool m_loading = false;  // the program itself fills the editor
    bool m_treeBuilding = false;  // only then may tree nodes expand or collapse
    bool m_unsaved = false;  // the last write of the editor's text was refused
    QString m_unsavedWhy;

    QTreeWidget *TreeView1 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *m_status = nullptr;
};
