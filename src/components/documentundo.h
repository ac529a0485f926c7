#pragma once
// The undo stack of one document (a game table, the suit table): every change
// its view describes (tablechange.h) becomes a command on a QUndoStack, so
// undo, redo and the unsaved state come from one place. The command is done
// when it is pushed; undo() and redo() here apply it first and move the stack
// only when it succeeded, so a refused undo (the rows changed behind the
// program's back) leaves the stack where it was.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class Dataset;
class QAction;
class QUndoStack;
class QWidget;
class TableChange;

class DocumentUndo : public QObject {
    Q_OBJECT
public:
    // How many commands an undo reaches back.
    static constexpr int kLimit = 100;

    // Takes every change the view describes from now on.
    explicit DocumentUndo(Dataset &view, QObject *parent = nullptr);
    ~DocumentUndo() override;

    QUndoStack *stack() const { return m_stack; }
    // A change made already goes on the stack (the view's sink does this).
    void push(std::unique_ptr<TableChange> change);
    Dataset *view() const { return m_view; }
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;  // of the command an undo would undo; "" when none
    QString redoText() const;
    // Throw AppError when refused (the stack stays); what the command could
    // not do beside the table (a file not moved back) comes in *notes.
    void undo(QStringList *notes = nullptr);
    void redo(QStringList *notes = nullptr);

    // The unsaved state: clean at the index of the last save or load.
    bool isClean() const;
    void setClean();
    // Drops every command (the rows they knew are gone: another file or database).
    void clear();
    // While paused the view describes no change (a load that fills it anew, a
    // save that renumbers what it wrote): nothing goes on the stack.
    void pause(bool paused);
    class Paused {
    public:
        explicit Paused(DocumentUndo *undo) : m_undo(undo) { m_undo->pause(true); }
        ~Paused() { m_undo->pause(false); }
        Paused(const Paused &) = delete;
        Paused &operator=(const Paused &) = delete;

    private:
        DocumentUndo *m_undo;
    };

    // Ctrl+Z (undo), Ctrl+Y and Ctrl+Shift+Z (redo) while the focus is in
    // `area`, running the given handlers; a text editor inside keeps its own.
    static void addShortcuts(QWidget *area, const std::function<void()> &undo,
                             const std::function<void()> &redo);

signals:
    // The texts, what can be done, the clean state or the view's edit state changed.
    void changed();
    void cleanChanged(bool clean);

private:
    void listen();

    Dataset *m_view;  // null once gone: a tab's own table may go before its stack
    QUndoStack *m_stack;
    int m_paused = 0;
};
