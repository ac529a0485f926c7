#pragma once
// The table operations of one table tab, wired to its controls: the record
// navigator and its host handler, renumbering, the duplicates toggle, row copy
// (F1), the grid's save triggers and the search-box summary switch. The tab's
// handlers (SortClick, DRStdItemsClick, RzDBNavigatorEx1AfterSaveDBDate, …)
// keep their names on the tab and call in here.
#include "captions.h"
#include "duplicates.h"
#include "navigatorbutton.h"

#include <QObject>

class DataGrid;
class Dataset;
class TDataModule1;
class TRzDBNavigatorEx;
class TableTab;

class TableOps : public QObject {
    Q_OBJECT
public:
    // Builds the navigator into the tab's navigator slot and connects the
    // grid's save triggers, F1 and the search box.
    TableOps(TableTab *tab, TDataModule1 *dm);

    TRzDBNavigatorEx *navigator() const { return m_navigator; }
    DuplicatesToggle &duplicates() { return m_duplicates; }

    // "排序物品" / "排序怪物" / "排序技能": renumbers with a progress window on
    // a large table and shows "排序完成！".
    void Sort();
    // The duplicates toggle of the tab.
    void DuplicatesClick();
    // The host handler of the navigator.
    void AfterSaveDBDate(TRzNavigatorButton button);
    // The grids' save triggers: saves the view; on the monster tab the drop-rate
    // tab's monster list is refreshed when the table changed since its last refresh.
    void Save();
    void DBGridEhCellClick();
    void DBGridEhMouseWheel();
    void DBGridEhKeyUp(int key);     // up or down arrow released: save
    bool DBGridEhKeyDown(int key);   // F1: row copy; true when the key was used
    // Row copy of the current row (F1, "复制添加该行数据(&F1)").
    void CopyDatas();
    // The search box's text changed: the summary line counts while it is not empty.
    void SearchEditChange(const QString &text);
    // Back to "开始过滤" without touching the view (another database was opened).
    void resetDuplicates();

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void refreshMonsterList();

    TableTab *m_tab;
    TDataModule1 *m_dm;
    GameTable m_table;
    Dataset *m_view;
    DataGrid *m_grid;
    TRzDBNavigatorEx *m_navigator = nullptr;
    DuplicatesToggle m_duplicates;
    qint64 m_seenChanges = -1;  // the connection's change count at the last list refresh
};
