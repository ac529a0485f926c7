// The table operations of a table tab: the record navigator and its host
// handler, renumbering, the duplicates toggle, row copy, the grid's save
// triggers and the search-box summary.
#include "tabletab.h"

#include "RzDBNavEx.h"
#include "changepreviewdialog.h"
#include "datagrid.h"
#include "datasetmodel.h"
#include "documentundo.h"
#include "gamedatabase.h"
#include "guard.h"
#include "messages.h"
#include "navhost.h"
#include "renumber.h"
#include "rowcopy.h"
#include "rowwait.h"
#include "saveview.h"
#include "setup.h"
#include "viewloan.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <memory>

namespace {

const char *navigatorName(GameTable t)
{
    switch (t) {
    case GameTable::Item: return "RzDBNavigatorEx1";
    case GameTable::Monster: return "RzDBNavigatorEx2";
    case GameTable::Skill: return "RzDBNavigatorEx3";
    }
    return "";
}

NavButton hostButton(TRzNavigatorButton button)
{
    switch (button) {
    case nbFirst: return NavButton::First;
    case nbPrior: return NavButton::Prior;
    case nbNext: return NavButton::Next;
    case nbLast: return NavButton::Last;
    case nbInsert: return NavButton::Insert;
    case nbDelete: return NavButton::Delete;
    case nbEdit: return NavButton::Edit;
    case nbPost: return NavButton::Post;
    case nbCancel: return NavButton::Cancel;
    case nbRefresh: return NavButton::Refresh;
    }
    return NavButton::Refresh;
}

// Rows of the grid whose every visible cell is selected: only those count for a
// batch deletion ("批量删除需整行选择").
QList<int> wholeRowsSelected(DataGrid *grid)
{
    QList<int> rows;
    QItemSelectionModel *sm = grid->selectionModel();
    Dataset *ds = grid->dataset();
    if (!sm || !ds)
        return rows;
    for (int row : grid->selectedRows()) {
        if (sm->isRowSelected(row)) {  // every column, hidden ones included
            rows << row;
            continue;
        }
        bool whole = true;
        for (int c = 0; c < ds->columnCount() && whole; ++c)
            if (ds->column(c).visible && !sm->isSelected(grid->model()->index(row, c)))
                whole = false;
        if (whole)
            rows << row;
    }
    return rows;
}

}  // namespace

void TableTab::buildNavigator(QHBoxLayout *slot)
{
    m_navigator = new TRzDBNavigatorEx(this);
    m_navigator->setObjectName(QString::fromLatin1(navigatorName(m_table)));
    m_navigator->setHints({QStringLiteral("首行"), QStringLiteral("上一行"),
                           QStringLiteral("下一行"), QStringLiteral("尾行"),
                           QStringLiteral("插入/增加"), QStringLiteral("删除"),
                           QStringLiteral("修改"), QStringLiteral("保存"), QStringLiteral("取消"),
                           QStringLiteral("刷新")});
    m_navigator->setSaveDate(true);
    m_navigator->setBatchDel(true);
    m_navigator->setDBMode(0);
    m_navigator->setDataSource(m_view);
    m_navigator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slot->addWidget(m_navigator);

    connect(m_grid, &DataGrid::cellClicked, this, guarded([this] { DBGridEhCellClick(); }));
    connect(m_grid, &DataGrid::wheelScrolled, this, guarded([this] { DBGridEhMouseWheel(); }));
    connect(m_grid, &DataGrid::keyReleased, this,
            [this](int key) { runGuarded([&] { DBGridEhKeyUp(key); }); });
    m_grid->view()->installEventFilter(this);
    m_grid->frozenView()->installEventFilter(this);
}

bool TableTab::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::KeyPress && (obj == m_grid->view() || obj == m_grid->frozenView())) {
        bool handled = false;
        runGuarded([&] { handled = DBGridEhKeyDown(static_cast<QKeyEvent *>(ev)->key()); });
        if (handled)
            return true;
    }
    return QWidget::eventFilter(obj, ev);
}

bool TableTab::DBGridEhKeyDown(int key)
{
    // F1, with any modifiers: row copy (the grid has no use of its own for F1).
    if (key != Qt::Key_F1)
        return false;
    CopyDatas();
    return true;
}

void TableTab::DBGridEhKeyUp(int key)
{
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        Save();
}

void TableTab::DBGridEhCellClick()
{
    Save();
}

void TableTab::DBGridEhMouseWheel()
{
    Save();
}

bool TableTab::categoryFilterOn() const
{
    return m_table == GameTable::Item && !Setup().ItemCategoryExpression.isEmpty();
}

