#pragma once
// The maintenance column of the drop-rate tab: GroupBox8 "其他" ("一键创建空爆率",
// "一键删除无怪物主爆率", "批量增加爆率" with its dialog BatchAddDialog) and GroupBox11
// "快速打开" (the QMapEvent file and the drop-rate folder).
#include <QWidget>
#include <functional>

class MonsterListPane;
class QGroupBox;
class QPushButton;
class GameData;
class BatchAddDialog;

class DropMaintenancePane : public QWidget {
    Q_OBJECT
public:
    DropMaintenancePane(GameData *dm, MonsterListPane *list, QWidget *parent = nullptr);

    BatchAddDialog *batchAddDialog() const { return Form4; }

    // Handlers (each runs guarded when its control fires).
    void Button8Click();
    void Button7Click();
    void Button6Click();
    void Button20Click();
    void Button21Click();

    // Asked before a run that may rewrite or delete drop files: false keeps
    // the run from starting (the editor holds text not let go of yet).
    void setBeforeRun(std::function<bool()> gate) { m_beforeRun = std::move(gate); }

signals:
    // The batch add may have rewritten the file in the editor.
    void filesRewritten();
    // Files were deleted; the editor's may be among them.
    void filesDeleted();

private:
    GameData *m_dm;
    MonsterListPane *m_list;
    std::function<bool()> m_beforeRun;
    QGroupBox *GroupBox8 = nullptr;
    QPushButton *Button8 = nullptr;
    QPushButton *Button7 = nullptr;
    QPushButton *Button6 = nullptr;
    QGroupBox *GroupBox11 = nullptr;
    QPushButton *Button20 = nullptr;
    QPushButton *Button21 = nullptr;
    BatchAddDialog *Form4 = nullptr;
};
