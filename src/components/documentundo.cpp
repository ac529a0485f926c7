/*
 * Each change the view's table reports through its change sink becomes a ChangeCommand on a
 * QUndoStack limited to kLimit entries. Because the change has already been applied when it is
 * pushed, every command starts with its skip flag set. undo() and redo() here apply the change
 * directly first, then set the flag and move the stack, so an exception leaves the stack index
 * untouched. Pausing detaches the sink while a counter stays above zero, and the stack's signals
 * together with the view's state changes are forwarded as changed and cleanChanged.
 */
#include "documentundo.h"

#include "dataset.h"
#include "guard.h"
#include "tablechange.h"

#include <QAction>
#include <QKeySequence>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>
#include <utility>

namespace {

class ChangeCommand final : public QUndoCommand {
public:
    explicit ChangeCommand(std::unique_ptr<TableChange> change)
        : QUndoCommand(change->text()), m_change(std::move(change))
    {
    }
    TableChange &change() { return *m_change; }
    // The change is applied already: the stack's next call only moves its index.
    void skipNext() { m_skip = true; }

    void undo() override
    {
        // std::exchange clears the flag and returns its old value, so exactly one stack call is
        // skipped. Stack calls made without going through DocumentUndo run the change under
        // runGuarded.
        if (!std::exchange(m_skip, false))
            runGuarded([this] { m_change->undo(); });
    }
    void redo() override
    {
        if (!std::exchange(m_skip, false))
            runGuarded([this] { m_change->redo(); });
    }

private:
    std::unique_ptr<TableChange> m_change;
    bool m_skip = true;  // a push runs redo(): the change was made by the edit itself
};

ChangeCommand *commandAt(const QUndoStack *stack, int index)
{
    // Commands reach the stack through push, which creates ChangeCommand objects; the static_cast
    // relies on that.
    auto *command = const_cast<QUndoCommand *>(stack->command(index));
    return static_cast<ChangeCommand *>(command);
}

}  // namespace

DocumentUndo::DocumentUndo(Dataset &view, QObject *parent)
    : QObject(parent), m_view(&view), m_stack(new QUndoStack(this))
{
    m_stack->setUndoLimit(kLimit);
    listen();
    // Once the view is destroyed the pointer is cleared, so the destructor, listen and pause no
    // longer touch it.
    connect(&view, &QObject::destroyed, this, [this] { m_view = nullptr; });
    // A row being edited is an undo still to come (the menu offers it).
    connect(&view, &Dataset::stateChanged, this, &DocumentUndo::changed);
    connect(m_stack, &QUndoStack::indexChanged, this, &DocumentUndo::changed);
    connect(m_stack, &QUndoStack::undoTextChanged, this, &DocumentUndo::changed);
    connect(m_stack, &QUndoStack::redoTextChanged, this, &DocumentUndo::changed);
    connect(m_stack, &QUndoStack::cleanChanged, this, &DocumentUndo::cleanChanged);
}

DocumentUndo::~DocumentUndo()
{
    if (m_view)
        m_view->table().setChangeSink(nullptr);
}

void DocumentUndo::listen()
{
    if (m_view)
        m_view->table().setChangeSink(
            [this](std::unique_ptr<TableChange> change) { push(std::move(change)); });
}

void DocumentUndo::push(std::unique_ptr<TableChange> change)
{
    // Empty changes are dropped so that no command undoes nothing.
    if (m_paused > 0 || !change || change->isEmpty())
        return;
    m_stack->push(new ChangeCommand(std::move(change)));
}

bool DocumentUndo::canUndo() const
{
    return m_stack->canUndo();
}

bool DocumentUndo::canRedo() const
{
    return m_stack->canRedo();
}

QString DocumentUndo::undoText() const
{
    return m_stack->undoText();
}

QString DocumentUndo::redoText() const
{
    return m_stack->redoText();
}

void DocumentUndo::undo(QStringList *notes)
{
    if (!m_stack->canUndo())
        return;
    // The command just below the index is the one an undo reverts. For example, with three
    // commands and index 3, that is command 2.
    ChangeCommand *command = commandAt(m_stack, m_stack->index() - 1);
    command->change().undo();  // a refusal throws before the stack moves
    if (notes)
        *notes = command->change().notes();
    // Without this flag, m_stack->undo() would call the command's undo() and revert the change a
    // second time.
    command->skipNext();
    m_stack->undo();
}

void DocumentUndo::redo(QStringList *notes)
{
    if (!m_stack->canRedo())
        return;
    // The command at the index itself is the one a redo reapplies.
    ChangeCommand *command = commandAt(m_stack, m_stack->index());
    command->change().redo();
    if (notes)
        *notes = command->change().notes();
    command->skipNext();
    m_stack->redo();
}

bool DocumentUndo::isClean() const
{
    return m_stack->isClean();
}

void DocumentUndo::setClean()
{
    m_stack->setClean();
}

void DocumentUndo::clear()
{
    m_stack->clear();
    emit changed();
}

void DocumentUndo::pause(bool paused)
{
    // Pauses nest through a counter. For example, with two nested Paused objects the count goes 1,
    // 2, 1, 0: the sink is detached at the first 1 and reattached only at 0.
    m_paused += paused ? 1 : -1;
    if (m_paused == 1 && paused && m_view)
        m_view->table().setChangeSink(nullptr);
    else if (m_paused == 0)
        listen();
}

void DocumentUndo::addShortcuts(QWidget *area, const std::function<void()> &undo,
                                const std::function<void()> &redo)
{
    // The actions are parented to the area and therefore live and die with it.
    auto *undoAction = new QAction(area);
    undoAction->setObjectName(QStringLiteral("UndoShortcut"));
    undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    auto *redoAction = new QAction(area);
    redoAction->setObjectName(QStringLiteral("RedoShortcut"));
    redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction *a : {undoAction, redoAction}) {
        // Only while the focus is inside the area: the drop-rate and script
        // editors elsewhere keep their own undo on the same keys.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        area->addAction(a);
    }
    QObject::connect(undoAction, &QAction::triggered, area, guarded(undo));
    QObject::connect(redoAction, &QAction::triggered, area, guarded(redo));
}
