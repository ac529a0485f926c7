#pragma once
// The three table tabs ("物品数据库", "怪物数据库", "技能数据库"): a grid over the
// tab's main view with a top row (captions box, sort button, …) and a bottom row
// (class box, navigator, duplicates filter), and the table operations wired to
// those controls: the navigator's host handler, renumbering, the duplicates
// toggle, row copy (F1), the grid's save triggers and the search-box summary.
// Handlers keep their given names on the subclasses and forward to the shared
// implementation here (the operations are in tableactions.cpp).
#include "captions.h"
#include "duplicates.h"
#include "navigatorbutton.h"

#include <QWidget>

class CaptionWorker;
class DataGrid;
class Dataset;
class DocumentUndo;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class SideBar;
class GameData;
class TRzDBNavigatorEx;

class TableTab : public QWidget {
    Q_OBJECT
public:
    GameTable table() const { return m_table; }
    Dataset *view() const { return m_view; }
    DataGrid *grid() const { return m_grid; }
    CaptionWorker *captionWorker() const { return m_worker; }
    QCheckBox *languageBox() const { return m_language; }
    QCheckBox *classBox() const { return m_class; }
    QPushButton *sortButton() const { return m_sort; }
    QComboBox *duplicatesList() const { return m_drCombo; }
    QPushButton *duplicatesButton() const { return m_drButton; }
    QHBoxLayout *topRow() const { return m_topRow; }
    QHBoxLayout *bottomRow() const { return m_bottomRow; }

    // Sets the two boxes from the settings record (start-up; the guard is set).
    void loadToggles();
    // The caption update of this tab's grid (run on the UI thread by the worker).
    void captionUpdate();
    // Starts the tab's caption worker.
    void startCaptions();
    // What runs after each open of the view: hide the class columns while the flag is on.
    void applyColumnLayout();
    // Empties the search box and its filter (a new database or server root).
    void resetSearch();
    TRzDBNavigatorEx *navigator() const { return m_navigator; }
    DuplicatesToggle &duplicates() { return m_duplicates; }
    // Every change of the tab's table is a command on this stack.
    DocumentUndo *undoStack() const { return m_undo; }

    // "排序物品" / "排序怪物" / "排序技能": renumbers with a progress window on
    // a large table and shows "排序完成！".
    void Sort();
    // The duplicates toggle of the tab.
    void DuplicatesClick();
    // The host handler of the navigator.
    void AfterSaveDBDate(TRzNavigatorButton button);
    // Every way a control of the tab writes a pending edit ends here: the
    // grid's save triggers and the navigator's host handler.
    bool Save();
    void DBGridEhCellClick();
    void DBGridEhMouseWheel();
    void DBGridEhKeyUp(int key);  // up or down arrow released: save
    bool DBGridEhKeyDown(int key);  // F1: row copy; true when the key was used
    // Row copy of the current row (F1, "复制添加该行数据(&F1)").
    void CopyDatas();
    // The search box's text changed: the summary line counts while it is not empty.
    void SearchEditChange(const QString &text);
    // Back to "开始过滤" without touching the view (another database was opened).
    void resetDuplicates();
    // Ctrl+Z / Ctrl+Y and the main window's "撤销" / "重做": a row being typed is
    // saved first, so an undo takes it back (one the table refuses is dropped).
    void undoClick();
    void redoClick();

signals:
    // The monster tab wrote, copied or deleted rows of its table (the drop-rate
    // tab's list follows; the main window connects the two).
    void monsterTableChanged();

protected:
    TableTab(GameTable table, GameData *dm, QWidget *parent);
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void languageClick();
    void classClick();
    bool &languageFlag() const;
    bool &classFlag() const;
    QString languageKey() const;
    QString classKey() const;

    GameTable m_table;
    GameData *m_dm;
    Dataset *m_view = nullptr;
    CaptionWorker *m_worker = nullptr;
    DataGrid *m_grid = nullptr;
    QCheckBox *m_language = nullptr;
    QCheckBox *m_class = nullptr;
    QPushButton *m_sort = nullptr;
    QComboBox *m_drCombo = nullptr;
    QPushButton *m_drButton = nullptr;
    QHBoxLayout *m_topRow = nullptr;
    QHBoxLayout *m_bottomRow = nullptr;
    QSplitter *m_splitter = nullptr;  // grid | side bar (items)
    TRzDBNavigatorEx *m_navigator = nullptr;
    DuplicatesToggle m_duplicates;
    DocumentUndo *m_undo = nullptr;

private:
    void undoOrRedo(bool undo);
    // The language switch (the sort button is placed by the subclass).
    void buildTopRow();
    // The grid in the splitter a side bar may join.
    void buildGrid();
    // The class switch, the place of the navigator and the duplicates filter;
    // returns that place.
    QHBoxLayout *buildBottomRow();
    void buildNavigator(QHBoxLayout *slot);
    // On the monster tab: tells the drop-rate list when the table changed.
    void noteMonsterChanges();
    // Whether the item category filter is in force (renumbering sets it aside).
    bool categoryFilterOn() const;

    qint64 m_seenChanges = -1;  // the connection's change count at the last notice
};

// Set while the main window's start-up runs; the display toggles ignore clicks then.
bool &StartupGuard();

class ItemTab : public TableTab {
    Q_OBJECT
public:
    ItemTab(GameData *dm, QWidget *parent = nullptr);
    void CheckBox21Click() { languageClick(); }
    void ItemClassClick() { classClick(); }
    void DBGridEh1_Token() { captionUpdate(); }
    QSplitter *splitter() const { return m_splitter; }
    void SortClick();
    void DRStdItemsClick();
    void RzDBNavigatorEx1AfterSaveDBDate(TRzNavigatorButton button);
    void DBGridEh1SearchPanelSearchEditChange(const QString &text);
    void Button4Click();
    void CheckBox20Click();
    // Rebuilds the category expression and applies it to the item view.
    void applyCategoryFilter();
    QCheckBox *CheckBox20 = nullptr;  // "显示侧边栏"
    QPushButton *Button4 = nullptr;  // "显示全部"
    SideBar *RzSizePanel1 = nullptr;  // record view and category boxes, hidden at start
};

class MonsterTab : public TableTab {
    Q_OBJECT
public:
    MonsterTab(GameData *dm, QWidget *parent = nullptr);
    void CheckBox22Click() { languageClick(); }
    void MonClassClick() { classClick(); }
    void DBGridEh2_Token() { captionUpdate(); }
    void SortMonClick();
    void DRMonsterClick();
    void RzDBNavigatorEx2AfterSaveDBDate(TRzNavigatorButton button);
    void DBGridEh2SearchPanelSearchEditChange(const QString &text);
};

class SkillTab : public TableTab {
    Q_OBJECT
public:
    SkillTab(GameData *dm, QWidget *parent = nullptr);
    void CheckBox23Click() { languageClick(); }
    void SkillClassClick() { classClick(); }
    void DBGridEh3_Token() { captionUpdate(); }
    void SortMagicClick();
    void DRMagicClick();
    void RzDBNavigatorEx3AfterSaveDBDate(TRzNavigatorButton button);
    void DBGridEh3SearchPanelSearchEditChange(const QString &text);
};
