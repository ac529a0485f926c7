/*
 * Runs one table tab's record operations from a QObject owned by the tab. The constructor puts a
 * navigator into the tab's slot, connects the grid's click, wheel, key-release and search-text
 * signals, and filters key presses on both grid views so F1 becomes a row copy. Clicks, wheel
 * scrolls and up/down releases save the view. On the monster table each save, navigator action and
 * copy is followed by refreshMonsterList. Sort and CopyDatas bracket their work with beginUpdate
 * and endUpdate, ending the update on success and on a throw alike.
 */
#include "tableops.h"

#include "RzDBNavEx.h"
#include "datagrid.h"
#include "datamodule.h"
#include "datasetmodel.h"
#include "gamedatabase.h"
#include "guard.h"
#include "messages.h"
#include "navhost.h"
#include "renumber.h"
#include "rowcopy.h"
#include "tabletab.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>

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

// Rows of the grid whose every visible cell is selected: only those count for a
// batch deletion ("批量删除需整行选择").
QList<int> wholeRowsSelected(DataGrid *grid)
{
    QList<int> rows;
    QItemSelectionModel *sm = grid->selectionModel();
    Dataset *ds = grid->dataset();
    if (!sm || !ds)
        return rows;
    // A row counts when it is selected in full, or when every visible column's cell is: with
    // column 2 hidden, selecting cells 0, 1, 3 and 4 is enough.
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

// m_table, m_view and m_grid are read from the tab once, so the tab must have its grid and view
// built before this runs.
TableOps::TableOps(TableTab *tab, TDataModule1 *dm)
    : QObject(tab), m_tab(tab), m_dm(dm), m_table(tab->table()), m_view(tab->view()), m_grid(tab->grid())
{
    m_navigator = new TRzDBNavigatorEx(tab);
    m_navigator->setObjectName(QString::fromLatin1(navigatorName(m_table)));
    m_navigator->setHints({QStringLiteral("首行"), QStringLiteral("上一行"), QStringLiteral("下一行"),
                           QStringLiteral("尾行"), QStringLiteral("插入/增加"), QStringLiteral("删除"),
                           QStringLiteral("修改"), QStringLiteral("保存"), QStringLiteral("取消"),
                           QStringLiteral("刷新")});
    m_navigator->setSaveDate(true);
    m_navigator->setBatchDel(true);
    m_navigator->setDBMode(0);
    m_navigator->setDataSource(m_view);
    m_navigator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tab->navigatorSlot()->addWidget(m_navigator);

    connect(m_grid, &DataGrid::cellClicked, this, guarded([this] { DBGridEhCellClick(); }));
    connect(m_grid, &DataGrid::wheelScrolled, this, guarded([this] { DBGridEhMouseWheel(); }));
    connect(m_grid, &DataGrid::keyReleased, this, [this](int key) { runGuarded([&] { DBGridEhKeyUp(key); }); });
    connect(m_grid, &DataGrid::searchTextChanged, this,
            [this](const QString &text) { runGuarded([&] { SearchEditChange(text); }); });
    // Installed on both the scrolling and the frozen view so F1 is caught whichever of the two
    // receives the key press.
    m_grid->view()->installEventFilter(this);
    m_grid->frozenView()->installEventFilter(this);
}

bool TableOps::eventFilter(QObject *obj, QEvent *ev)
{
    // Only key presses are offered to DBGridEhKeyDown; returning true stops F1 before the view
    // gets it, and every other key goes on to the view.
    if (ev->type() == QEvent::KeyPress) {
        bool handled = false;
        runGuarded([&] { handled = DBGridEhKeyDown(static_cast<QKeyEvent *>(ev)->key()); });
        if (handled)
            return true;
    }
    return QObject::eventFilter(obj, ev);
}

bool TableOps::DBGridEhKeyDown(int key)
{
    // F1, with any modifiers: row copy (the grid has no use of its own for F1).
    if (key != Qt::Key_F1)
        return false;
    CopyDatas();
    return true;
}

void TableOps::DBGridEhKeyUp(int key)
{
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        Save();
}

void TableOps::DBGridEhCellClick() { Save(); }

void TableOps::DBGridEhMouseWheel() { Save(); }

void TableOps::Sort()
{
    const RenumberRange range = renumberRange(m_table);
    // A window that shows how far a long run has got; it cannot be cancelled:
    // the run is one transaction that either completes or changes nothing.
    QProgressDialog progress(QStringLiteral("正在排序……"), QString(), 0, 100, m_tab);
    progress.setObjectName(QStringLiteral("SortProgress"));
    progress.setWindowTitle(QStringLiteral("排序"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    auto step = [&progress](int done, int total) {
        // A total of 0 would give a range of 0 to 0, so the maximum is at least 1.
        progress.setMaximum(qMax(total, 1));
        progress.setValue(done);
    };
    m_grid->beginUpdate();
    try {
        RenumberTable(*m_view, range, m_table == GameTable::Item, step);
    } catch (...) {
        m_grid->endUpdate();
        throw;
    }
    m_grid->endUpdate();
    progress.close();
    // Reached only when RenumberTable returns; a throw leaves through the catch above without the
    // message.
    Messages::instance().information(QStringLiteral("排序完成！"));
}

void TableOps::DuplicatesClick()
{
    QPushButton *button = m_tab->duplicatesButton();
    // The combo's entry is read before the click, so the expression lambda uses the choice shown
    // when the button was pressed.
    const int entry = m_tab->duplicatesList()->currentIndex();
    auto showState = [&] {
        button->setText(m_duplicates.caption());
        button->setProperty("tag", m_duplicates.tag());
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
            [&] { return m_grid->searchText(); }, [&](const QString &t) { m_grid->setSearchText(t); });
    } catch (...) {
        // The button shows the toggle's caption and tag also when click throws, so it matches
        // whatever state the toggle reached.
        showState();
        throw;
    }
    showState();
    if (outcome == DuplicatesToggle::Outcome::NothingFound)
        Messages::instance().information(QStringLiteral("暂无重复数据！"));
}

void TableOps::resetDuplicates()
{
    m_duplicates.reset();
    m_tab->duplicatesButton()->setText(m_duplicates.caption());
    m_tab->duplicatesButton()->setProperty("tag", 0);
}

void TableOps::AfterSaveDBDate(TRzNavigatorButton button)
{
    const bool changed =
        NavigatorHostAction(*m_view, button, wholeRowsSelected(m_grid), m_navigator->BatchDel());
    // The selection is cleared only after an insert or delete that reported a change; other
    // buttons and actions that changed nothing leave it.
    if (changed && (button == nbInsert || button == nbDelete))
        m_grid->selectionModel()->clearSelection();
    if (m_table == GameTable::Monster)
        refreshMonsterList();
}

void TableOps::Save()
{
    SaveView(*m_view);
    if (m_table == GameTable::Monster)
        refreshMonsterList();
}

void TableOps::refreshMonsterList()
{
    // The drop-rate tab lists the monsters through its own view of the table.
    // A row may have been written by the move or post before the save, so the
    // connection's change count tells whether re-reading the list is needed;
    // clicks that wrote nothing cost no re-read of every monster.
    if (!m_dm || !m_dm->UniMonster1.isActive() || !m_view->database())
        return;
    // total_changes() counts every row written on this connection, whichever table, and
    // m_seenChanges starts at -1, so the first call always refreshes. E.g. refreshed at 40, a
    // saved edit makes 41 and refreshes; a click that writes nothing finds 41 again and returns.
    const qint64 changes = m_view->database()->scalar(QStringLiteral("select total_changes()")).toLongLong();
    if (changes == m_seenChanges)
        return;
    m_dm->UniMonster1.refresh();
    m_seenChanges = changes;
}

void TableOps::CopyDatas()
{
    m_grid->beginUpdate();
    // The leading :: reaches the free CopyDatas, which the member of the same name would otherwise
    // hide.
    try {
        ::CopyDatas(*m_view, rowCopyRule(m_table));
    } catch (...) {
        m_grid->endUpdate();
        throw;
    }
    m_grid->endUpdate();
    if (m_table == GameTable::Monster)
        refreshMonsterList();
}

void TableOps::SearchEditChange(const QString &text)
{
    m_grid->setSummaryVisible(!text.isEmpty());
}
