/*
 * Builds the rule controls and run buttons of the batch-adjust box, reads them into a
 * RateAdjustment and drives a run along one of two paths. Without preview, the operator confirms
 * and AdjustDropFilesJournaled writes at once. With preview, PreviewRunner makes a RunPreview on
 * its own thread, DropPreviewDialog shows it, and accepting it hands the preview to
 * WriteAdjustment. Before either path, the m_beforeRun gate is asked and any interrupted
 * adjustment is offered for finishing. Every finished run, including a finished interruption, goes
 * through runEnded, which emits filesRewritten, shows the completion message and opens the error
 * report.
 */
#include "rateadjustpane.h"

#include "droppreviewdialog.h"
#include "dropundodialog.h"
#include "guard.h"
#include "maintenance.h"
#include "messages.h"
#include "monsterlistpane.h"
#include "paneutil.h"
#include "previewrunner.h"
#include "resumeoffer.h"
#include "runpreview.h"
#include "serverpaths.h"
#include "shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

using DropRatePanes::makeButton;

RateAdjustPane::RateAdjustPane(MonsterListPane *list, QWidget *parent)
    : QGroupBox(QStringLiteral("批量调整（怪物名可右键全选、反选、取消）"), parent), m_list(list)
{
    setObjectName(QStringLiteral("GroupBox6"));
    auto *g = new QGridLayout(this);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(8);
    // Made in the order the tab key visits them.
    buildRuleFields();
    buildRunButtons();
    // layOut places the widgets that the two build calls made, so it must follow them;
    // connectControls must come after all three, because it connects to the buttons and checkbox
    // made above.
    layOut(g);
    connectControls();
}

void RateAdjustPane::buildRuleFields()
{
    RzSpinEdit1 = new QDoubleSpinBox(this);
    RzSpinEdit1->setObjectName(QStringLiteral("RzSpinEdit1"));
    RzSpinEdit1->setDecimals(2);
    // Zero lies inside this range, but runAdjustment refuses to run with it.
    RzSpinEdit1->setRange(0, 1000000);
    RzSpinEdit1->setValue(0);
    RzSpinEdit1->setAccelerated(true);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("加"), QStringLiteral("减"), QStringLiteral("乘"),
                         QStringLiteral("除"), QStringLiteral("等于")});
    // The item order is the RateOp order: currentAdjustment casts the index straight to RateOp,
    // and resumeoffer's ruleText names the operations by the same index, so reordering these items
    // changes which operation runs.
    ComboBox1->setCurrentIndex(0);
    RzSpinEdit2 = new QSpinBox(this);
    RzSpinEdit2->setObjectName(QStringLiteral("RzSpinEdit2"));
    RzSpinEdit3 = new QSpinBox(this);
    RzSpinEdit3->setObjectName(QStringLiteral("RzSpinEdit3"));
    for (QSpinBox *s : {RzSpinEdit2, RzSpinEdit3}) {
        s->setRange(1, 1000000);
        s->setValue(2);
        s->setAccelerated(true);
    }
}

void RateAdjustPane::buildRunButtons()
{
    CheckBox24 = new QCheckBox(QStringLiteral("仅区间调整"), this);
    CheckBox24->setObjectName(QStringLiteral("CheckBox24"));
    CheckBox33 = new QCheckBox(QStringLiteral("包含Call"), this);
    CheckBox33->setObjectName(QStringLiteral("CheckBox33"));
    Button5 = makeButton("Button5", QStringLiteral("调整当前"), this);
    Button10 = makeButton("Button10", QStringLiteral("调整全部"), this);
    CheckBoxPreview = new QCheckBox(QStringLiteral("写入前预览"), this);
    CheckBoxPreview->setObjectName(QStringLiteral("CheckBoxPreview"));
    CheckBoxPreview->setToolTip(
        QStringLiteral("调整前先列出将修改、不变和拒绝的文件与行，确认后再写入"));
    // Starts from the shared preview setting; connectControls keeps the two in step both ways.
    CheckBoxPreview->setChecked(DropRatePanes::previewRuns());
    ButtonUndoRun = makeButton("ButtonUndoRun", QStringLiteral("撤销本次调整"), this);
    ButtonUndoRun->setToolTip(
        QStringLiteral("列出保存了原内容的爆率调整与添加，选一次恢复其改写的文件"));
}

