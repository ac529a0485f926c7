/*
 * Drop-down editors of grid columns, driven from the grid's dropDownRequested signal. The request
 * is filtered by column name and runs dropDown under runGuarded. dropDown makes a fresh editor
 * from the factory, calls init and then show, and either finishes at once (closed during show) or
 * places and opens it, keeping it in m_form until its finished signal. finish reads the return
 * params, writeBack puts the value into the assign-back field of the bookmarked row, and
 * formClosed is emitted on every way out.
 */
#include "dropdownform.h"

#include "datagrid.h"
#include "dataset.h"
#include "errors.h"
#include "guard.h"

#include <QGuiApplication>
#include <QScreen>
#include <memory>

// CustomizeWindowHint with only WindowTitleHint gives a title bar without the usual buttons, and
// the editor stays above other windows.
TCustomDropDownFormEh::TCustomDropDownFormEh(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("触发号"));
    // Window-modal: the grid cannot move to another row while the editor is open,
    // so the value goes back into the row it was opened for.
    setWindowModality(Qt::WindowModal);
}

// During CustomDropDownFormEhShow the dialog is not yet visible. The result and a flag are stored
// instead, and dropDown reads them through closedBeforeShow().
void TCustomDropDownFormEh::closeForm(int result)
{
    if (!isVisible()) {
        m_closedEarly = true;
        setResult(result);
        return;
    }
    done(result);
}

// The grid is the parent, so the binding lives as long as the grid and bindingOf can find it among
// the grid's direct children.
DropDownColumn::DropDownColumn(DataGrid *grid, const QString &field, const QString &editorClass,
                               const QString &assignBack, Factory factory)
    : QObject(grid), m_grid(grid), m_field(field), m_editorClass(editorClass),
      m_assignBack(assignBack), m_factory(std::move(factory))
{
    setObjectName(QStringLiteral("DropDown_") + field);
    // The grid asks for any column. Only a column whose name equals m_field, ignoring case, opens
    // the editor, and an out-of-range column index is ignored.
    connect(grid, &DataGrid::dropDownRequested, this, [this](int row, int column) {
        const Dataset *ds = m_grid->dataset();
        if (ds && column >= 0 && column < ds->columnCount() &&
            ds->column(column).name.compare(m_field, Qt::CaseInsensitive) == 0)
            runGuarded([&] { dropDown(row, column); });
    });
}

DropDownColumn *DropDownColumn::bind(DataGrid *grid, const QString &field,
                                     const QString &editorClass, const QString &assignBack,
                                     Factory factory)
{
    // Binding the same field again reuses the existing object, so each field keeps one signal
    // connection and one editor per request.
    DropDownColumn *binding = bindingOf(grid, field);
    if (binding) {
        binding->m_editorClass = editorClass;
        binding->m_assignBack = assignBack;
        binding->m_factory = std::move(factory);
    } else {
        binding = new DropDownColumn(grid, field, editorClass, assignBack, std::move(factory));
    }
    grid->setEditButton(field, true);
    return binding;
}

