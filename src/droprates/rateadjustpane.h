#pragma once
// GroupBox6 "批量调整（怪物名可右键全选、反选、取消）" of the drop-rate tab: the
// operand, operation, range and switches, and the two runs "调整当前" (the
// checked monsters) and "调整全部" (every monster the list shows); with
// "写入前预览" checked, a run shows its preview first and writes on the
// operator's word. "撤销本次调整" lists the kept runs to undo one.
#include <QGroupBox>
#include <functional>

#include "changerate.h"

class MonsterListPane;
struct RunPreview;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QPushButton;
class QSpinBox;

class RateAdjustPane : public QGroupBox {
    Q_OBJECT
public:
    RateAdjustPane(MonsterListPane *list, QWidget *parent = nullptr);

    // The operation, operand, range and switches as the controls hold them now.
    RateAdjustment currentAdjustment() const;

    // Handlers (each runs guarded when its control fires).
    void Button5Click() { runAdjustment(false); }
    void Button10Click() { runAdjustment(true); }
    void ButtonUndoRunClick();

    // Looks for an adjustment of root that was interrupted, tells the operator
    // and, on their word, finishes it. True when files were rewritten.
    bool offerToFinish(const QString &root);

    // Asked before a run that may rewrite or delete drop files: false keeps
    // the run from starting (the editor holds text not let go of yet).
    void setBeforeRun(std::function<bool()> gate) { m_beforeRun = std::move(gate); }

signals:
    // A run rewrote drop files: the editor reads its file again.
    void filesRewritten();

private:
    // The rule: the operand, the operation and the range of rates it applies to.
    void buildRuleFields();
    // Which rates and files the rule reaches, and the buttons that run, preview or undo runs.
    void buildRunButtons();
    void layOut(QGridLayout *g);
    void connectControls();
    void runAdjustment(bool all);
    // The preview of a run and, on "写入", that run.
    void showPreview(RunPreview &&preview);
    void writePreview(const RunPreview &preview);
    // Runs run with a progress window when count files make it worth one.
    AdjustResult withProgress(qsizetype count,
                              const std::function<AdjustResult(const AdjustProgress &)> &run);
    // What every run does at its end: the editor follows, the message, the report.
    void runEnded(const AdjustResult &result);

    MonsterListPane *m_list;
    std::function<bool()> m_beforeRun;
    QDoubleSpinBox *RzSpinEdit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QSpinBox *RzSpinEdit2 = nullptr;
    QSpinBox *RzSpinEdit3 = nullptr;
    QCheckBox *CheckBox24 = nullptr;
    QCheckBox *CheckBox33 = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button10 = nullptr;
    QCheckBox *CheckBoxPreview = nullptr;
    QPushButton *ButtonUndoRun = nullptr;
};