void RateAdjustPane::layOut(QGridLayout *g)
{
    g->addWidget(new QLabel(QStringLiteral("爆率："), this), 0, 0);
    g->addWidget(RzSpinEdit1, 0, 1);
    g->addWidget(ComboBox1, 0, 2, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("区间："), this), 1, 0);
    g->addWidget(RzSpinEdit2, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("-"), this), 1, 2, Qt::AlignCenter);
    g->addWidget(RzSpinEdit3, 1, 3);
    g->addWidget(CheckBox24, 2, 0, 1, 2);
    g->addWidget(CheckBox33, 2, 2, 1, 2);
    g->addWidget(Button5, 3, 0, 1, 2);
    g->addWidget(Button10, 3, 2, 1, 2);
    g->addWidget(CheckBoxPreview, 4, 0, 1, 2);
    g->addWidget(ButtonUndoRun, 4, 2, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

void RateAdjustPane::connectControls()
{
    connect(Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(Button10, &QPushButton::clicked, this, guarded([this] { Button10Click(); }));
    connect(ButtonUndoRun, &QPushButton::clicked, this, guarded([this] { ButtonUndoRunClick(); }));
    // This and the next connection keep the checkbox and the shared setting in step both ways
    // without a loop: QCheckBox::setChecked emits toggled only when the state actually changes, so
    // a changed signal that echoes the box's own value stops there.
    connect(CheckBoxPreview, &QCheckBox::toggled, this,
            [](bool on) { runGuarded([on] { DropRatePanes::setPreviewRuns(on); }); });
    connect(DropRatePanes::PreviewChoice::instance(), &DropRatePanes::PreviewChoice::changed,
            CheckBoxPreview, &QCheckBox::setChecked);
}

RateAdjustment RateAdjustPane::currentAdjustment() const
{
    RateAdjustment adj;
    // The index is clamped to the five operations; an index of -1 (no current item) becomes 0,
    // which is 加.
    adj.op = RateOp(qBound(0, ComboBox1->currentIndex(), 4));
    adj.operand = RzSpinEdit1->value();
    adj.lower = RzSpinEdit2->value();
    adj.upper = RzSpinEdit3->value();
    adj.rangeOnly = CheckBox24->isChecked();
    adj.includeCalls = CheckBox33->isChecked();
    return adj;
}

void RateAdjustPane::runAdjustment(bool all)
{
    // The spin box range starts at 0, so 0.00 is the only value it can hold that fails this test.
    if (!(RzSpinEdit1->value() > 0)) {
        Messages::instance().information(QStringLiteral("调整爆率为0，无法进行调整"));
        return;
    }
    // A false gate stops everything, including the interrupted-run offer below.
    if (m_beforeRun && !m_beforeRun())
        return;
    // An interrupted run is dealt with before another starts: its journal
    // would otherwise be replaced.
    offerToFinish(DropRatePanes::serverRoot());
    // "调整全部" works on every row the list shows; the list's checks are cleared
    // afterwards, whatever they were.
    const QStringList names = all ? m_list->shownNames() : m_list->checkedNames();
    const QString root = DropRatePanes::serverRoot();
    const RateAdjustment adj = currentAdjustment();
    if (CheckBoxPreview->isChecked()) {
        // The preview is the question: it shows what "写入" would do.
        CheckAdjustmentRun(root, adj);
        // The work lambda copies root, names, adj and all by value, because it runs on another
        // thread after this function has returned. done captures this and runs on the window's
        // thread; list checks are left alone until writePreview.
        PreviewRunner::start(
            window(), QStringLiteral("正在生成预览…"),
            [root, names, adj, all](const PreviewProgress &progress,
                                    const std::atomic<bool> *cancel) {
                return PreviewAdjustment(root, names, adj, all, progress, cancel);
            },
            [this](RunPreview &&preview) { showPreview(std::move(preview)); });
        // Nothing is written here; the write happens only when the dialog in showPreview is
        // accepted.
        return;
    }
    const QString question = all ? QStringLiteral("是否开始调整全部怪物的爆率？")
                                 : QStringLiteral("是否开始调整当前选择的怪物爆率？");
    if (Messages::instance().question(QStringLiteral("爆率调整提示"), question,
                                      Messages::Ok | Messages::Cancel,
                                      Messages::Information) != Messages::Ok)
        return;

    AdjustResult result;
    try {
        result = withProgress(names.size(), [&](const AdjustProgress &progress) {
            return AdjustDropFilesJournaled(root, names, adj, all, ServerPaths::reportFolder(),
                                            progress);
        });
    } catch (...) {
        if (all)
            m_list->clearChecks();
        throw;
    }
    if (all)
        m_list->clearChecks();
    runEnded(result);
}

void RateAdjustPane::showPreview(RunPreview &&preview)
{
    auto *dialog = new DropPreviewDialog(std::move(preview), window());
    // The dialog is deleted by hand rather than through WA_DeleteOnClose, because the preview must
    // be taken out of it first; deleteLater defers the deletion until after this slot returns.
    connect(dialog, &QDialog::finished, this, [this, dialog](int code) {
        const RunPreview shown = dialog->takePreview();
        dialog->deleteLater();
        if (code == QDialog::Accepted)
            runGuarded([&] { writePreview(shown); });
    });
    dialog->open();
}

void RateAdjustPane::writePreview(const RunPreview &preview)
{
    const bool all = preview.run.all;
    AdjustResult result;
    try {
        // The progress count here is the preview's file count, not the number of names that
        // runAdjustment uses.
        result = withProgress(preview.run.files.size(), [&](const AdjustProgress &progress) {
            return WriteAdjustment(preview, ServerPaths::reportFolder(), progress);
        });
    } catch (...) {
        if (all)
            m_list->clearChecks();
        // filesRewritten is also emitted on this failure path, so the editor rereads whatever the
        // write left on disk.
        emit filesRewritten();
        throw;
    }
    if (all)
        m_list->clearChecks();
    runEnded(result);
}

void RateAdjustPane::ButtonUndoRunClick()
{
    auto *dialog = new DropUndoDialog(DropRatePanes::serverRoot(), window());
    // The undo dialog deletes itself on close; its own filesRewritten is forwarded so the editor
    // rereads after an undo.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &DropUndoDialog::filesRewritten, this, &RateAdjustPane::filesRewritten);
    dialog->open();
}

bool RateAdjustPane::offerToFinish(const QString &root)
{
    // Stale temporaries are removed before the journal is looked for, whatever the operator
    // answers.
    ResumeOffer::removeStaleTemporaries(root);
    const UnfinishedRun found =
        FindUnfinishedRun(ServerPaths::reportFolder(), JournalKind::Adjust, root);
    if (!ResumeOffer::ask(found))
        return false;
    // The count is the units still remaining, and a finished interruption ends exactly like a
    // fresh run: reread, message, report.
    runEnded(withProgress(found.remaining.size(), [&](const AdjustProgress &progress) {
        return FinishAdjustment(found, progress);
    }));
    return true;
}

void RateAdjustPane::runEnded(const AdjustResult &result)
{
    emit filesRewritten();
    Messages::instance().information(QStringLiteral("调整爆率完成!"));
    if (!result.errors.isEmpty())
        Shell::instance().openInEditor(WriteDropReport(
            ServerPaths::reportFolder(), QString::fromUtf16(kRateErrorReport), result.errors));
    // Each count has its lines in the report: a file that failed, and a main
    // file left with it because it includes that file.
    if (result.filesFailed > 0) {
        QString text =
            QStringLiteral("%1 个爆率文件无法读取或写入，未作改动").arg(result.filesFailed);
        if (result.filesHeldBack > 0)
            text += QStringLiteral("，%1 个主爆率文件因其包含的文件失败而未调整")
                        .arg(result.filesHeldBack);
        ErrorHook::report(text + QStringLiteral("，详见 ") + QString::fromUtf16(kRateErrorReport));
    }
}

AdjustResult
RateAdjustPane::withProgress(qsizetype count,
                             const std::function<AdjustResult(const AdjustProgress &)> &run)
{
    AdjustResult result;
    // DropRatePanes::withProgress takes a callback that returns nothing, so the AdjustResult is
    // carried out through the captured local.
    DropRatePanes::withProgress(window(), QStringLiteral("正在调整爆率文件…"), count,
                                [&](const AdjustProgress &progress) { result = run(progress); });
    return result;
}
