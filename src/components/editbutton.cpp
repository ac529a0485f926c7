/*
 * An item delegate for columns accepted by the given test. It paints the cell text narrower, with
 * a raised "..." button in the cell's right strip, and shrinks the in-place editor so the strip
 * stays free. It also tags such editors with their column so that F4 or Alt+Down inside them
 * commits, closes and emits dropDownKey. buttonRect and isDropDownKey are static, so the grid's
 * hit testing and key handling share the same geometry and keys.
 */
#include "editbutton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace {
constexpr int kButtonWidth = 17;
const char *const kColumnProperty = "korvelDropDownColumn";
}  // namespace

EditButtonDelegate::EditButtonDelegate(ColumnTest hasButton, QObject *parent)
    : QStyledItemDelegate(parent), m_hasButton(std::move(hasButton))
{
}

QRect EditButtonDelegate::buttonRect(const QRect &cell)
{
    // Example: a cell at x 100..199, y 0..19 gives a width of 17, a left edge of 183 and a top of
    // 1, so the button spans 183..198 by 1..18. A cell only 10 px wide gets a 9 px button.
    const int width = qMin(kButtonWidth, cell.width());
    return QRect(cell.right() - width + 1, cell.top() + 1, width - 1, cell.height() - 2);
}

bool EditButtonDelegate::isDropDownKey(const QKeyEvent *key)
{
    // F4 counts alone or with Shift, but not with Alt or Ctrl. Down counts whenever Alt is held.
    if (key->key() == Qt::Key_F4 && !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)))
        return true;
    return key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
}

void EditButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    if (!m_hasButton(index.column())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect button = buttonRect(option.rect);
    QStyleOptionViewItem cell(option);
    // The text area stops one pixel left of the button, so text is never drawn under it.
    cell.rect.setRight(button.left() - 1);
    QStyledItemDelegate::paint(painter, cell, index);

    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton face;
    face.rect = button;
    face.palette = option.palette;
    face.state = QStyle::State_Enabled | QStyle::State_Raised;
    painter->save();
    // The fill covers from the button's left edge to the cell's right edge at full height,
    // including the one-pixel margins buttonRect leaves.
    painter->fillRect(QRect(button.left(), option.rect.top(),
                            option.rect.right() - button.left() + 1, option.rect.height()),
                      option.palette.button());
    style->drawPrimitive(QStyle::PE_PanelButtonCommand, &face, painter, widget);
    painter->setPen(option.palette.buttonText().color());
    painter->drawText(button, Qt::AlignCenter, QStringLiteral("..."));
    painter->restore();
}

QWidget *EditButtonDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only editors in button columns get the property, and eventFilter uses its presence to tell
    // them apart.
    if (editor && m_hasButton(index.column()))
        editor->setProperty(kColumnProperty, index.column());
    return editor;
}

void EditButtonDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    if (m_hasButton(index.column())) {
        QRect r = editor->geometry();
        // qMax keeps the editor's width from going negative when the cell is narrower than the
        // button.
        r.setRight(qMax(r.left(), buttonRect(option.rect).left() - 1));
        editor->setGeometry(r);
    }
}

bool EditButtonDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress &&
        isDropDownKey(static_cast<QKeyEvent *>(event))) {
        const QVariant column = editor->property(kColumnProperty);
        if (column.isValid()) {
            // What was typed goes into the row first, as leaving the cell would do.
            emit commitData(editor);
            // The editor is committed and closed before dropDownKey is emitted, and the key is
            // consumed so the editor does not also handle it.
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit dropDownKey(column.toInt());
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
