#pragma once
// MainWindow: the main window. It composes the top bar, the menu and the seven
// tabs, opens the game database (OpenGameDB, OpenDialog), reacts to the
// server-root field and shows every unhandled error in its status bar.
#include <QMainWindow>
#include <QStringList>

#include "guard.h"

class Dataset;
class DirectoryEdit;
class DocumentUndo;
class ItemTab;
class MonsterTab;
class SkillTab;
class SuitTab;
class TableTab;
class BatchFillDialog;
class KeywordReplaceDialog;
class AboutDialog;
class QuickOpenTab;
class GameData;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class StatusLine;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(GameData *dm, QWidget *parent = nullptr);
    ~MainWindow() override;

    void FormShow();
    void OpenGameDB();
    // Opens a database file as every open does (the views, the grid layout, the
    // captions); readOnly to look at a backup.
    void openDatabaseFile(const QString &file, bool readOnly = false);
    void OpenDialog();
    void JvDirectoryEdit1Change();
    void JvDirectoryEdit1BeforeDialog();
    void PageControl1Change(int index);
    bool FormCloseQuery();
    void N2Click() { OpenDialog(); }
    void Button3Click() { OpenDialog(); }
    void Button25Click();
    void N31Click();  // "关于本工具"
    // The error hook: the text goes to the status bar.
    void ApplicationEvents1Exception(const QString &text);
    StatusLine *statusLine() const { return m_statusText; }

    GameData *dataModule() const { return m_dm; }
    QTabWidget *pageControl() const { return PageControl1; }
    TableTab *tableTab(int index) const;  // 0..2, nullptr otherwise
    TableTab *activeTableTab() const;
    // The views of the three table tabs.
    QList<Dataset *> tableViews() const;
    QMenu *popupMenu() const { return PopupMenu1; }
    BatchFillDialog *batchFillDialog() const { return Form10; }
    KeywordReplaceDialog *keywordReplaceDialog() const { return Form7; }
    SuitTab *suitPage() const { return suitTab; }
    AboutDialog *aboutDialog() const { return Form6; }

    // PopupMenu1 of the three table grids: row copy, batch fill (BatchFillDialog) and
    // keyword replace (KeywordReplaceDialog); the dialogs open window-modal.
    void f1Click();
    void N8Click();
    void N13Click();

    // Resets the filters of the table tabs: search texts and item categories.
    void resetTableFilters();

    // The "编辑" menu: "撤销" / "重做" of the shown table tab's document, named
    // after what they undo; off on the tabs whose editors keep their own undo.
    QMenu *editMenu() const { return EditMenu; }
    QAction *undoAction() const { return UndoAction; }
    QAction *redoAction() const { return RedoAction; }
    void UndoActionClick();
    void RedoActionClick();

signals:
    // Emitted by resetTableFilters() so the category side bar can untick its boxes.
    void tableFiltersReset();

protected:
    void showEvent(QShowEvent *ev) override;
    void paintEvent(QPaintEvent *ev) override;
    void closeEvent(QCloseEvent *ev) override;

private:
    void buildTopBar();
    // The top bar's buttons open dialogs made here once, kept for the next click.
    void connectTopBar(QPushButton *backups);
    void buildMenu();
    void buildTabs();
    void buildPopupMenu();
    // The designed size: client area 1311 x 731 with the menu and status bars.
    QSize designedSize() const;
    // The designed size where the screen's available area has room for it,
    // else that area less the window's frame; centred in that area.
    void placeOnScreen();
    // none: no game database under root (empty when none is set); the status
    // bar and the empty grids say so and where to set it. Otherwise the grids
    // get their own empty texts back.
    void sayNoDatabase(bool none, const QString &root);
    void layoutTableGrids();
    DocumentUndo *currentDocument() const;
    void updateEditMenu();
    // The current tab holds an edit not yet on its stack (a cell editor open,
    // a row being edited).
    bool editPending() const;
    // The first read of a table tab's view opened on demand: its captions,
    // which waited for it.
    void tableViewRead(int index);
    // The suit list's steps of the start-up (its store created from the file
    // read on a thread since the show, then loaded and filled a few hundred
    // suits at a time) run once the window has first painted, one per turn of
    // the event loop, so that the window answers meanwhile; whatever works on
    // the suits (their tab, another server root, closing) runs what is left
    // first. wait: block for the read and fill whatever is left at once.
    void nextSuitStep(bool wait);
    void finishSuitSteps();
    void scheduleSuitStep();
    bool suitStepsLeft() const;

    GameData *m_dm;
    bool m_shown = false;
    QString m_suitStoreRoot;  // set while the store is still to be created
    bool m_suitStorePending = false;
    bool m_suitLoadPending = false;
    bool m_deferSuitLoad = false;  // while FormShow opens the game database
    bool m_suitStepsAfterPaint = false;
    bool m_suitStepScheduled = false;
    bool m_captionsOnRead[3] = {false, false, false};

    QGroupBox *GroupBox16 = nullptr;
    QLabel *Label1 = nullptr;
    DirectoryEdit *JvDirectoryEdit1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button25 = nullptr;
    QPushButton *Button26 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QAction *N2 = nullptr;
    QAction *N31 = nullptr;
    QMenu *EditMenu = nullptr;
    QAction *UndoAction = nullptr;
    QAction *RedoAction = nullptr;
    QTabWidget *PageControl1 = nullptr;
    ItemTab *itemTab = nullptr;
    MonsterTab *monsterTab = nullptr;
    SkillTab *skillTab = nullptr;
    QWidget *dropRateTab = nullptr;
    SuitTab *suitTab = nullptr;
    QuickOpenTab *quickOpenTab = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *f1 = nullptr;
    QAction *N8 = nullptr;
    QAction *N13 = nullptr;
    BatchFillDialog *Form10 = nullptr;
    KeywordReplaceDialog *Form7 = nullptr;
    AboutDialog *Form6 = nullptr;
    StatusLine *m_statusText = nullptr;
    ErrorHook::SuccessHandler m_previousSuccess;
    QStringList m_emptyTexts;  // the grids' own, as sayNoDatabase() found them
};
