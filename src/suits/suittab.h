#pragma once
// The tab "套装修改": the suit grid (DBGridEh5) with its categories and
// settings row, the record view of the current suit (DBVertGridEh2), the side
// panel with the suit's attributes and skills, and the buttons that reload,
// import, export and save the suit list file. Every change stays in memory
// until "保存数据".
//
// The side panel follows the current suit: once a suit has been shown, moving
// to another row by any means (grid, keys, navigator, deletion) shows that row,
// so an edit in the panel always lands in the suit it displays.
#include "navigatorbutton.h"
#include "suitedit.h"
#include "suitfile.h"
#include "suitini.h"
#include "suitskills.h"
#include "suittable.h"

#include <QWidget>
#include <functional>
#include <future>
#include <memory>

class DataGrid;
class Dataset;
class DocumentUndo;
class QAbstractItemView;
class QAction;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPushButton;
class RecordView;
class SuitSidePanel;
class GameData;
class SuitSkillAddDialog;
class SuitKeywordReplaceDialog;
class TRzDBNavigatorEx;
class ViewLoan;

class SuitTab : public QWidget {
    Q_OBJECT
public:
    SuitTab(GameData *dm, QWidget *parent = nullptr);
    ~SuitTab() override;

    // ---- steps of the main window -------------------------------------------
    // Start-up, at the show: the server root's suit file is read and parsed
    // on a thread of its own; createStore takes what it read.
    void startReading(const QString &serverRoot);
    bool readingDone() const;
    // Start-up: the suit text store from the server root's file ("1111" when
    // it cannot be read; the store is then empty). Waits for the read begun
    // for that root, if any.
    void createStore(const QString &serverRoot);
    // After a database was opened for a server root: load and fill
    // ("读取套装数据失败！" when the fill stops on a bad value).
    void loadAfterOpen();
    // The same in steps, so that the window answers meanwhile: the load
    // begins, fillSome() appends the next few hundred suits (fewer when they
    // take more than a few milliseconds) and the step that appends the last
    // ends it as loadAfterOpen() does; finishLoad() does at once what is
    // left. Whatever works on the whole table finishes first.
    void beginLoadAfterOpen();
    bool loadInProgress() const { return m_fill != nullptr; }
    void fillSome();
    void finishLoad();
    // Entering the tab: fills the skill dictionary once.
    void tabEntered();
    // A change of the server root disables "新增技能".
    void serverRootChanged();
    // Closing the window with unsaved suits: asks, saves on Yes. False when the
    // save was refused, so the window stays open with the edits.
    bool closeQuery();
    // Before something throws the suit table away (reload, clear, another
    // custom file or server root): with unsaved suits asks Yes (save, then go
    // on), No (give the edits up and go on) or Cancel (stay). True to go on.
    bool mayDiscardSuits();

    // ---- handlers -----------------------------------------------------------
    void DBGridEh5CellClick();
    void DBGridEh5KeyUp(int key);
    void DBGridEh5KeyDown(int key);
    void MenuItem1Click();
    void DBGridEh5MouseWheel();
    void DBGridEhExit();
    void DBVertGridEh2RowExit();
    void DBVertGridEh2Exit() { }
    void RzDBNavigatorEx4AfterSaveDBDate(TRzNavigatorButton button);
    void Button14Click();
    void SuitesSaveClick();
    void TZExecute(QAction *action);
    void Button19Click();
    void CheckBox34Click();
    void CheckBox36Click();
    void RzSizePanel2HotSpotClick();
    void Button12Click();
    void Button15Click();
    void JvFilenameEdit1Change();
    void JvFilenameEdit1Exit();  // Enter, or the entry loses the focus
    void Button17Click();
    void Button13Click();
    void Button27Click();
    // "套装备份": the backups of the suit file, one of which can be restored.
    void ButtonSuitBackupsClick();
    void Button16Click();
    void MenuItem6Click() { Button16Click(); }
    void MenuItem8Click();
    void q2Click();
    void PopupMenu4Popup();
    void DBGridEh6Exit();
    void MenuItem5Click();

    // The main window has bound the skill picker to 技能名称 of DBGridEh6: its
    // edit button then shows while the suit has skills.
    void setSkillPickerBound(bool bound);

    // Fills the side panel, Label50 and the skills from the current suit.
    void ShowSuit();
    // Writes the suit skill table into the current suit's 技能.
    void JoinSuitSkills();

    // Ctrl+Z / Ctrl+Y and the main window's "撤销" / "重做": what is being typed
    // goes into the table first, then the last change is undone or done again.
    void undoClick();
    void redoClick();
    // Every change of the suit table is a command on this stack; the table is
    // unsaved while the stack is not at its clean state (the last load or save).
    DocumentUndo *undoStack() const { return m_undo; }
    // An editor is open in one of its grids or a row is being edited: what an
    // undo commits first and then takes back.
    bool hasPendingEdit() const;

    Dataset &suitTable() { return *m_suits; }
    Dataset &skillTable() { return *m_skills; }
    SuitIni &store() { return m_store; }
    SkillDictionary &dictionary() { return m_dict; }
    SuitCategoryFilter &categories() { return m_categories; }
    SuitSidePanel *sidePanel() const { return RzSizePanel2; }
    SuitSkillAddDialog *skillAddDialog() const { return Form8; }
    SuitKeywordReplaceDialog *suitKeywordReplaceDialog() const { return Form9; }
    QMenu *skillPopup() const { return m_skillPopupAttached; }

