#pragma once
// The monster list of the drop-rate tab (DBGridEh4) with its menu PopupMenu2:
// a click on a name asks the editor to show that monster's file, a double-click
// opens the file in the text editor (creating it on request), and the checked
// rows are the input of "调整当前".
#include <QStringList>
#include <QWidget>

class DataGrid;
class QAction;
class QMenu;
class QModelIndex;
class GameData;

class MonsterListPane : public QWidget {
    Q_OBJECT
public:
    MonsterListPane(GameData *dm, QWidget *parent = nullptr);

    DataGrid *grid() const { return DBGridEh4; }
    QStringList checkedNames() const;
    QStringList shownNames() const;
    void clearChecks();
    // Reads the list again (the tab was entered, the monster table changed).
    void refreshList();
    // Shows the Name column only with its check boxes (after the view reopened).
    void applyColumns();

    // Handlers (each runs guarded when its control fires).
    void DBGridEh4CellClick(const QModelIndex &index);
    void DBGridEh4DblClick();
    void q1Click();
    void N4Click();
    void N6Click();

signals:
    // A click on a monster's name: its file belongs in the editor.
    void monsterClicked(const QString &name);
    // The double-click created the monster's file (empty).
    void dropFileCreated(const QString &name);

private:
    GameData *m_dm;
    DataGrid *DBGridEh4 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *q1 = nullptr;
    QAction *N4 = nullptr;
    QAction *N6 = nullptr;
};
