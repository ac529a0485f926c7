#pragma once
// The three table tabs ("物品数据库", "怪物数据库", "技能数据库"): a grid over the
// tab's main view with a top row (captions box, sort button, …) and a bottom row
// (class box, navigator, duplicates filter). Handlers keep their given names on
// the subclasses and forward to the shared implementation here.
#include "captions.h"
#include "navigatorbutton.h"

#include <QWidget>

class CaptionWorker;
class DataGrid;
class Dataset;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class SideBar;
class TableOps;
class TDataModule1;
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
    // Where the record navigator goes (bottom row, after the class box).
    QHBoxLayout *navigatorSlot() const { return m_navigatorSlot; }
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
    // The table operations of this tab (navigator, renumbering, duplicates, row copy, saves).
    TableOps *ops() const { return m_ops; }
    TRzDBNavigatorEx *navigator() const;

protected:
    TableTab(GameTable table, TDataModule1 *dm, QWidget *parent);
    void languageClick();
    void classClick();
    bool &languageFlag() const;
    bool &classFlag() const;
    QString languageKey() const;
    QString classKey() const;

    GameTable m_table;
    TDataModule1 *m_dm;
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
    QHBoxLayout *m_navigatorSlot = nullptr;
    QSplitter *m_splitter = nullptr;  // grid | side bar (items)
    TableOps *m_ops = nullptr;
};

class ItemTab : public TableTab {
    Q_OBJECT
public:
    ItemTab(TDataModule1 *dm, QWidget *parent = nullptr);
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
    void FieldSeach();
    QCheckBox *CheckBox20 = nullptr;  // "显示侧边栏"
    QPushButton *Button4 = nullptr;   // "显示全部"
    SideBar *RzSizePanel1 = nullptr;  // record view and category boxes, hidden at start
};

class MonsterTab : public TableTab {
    Q_OBJECT
public:
    MonsterTab(TDataModule1 *dm, QWidget *parent = nullptr);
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
    SkillTab(TDataModule1 *dm, QWidget *parent = nullptr);
    void CheckBox23Click() { languageClick(); }
    void SkillClassClick() { classClick(); }
    void DBGridEh3_Token() { captionUpdate(); }
    void SortMagicClick();
    void DRMagicClick();
    void RzDBNavigatorEx3AfterSaveDBDate(TRzNavigatorButton button);
    void DBGridEh3SearchPanelSearchEditChange(const QString &text);
};