DropDownColumn *DropDownColumn::bindingOf(const DataGrid *grid, const QString &field)
{
    for (DropDownColumn *b : grid->findChildren<DropDownColumn *>(Qt::FindDirectChildrenOnly))
        if (b->m_field.compare(field, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

void DropDownColumn::dropDown(int row, int column)
{
    Dataset *ds = m_grid->dataset();
    // A non-null m_form means an editor is already open, so a second request is ignored; an
    // inactive table or an out-of-range row is ignored as well.
    if (m_form || !ds || !ds->isActive() || row < 0 || row >= ds->recordCount())
        return;
    // A row being inserted has no bookmark yet; it cannot be left while the editor is open.
    const qint64 bookmark = ds->state() == Dataset::State::Insert ? -1 : ds->bookmarkAt(row);
    // The unique_ptr deletes the editor when show throws or when it closes before being shown.
    std::unique_ptr<TCustomDropDownFormEh> form(m_factory(m_grid->window()));
    form->CustomDropDownFormEhInitForm(1);
    try {
        form->CustomDropDownFormEhShow(DropDownContext {m_grid, ds, row, column});
    } catch (...) {
        // The editor refused to open: it is gone, as after a cancel.
        emit formClosed(QDialog::Rejected);
        // The exception is rethrown to the caller after listeners have seen the close.
        throw;
    }
    // The editor closed itself inside show (HumanoidOpener always does), so it is finished with
    // its recorded result and never appears.
    if (form->closedBeforeShow()) {
        finish(form.get(), form->result(), bookmark);
        return;
    }
    place(form.get(), row, column);
    // Ownership leaves the unique_ptr here; the finished handler deletes the editor later.
    m_form = form.release();
    TCustomDropDownFormEh *f = m_form;
    connect(f, &QDialog::finished, this, [this, f, bookmark](int result) {
        // m_form is cleared before finish runs, so a throw from writeBack still leaves the column
        // free for the next drop-down.
        m_form = nullptr;
        f->deleteLater();
        runGuarded([&] { finish(f, result, bookmark); });
    });
    // open() does not block; the result arrives through the finished signal.
    f->open();
    emit formShown(f);
}

void DropDownColumn::finish(TCustomDropDownFormEh *form, int result, qint64 bookmark)
{
    // Closed's destructor emits formClosed on every way out of finish: a cancel, an empty value, a
    // normal write, or an exception thrown by writeBack.
    struct Closed {
        DropDownColumn *self;
        int result;
        ~Closed() { emit self->formClosed(result); }
    } closed {this, result};
    if (result != QDialog::Accepted)
        return;
    // params starts as one invalid QVariant, so an editor that fills nothing causes no write.
    QVariantList params(1);
    form->CustomDropDownFormEhReturnParams(params);
    if (!params.isEmpty() && params.first().isValid())
        writeBack(params.first(), bookmark);
}

void DropDownColumn::writeBack(const QVariant &value, qint64 bookmark)
{
    Dataset *ds = m_grid->dataset();
    if (!ds || !ds->isActive())
        throw AppError(QStringLiteral("表已关闭，%1未写入").arg(m_assignBack));
    // Returns to the row the editor was opened for when the cursor has moved; when that row can no
    // longer be found, it throws before anything is written.
    if (bookmark >= 0 && ds->bookmark() != bookmark && !ds->gotoBookmark(bookmark))
        throw AppError(QStringLiteral("该行已不在表中，%1未写入").arg(m_assignBack));
    // The state is read before the value is set. A row already in Edit or Insert is left unposted,
    // and any other row is posted at once.
    const bool wasEditing =
        ds->state() == Dataset::State::Edit || ds->state() == Dataset::State::Insert;
    ds->setValue(m_assignBack, value);
    if (!wasEditing)
        ds->post();
}

void DropDownColumn::place(TCustomDropDownFormEh *form, int row, int column)
{
    const QRect cell = m_grid->cellGlobalRect(row, column);
    // When the cell has no valid rectangle, the editor keeps its own position.
    if (!cell.isValid())
        return;
    QScreen *screen = QGuiApplication::screenAt(cell.center());
    // When no screen is found at all, the editor goes just below the cell with no clamping.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize size = form->size();
    QPoint at(cell.left(), cell.bottom() + 1);
    if (screen) {
        const QRect avail = screen->availableGeometry();
        // Not enough room below the cell: above it, as drop-down lists do.
        if (at.y() + size.height() > avail.bottom() && cell.top() - size.height() >= avail.top())
            at.setY(cell.top() - size.height());
        // Keeps the right edge on the screen. Example: available 0 to 1919, width 300, cell left
        // 1800, so x becomes 1619; an editor wider than the screen goes to the left edge.
        at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - size.width())));
    }
    form->move(at);
}
