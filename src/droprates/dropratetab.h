#pragma once
// The tab "爆率设置", composed of four panes: the monster list (DBGridEh4), the
// editor of the selected monster's drop-rate file with its include tree, the
// rate adjustment box (GroupBox6) and the maintenance column (GroupBox8 and
// GroupBox11). The tab wires them to each other; each handler lives on the pane
// that owns its control.
#include <QWidget>

#include "changerate.h"
#include "droprateeditor.h"

class DropMaintenancePane;
class DropRateEditorPane;
class MonsterListPane;
class RateAdjustPane;
class GameData;
class BatchAddDialog;

class DropRateTab : public QWidget {
    Q_OBJECT
public:
    DropRateTab(GameData *dm, QWidget *parent = nullptr);
    ~DropRateTab() override;

    MonsterListPane *listPane() const { return m_list; }
    DropRateEditorPane *editorPane() const { return m_editor; }
    RateAdjustPane *adjustPane() const { return m_adjust; }
    DropMaintenancePane *maintenancePane() const { return m_maintenance; }

    const DropRateEditor &editorState() const;
    BatchAddDialog *batchAddDialog() const;
    // The operation, operand, range and switches as the controls hold them now.
    RateAdjustment currentAdjustment() const;
    // Closing the window: text the editor could not save is not dropped
    // without the operator's word. False keeps the window open.
    bool closeQuery();

public slots:
    // The main window calls this when the tab becomes the current one: the
    // monster list is read again so names changed on the monster tab show up.
    void tabEntered();
    // The main window connects the monster table's changes here: the list
    // follows at once.
    void monsterTableChanged();
    // A bulk run over this server root's drop files that did not finish is
    // told to the operator, who may finish it (on entering the tab, and when a
    // database opens while the tab is shown).
    void checkUnfinishedRuns();

private:
    MonsterListPane *m_list = nullptr;
    DropRateEditorPane *m_editor = nullptr;
    RateAdjustPane *m_adjust = nullptr;
    DropMaintenancePane *m_maintenance = nullptr;
    bool m_checking = false;
};
