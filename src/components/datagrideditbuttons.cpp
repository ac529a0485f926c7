// The cells of a column that carries a drop-down button: where the button
// is drawn and what a click or a key on it asks for.
#include "datagrid.h"

#include "dataset.h"
#include "datasetmodel.h"
#include "editbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>

// Names are stored lower-case so that hasEditButton, which lower-cases the dataset column's name,
// matches them without regard to case; both viewports are repainted because the column may be
// drawn in either half.
void DataGrid::setEditButton(const QString &field, bool on)
{
    if (on)
        m_editButtons.insert(field.toLower());
    else
        m_editButtons.remove(field.toLower());
    m_main->viewport()->update();
    m_frozen->viewport()->update();
}

bool DataGrid::hasEditButton(int column) const
{
    // The empty set is checked first as a fast exit, and the column is range-checked against the
    // dataset before column(column) is read.
    if (m_editButtons.isEmpty() || !m_ds || column < 0 || column >= m_ds->columnCount())
        return false;
    return m_editButtons.contains(m_ds->column(column).name.toLower());
}

QWidget *DataGrid::editButtonViewport(int column) const
{
    if (!m_model || column < 0 || column >= m_model->columnCount())
        return nullptr;
    // The frozen view is asked first. A column hidden in both views gives null, which in turn
    // makes editButtonRect and cellGlobalRect return an empty rectangle.
    if (!m_frozen->isColumnHidden(column))
        return m_frozen->viewport();
    return m_main->isColumnHidden(column) ? nullptr : m_main->viewport();
}

QRect DataGrid::editButtonRect(int row, int column) const
{
    if (!hasEditButton(column) || !editButtonViewport(column))
        return {};
    // This picks the same half as editButtonViewport: a column not hidden in the frozen view
    // belongs to it.
    QTableView *v = m_frozen->isColumnHidden(column) ? m_main : m_frozen;
    const QRect cell = v->visualRect(m_model->index(row, column));
    return cell.isValid() ? EditButtonDelegate::buttonRect(cell) : QRect();
}

QRect DataGrid::cellGlobalRect(int row, int column)
{
    if (!m_model || !editButtonViewport(column))
        return {};
    QTableView *v = m_frozen->isColumnHidden(column) ? m_main : m_frozen;
    const QModelIndex i = m_model->index(row, column);
    // The view is scrolled before the cell's rectangle is read, so the global rectangle is where
    // the cell now shows; a cell the view cannot place gives an invalid rectangle and an empty
    // result.
    v->scrollTo(i);
    const QRect cell = v->visualRect(i);
    if (!cell.isValid())
        return {};
    return QRect(v->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

void DataGrid::requestDropDown(int row, int column)
{
    if (!m_ds || !m_ds->isActive() || !hasEditButton(column) || row < 0 ||
        row >= m_ds->recordCount())
        return;
    // Moving the cursor can fail (see below), so the row is checked again after setCurrentCell
    // rather than trusted.
    if (m_ds->recNo() != row || currentColumn() != column)
        setCurrentCell(row, column);
    // A pending row that could not be written keeps the cursor where it was.
    if (m_ds->recNo() != row)
        return;
    emit dropDownRequested(row, column);
}

bool DataGrid::editButtonEvent(QTableView *view, QEvent *ev)
{
    // A true return consumes the event. A false return lets the view handle it as usual.
    if (m_editButtons.isEmpty() || !m_model)
        return false;
    const QEvent::Type t = ev->type();
    if (t == QEvent::KeyPress) {
        const QModelIndex cur = view->currentIndex();
        if (!cur.isValid() || !hasEditButton(cur.column()) ||
            !EditButtonDelegate::isDropDownKey(static_cast<QKeyEvent *>(ev)))
            return false;
        const int row = cur.row(), column = cur.column();
        // The request runs from the event loop after this event is consumed, not inside the event
        // filter.
        QMetaObject::invokeMethod(
            this, [this, row, column] { requestDropDown(row, column); }, Qt::QueuedConnection);
        return true;
    }
    // Only mouse presses, releases and double-clicks that land inside the button's rectangle are
    // taken; clicks elsewhere in the cell pass on to the view.
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick &&
        t != QEvent::MouseButtonRelease)
        return false;
    auto *me = static_cast<QMouseEvent *>(ev);
    const QModelIndex i = view->indexAt(me->position().toPoint());
    if (!i.isValid() || !hasEditButton(i.column()) ||
        !EditButtonDelegate::buttonRect(view->visualRect(i)).contains(me->position().toPoint()))
        return false;
    // The press opens the editor; release and double-click belong to it and go nowhere.
    if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        const int row = i.row(), column = i.column();
        QMetaObject::invokeMethod(
            this, [this, row, column] { requestDropDown(row, column); }, Qt::QueuedConnection);
    }
    // True is returned for every mouse event on the button, including right presses, so the view
    // never handles a click there.
    return true;
}