void TableTab::Sort()
{
    if (!waitForEveryRow(this, {m_view}))
        return;
    const RenumberRange range = renumberRange(m_table);
    // A window that shows how far a long run has got; it cannot be cancelled:
    // the run is one transaction that either completes or changes nothing.
    // Made when the writing starts, so that it never comes up over the preview.
    std::unique_ptr<QProgressDialog> progress;
    auto step = [&progress, this](int done, int total) {
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("正在排序……"), QString(), 0,
                                                         100, this);
            progress->setObjectName(QStringLiteral("SortProgress"));
            progress->setWindowTitle(QStringLiteral("排序"));
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(500);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
        }
        progress->setMaximum(qMax(total, 1));
        progress->setValue(done);
    };
    // The operator sees the new numbers and names before anything (the backup
    // too) is written.
    auto preview = [this](TableChange &change, const QStringList &notes) {
        return ChangePreviewDialog::confirm(this, change, notes, QStringLiteral("排序预览"));
    };
    RenumberResult result;
    m_grid->beginUpdate();
    try {
        // The rows shown once the search text (and the item category filter)
        // are set aside, in their order; the cursor goes to the first row after.
        ViewLoan loan(*m_view, {.search = true, .filter = categoryFilterOn()});
        loan.returnToFirst();
        m_view->fetchAll();
        result = RenumberTable(m_view->table(), m_view->shownStoredRows(), range, Setup().Path,
                               step, preview);
    } catch (...) {
        m_grid->endUpdate();
        throw;
    }
    m_grid->endUpdate();
    if (progress)
        progress->close();
    if (!result.cancelled)
        Messages::instance().information(QStringLiteral("排序完成！"));
}

void TableTab::DuplicatesClick()
{
    // Switching the filter off needs no rows; on, it looks at every row.
    if (m_duplicates.tag() == 0 && !waitForEveryRow(this, {m_view}))
        return;
    const int entry = m_drCombo->currentIndex();
    auto showState = [&] {
        m_drButton->setText(m_duplicates.caption());
        m_drButton->setProperty("tag", m_duplicates.tag());
    };
    DuplicatesToggle::Outcome outcome;
    try {
        outcome = m_duplicates.click(
            *m_view,
            [&] {
                if (!m_view->database())
                    return QString();
                return duplicatesExpression(*m_view->database(), m_table, entry);
            },
            [&] { return m_grid->searchText(); },
            [&](const QString &t) { m_grid->setSearchText(t); });
    } catch (...) {
        showState();
        throw;
    }
    showState();
    if (outcome == DuplicatesToggle::Outcome::NothingFound)
        Messages::instance().information(QStringLiteral("暂无重复数据！"));
}

void TableTab::resetDuplicates()
{
    m_duplicates.reset();
    m_drButton->setText(m_duplicates.caption());
    m_drButton->setProperty("tag", 0);
}

void TableTab::AfterSaveDBDate(TRzNavigatorButton button)
{
    // A new row goes after every row of the table.
    if (button == nbInsert && !waitForEveryRow(this, {m_view}))
        return;
    const bool changed = NavigatorHostAction(*m_view, hostButton(button), wholeRowsSelected(m_grid),
                                             m_navigator->BatchDel());
    if (changed && (button == nbInsert || button == nbDelete))
        m_grid->selectionModel()->clearSelection();
    noteMonsterChanges();
}

bool TableTab::Save()
{
    const bool written = SaveView(*m_view);
    noteMonsterChanges();
    return written;
}

void TableTab::noteMonsterChanges()
{
    // A row may have been written by the move or post before the save, so the
    // connection's change count tells whether the monster list needs reading
    // again; clicks that wrote nothing cost no re-read of every monster.
    if (m_table != GameTable::Monster || !m_view->isActive() || !m_view->database())
        return;
    const qint64 changes =
        m_view->database()->scalar(QStringLiteral("select total_changes()")).toLongLong();
    if (changes == m_seenChanges)
        return;
    emit monsterTableChanged();
    m_seenChanges = changes;
}

void TableTab::CopyDatas()
{
    if (!waitForEveryRow(this, {m_view}))
        return;
    QString refusal;
    RowCopyResult result;
    m_grid->beginUpdate();
    try {
        // The copy is of the row as stored: the loan posts a pending edit first,
        // and the cursor stays on the copied row.
        ViewLoan loan(*m_view);
        const int row = m_view->recNo() >= 0 ? m_view->physicalRow(m_view->recNo()) : -1;
        result = ::CopyDatas(m_view->table(), row, rowCopyRule(m_table), &refusal);
    } catch (...) {
        m_grid->endUpdate();
        throw;
    }
    m_grid->endUpdate();
    if (result == RowCopyResult::Refused) {
        // The fixed text names the usual cause; the engine's own text goes to the
        // status bar so a different cause (a locked database) is not misreported.
        ErrorHook::report(refusal);
        Messages::instance().information(QStringLiteral("请检查ClassID值是否连贯"));
    }
    noteMonsterChanges();
}

void TableTab::undoClick()
{
    undoOrRedo(true);
}

void TableTab::redoClick()
{
    undoOrRedo(false);
}

void TableTab::undoOrRedo(bool undo)
{
    if (hasPendingEdit(*m_view) && !Save()) {
        if (undo)
            m_view->cancel();
        return;
    }
    QStringList notes;
    m_grid->beginUpdate();
    try {
        if (undo)
            m_undo->undo(&notes);
        else
            m_undo->redo(&notes);
    } catch (...) {
        m_grid->endUpdate();
        throw;
    }
    m_grid->endUpdate();
    noteMonsterChanges();
    if (!notes.isEmpty())
        ErrorHook::report(notes.join(QStringLiteral("；")));
}

void TableTab::SearchEditChange(const QString &text)
{
    m_grid->setSummaryVisible(!text.isEmpty());
}