    DataGrid *DBGridEh5 = nullptr;
    RecordView *DBVertGridEh2 = nullptr;
    SuitSidePanel *RzSizePanel2 = nullptr;
    TRzDBNavigatorEx *RzDBNavigatorEx4 = nullptr;
    QGroupBox *GroupBox7 = nullptr;  // "设置"
    QGroupBox *GroupBox9 = nullptr;  // "分类显示"
    QGroupBox *GroupBox10 = nullptr;  // "套装信息"
    QLabel *Label50 = nullptr;
    QLineEdit *JvFilenameEdit1 = nullptr;
    QPushButton *Button15 = nullptr, *Button12 = nullptr, *Button13 = nullptr, *Button27 = nullptr,
                *Button17 = nullptr, *Button19 = nullptr, *ButtonSuitBackups = nullptr;
    QCheckBox *CheckBox34 = nullptr, *CheckBox36 = nullptr;
    QList<QCheckBox *> SZFL;  // SZFL1 … SZFL15
    QList<QAction *> ActionList2;  // one action per category
    QMenu *PopupMenu3 = nullptr;
    QAction *MenuItem1 = nullptr, *MenuItem5 = nullptr;
    QMenu *PopupMenu4 = nullptr;
    QAction *MenuItem6 = nullptr, *MenuItem8 = nullptr, *q2 = nullptr;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void buildUi();
    QWidget *buildTop();
    QGroupBox *buildSettingsBox(QWidget *top);
    QGroupBox *buildCategoryBox(QWidget *top);
    DataGrid *buildSuitGrid(QWidget *left);
    QHBoxLayout *buildInfoRow(QWidget *left);
    RecordView *buildRecordView();
    SuitSidePanel *buildSidePanel();
    // The pop-up menus of the suit grid and of the skill grid.
    void buildMenus();
    void connectHandlers();
    // The grids, their menus, the navigator and the side panel's buttons.
    void connectGrids();
    // The buttons and switches over the grid.
    void connectButtons();
    // The suit and skill rows and the undo stack.
    void connectData();
    void uncheckCategories();
    // Loads the chosen file into the store and fills the table; the message
    // "读取套装数据失败！" only when asked, the detail always to the error hook.
    bool loadAndFill(bool failureBox);
    // The load up to its fill, which it starts (storeRead: the store holds the
    // file createStore just read); the end of the load once the fill is done:
    // its boxes, and whether every suit was read.
    void beginLoad(bool failureBox, bool storeRead);
    bool endLoad();
    void reload(bool keepSearch);
    // The question about unsaved suits (buttons: Yes and No, maybe Cancel);
    // true when the caller may go on.
    bool askToSave(int buttons);
    // Loads what the custom entry names, after settling unsaved suits; on
    // Cancel the entry goes back to the text the table was loaded for.
    void loadEntry();
    // Hands what is typed but not yet in the tables to them: an open cell
    // editor commits, a row being edited is posted.
    void commitPending();
    QList<QAbstractItemView *> editingViews() const;
    // A skill row was stored: the skills go into the shown suit's 技能 at once.
    void skillsStored();
    void followCurrent();
    void withoutFollowing(const std::function<void()> &op);
    void attachSkillPopup();
    void postSuit();
    QList<int> wholeRowsSelected() const;
    // The navigator's delete: the suits its batch switch and the selection name.
    void deleteSuits();
    QString serverRoot() const;
    void focusChanged(QWidget *old, QWidget *now);

    GameData *m_dm;
    Dataset *m_suits;
    Dataset *m_skills;
    SuitIni m_store;
    SkillDictionary m_dict;
    SuitCategoryFilter m_categories;
    qint64 m_shownBookmark = -1;
    bool m_skillsDirty = false;
    bool m_splitting = false;
    bool m_following = false;
    bool m_skillPicker = false;
    bool m_joining = false;
    bool m_loadingEntry = false;
    DocumentUndo *m_undo = nullptr;
    void undoOrRedo(bool undo);
    // The custom entry's text the table was last loaded for.
    QString m_loadedEntry;
    void updateSkillButton();
    // The last load did not read every suit: a save would drop the rest.
    QString m_incomplete;
    // What the loaded file holds that a save would lose (suits Count leaves
    // unread, a file that is no suit list); a save asks first.
    QString m_risk;
    QMenu *m_skillPopupAttached = nullptr;
    // The read begun at the show, and for which root.
    std::future<SuitFileRead> m_reading;
    QString m_readingRoot;
    // The store was just created from this file (with this error reading it):
    // the load that follows need not read it again.
    bool m_storeFresh = false;
    QString m_storeFile;
    QString m_storeError;
    // The fill under way, with the undo stack paused and the suit view lent meanwhile.
    std::unique_ptr<SuitTableFill> m_fill;
    std::unique_ptr<ViewLoan> m_fillLoan;
    bool m_fillBox = false;
    SuitSkillAddDialog *Form8 = nullptr;
    SuitKeywordReplaceDialog *Form9 = nullptr;
};
