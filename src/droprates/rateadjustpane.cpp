#include "rateadjustpane.h"

#include "guard.h"
#include "maintenance.h"
#include "messages.h"
#include "monsterlistpane.h"
#include "paneutil.h"
#include "resumeoffer.h"
#include "serverpaths.h"
#include "shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QSpinBox>

using DropRatePanes::makeButton;

namespace {
// Below this many files a run is over before a progress window would show.
constexpr int kProgressFrom = 200;
}  // namespace

RateAdjustPane::RateAdjustPane(MonsterListPane *list, QWidget *parent)
    : QGroupBox(QStringLiteral("批量调整（怪物名可右键全选、反选、取消）"), parent), m_list(list)
{
    setObjectName(QStringLiteral("GroupBox6"));
    auto *g = new QGridLayout(this);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(8);
    RzSpinEdit1 = new QDoubleSpinBox(this);
    RzSpinEdit1->setObjectName(QStringLiteral("RzSpinEdit1"));
    RzSpinEdit1->setDecimals(2);
    RzSpinEdit1->setRange(0, 1000000);
    RzSpinEdit1->setValue(0);
    RzSpinEdit1->setAccelerated(true);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("加"), QStringLiteral("减"), QStringLiteral("乘"),
                         QStringLiteral("除"), QStringLiteral("等于")});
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
    CheckBox24 = new QCheckBox(QStringLiteral("仅区间调整"), this);
    CheckBox24->setObjectName(QStringLiteral("CheckBox24"));
    CheckBox33 = new QCheckBox(QStringLiteral("包含Call"), this);
    CheckBox33->setObjectName(QStringLiteral("CheckBox33"));
    Button5 = makeButton("Button5", QStringLiteral("调整当前"), this);
    Button10 = makeButton("Button10", QStringLiteral("调整全部"), this);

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
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    connect(Button5, &QPushButton::clicked, this, guarded([this] { Button5Click(); }));
    connect(Button10, &QPushButton::clicked, this, guarded([this] { Button10Click(); }));
}

RateAdjustment RateAdjustPane::currentAdjustment() const
{
    RateAdjustment adj;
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
    if (!(RzSpinEdit1->value() > 0)) {
        Messages::instance().information(QStringLiteral("调整爆率为0，无法进行调整"));
        return;
    }
    if (m_beforeRun && !m_beforeRun())
        return;
    // An interrupted run is dealt with before another starts: its journal
    // would otherwise be replaced.
    offerToFinish(DropRatePanes::serverRoot());
    const QString question = all ? QStringLiteral("是否开始调整全部怪物的爆率？")
                                 : QStringLiteral("是否开始调整当前选择的怪物爆率？");
    if (Messages::instance().question(QStringLiteral("爆率调整提示"), question,
                                      Messages::Ok | Messages::Cancel,
                                      Messages::Information) != Messages::Ok)
        return;

    // "调整全部" works on every row the list shows; the list's checks are cleared
    // afterwards, whatever they were.
    const QStringList names = all ? m_list->shownNames() : m_list->checkedNames();
    const QString root = DropRatePanes::serverRoot();
    const RateAdjustment adj = currentAdjustment();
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

bool RateAdjustPane::offerToFinish(const QString &root)
{
    ResumeOffer::removeStaleTemporaries(root);
    const UnfinishedRun found =
        FindUnfinishedRun(ServerPaths::reportFolder(), JournalKind::Adjust, root);
    if (!ResumeOffer::ask(found))
        return false;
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
    if (count < kProgressFrom)
        return run({});

    // The files are rewritten on this thread; the window is kept painted
    // between files, and the modal progress window keeps the user's clicks away.
    QProgressDialog progress(QStringLiteral("正在调整爆率文件…"), QString(), 0, int(count),
                             window());
    progress.setObjectName(QStringLiteral("AdjustProgress"));
    progress.setWindowTitle(QStringLiteral("爆率调整"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setValue(0);
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    return run([&](int done, int total) {
        if (done != total && sinceUpdate.elapsed() < 50)
            return;
        sinceUpdate.restart();
        progress.setLabelText(QStringLiteral("正在调整爆率文件… %1 / %2").arg(done).arg(total));
        progress.setValue(done);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}
