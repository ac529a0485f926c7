#include "dropratetab.h"

#include "dataset.h"
#include "droprateeditorpane.h"
#include "gamedata.h"
#include "guard.h"
#include "maintenancepane.h"
#include "monsterlistpane.h"
#include "paneutil.h"
#include "rateadjustpane.h"
#include "resumeoffer.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

DropRateTab::DropRateTab(GameData *dm, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("DropRateSplitter"));
    split->setChildrenCollapsible(false);
    m_list = new MonsterListPane(dm, split);
    m_editor = new DropRateEditorPane(dm, split);
    split->addWidget(m_list);
    split->addWidget(m_editor);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({240, 760});
    outer->addWidget(split, 1);

    auto *tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("DropRateTools"));
    auto *v = new QVBoxLayout(tools);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    m_adjust = new RateAdjustPane(m_list, tools);
    m_maintenance = new DropMaintenancePane(dm, m_list, tools);
    v->addWidget(m_adjust);
    v->addWidget(m_maintenance);
    v->addStretch(1);
    tools->setFixedWidth(qMax(300, m_adjust->sizeHint().width()));
    outer->addWidget(tools, 0);

    // Each pane handles its own controls; what one does that another must
    // follow arrives here. Errors of the follower are reported like a handler's.
    auto select = [this](const QString &name) {
        runGuarded([&] { m_editor->selectMonster(name); });
    };
    connect(m_list, &MonsterListPane::monsterClicked, m_editor, select);
    connect(m_list, &MonsterListPane::dropFileCreated, m_editor, select);
    connect(m_adjust, &RateAdjustPane::filesRewritten, m_editor,
            guarded([this] { m_editor->reloadEditor(); }));
    connect(m_maintenance, &DropMaintenancePane::filesRewritten, m_editor,
            guarded([this] { m_editor->reloadEditor(); }));
    // A run does not start over text the editor could not save.
    m_adjust->setBeforeRun([this] { return m_editor->mayDropText(); });
    m_maintenance->setBeforeRun([this] { return m_editor->mayDropText(); });
    connect(m_maintenance, &DropMaintenancePane::filesDeleted, m_editor,
            guarded([this] { m_editor->forgetDeletedFile(); }));
    // A database opened with another server root may have a run to finish;
    // asked here only when the operator sees this tab (else on entering it).
    connect(&dm->UniConnection1, &GameDatabase::opened, this, guarded([this] {
        if (isVisible())
            checkUnfinishedRuns();
    }));
}

DropRateTab::~DropRateTab() = default;

const DropRateEditor &DropRateTab::editorState() const
{
    return m_editor->editorState();
}

BatchAddDialog *DropRateTab::batchAddDialog() const
{
    return m_maintenance->batchAddDialog();
}

RateAdjustment DropRateTab::currentAdjustment() const
{
    return m_adjust->currentAdjustment();
}

bool DropRateTab::closeQuery()
{
    return m_editor->mayDropText();
}

void DropRateTab::tabEntered()
{
    m_list->refreshList();
    checkUnfinishedRuns();
}

void DropRateTab::monsterTableChanged()
{
    m_list->refreshList();
}

void DropRateTab::checkUnfinishedRuns()
{
    // The question is modal: what happens while it is shown must not ask again.
    if (m_checking)
        return;
    DropRatePanes::FlagScope scope(m_checking);
    const QString root = DropRatePanes::serverRoot();
    if (root.isEmpty())
        return;
    bool rewritten = m_adjust->offerToFinish(root);
    rewritten = ResumeOffer::offerBatchAdd(root) || rewritten;
    if (rewritten)
        m_editor->reloadEditor();
}
