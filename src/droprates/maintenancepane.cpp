/*
 * The pane builds the "其他" and "快速打开" button groups and connects each button to its handler
 * through guarded. Button8 makes empty drop files for the names the monster list shows, and opens
 * a report if anything was reported. Button7 reads the whole monster table through UniQuery1,
 * deletes drop files that belong to no monster, then emits filesDeleted. Button6 runs the
 * batch-add dialog modally, restores the list's search text and columns, then emits
 * filesRewritten. Button7 and Button6 first ask the m_beforeRun gate. Button20 and Button21 open a
 * file or folder under the server root.
 */
#include "maintenancepane.h"

#include "batchadddialog.h"
#include "datagrid.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "guard.h"
#include "maintenance.h"
#include "messages.h"
#include "monsterlistpane.h"
#include "monstertable.h"
#include "paneutil.h"
#include "serverpaths.h"
#include "shell.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

using DropRatePanes::makeButton;
using DropRatePanes::serverRoot;

// Only the pointers are stored, and the handlers use m_dm and m_list without a null check, so both
// must stay valid while the pane can be clicked.
DropMaintenancePane::DropMaintenancePane(GameData *dm, MonsterListPane *list, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_list(list)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    GroupBox8 = new QGroupBox(QStringLiteral("其他"), this);
    GroupBox8->setObjectName(QStringLiteral("GroupBox8"));
    auto *o = new QVBoxLayout(GroupBox8);
    Button8 = makeButton("Button8", QStringLiteral("一键创建空爆率"), GroupBox8);
    Button8->setToolTip(
        QStringLiteral("为列表中每个还没有爆率文件的怪物创建空文件（城门、城墙、卫士等除外）"));
    Button7 = makeButton("Button7", QStringLiteral("一键删除无怪物主爆率"), GroupBox8);
    Button7->setToolTip(QStringLiteral(
        "删除 MonItems 目录中不属于任何怪物的爆率文件；被怪物爆率 #CALL 引用的文件保留"));
    Button6 = makeButton("Button6", QStringLiteral("批量增加爆率"), GroupBox8);
    o->addWidget(Button8);
    o->addWidget(Button7);
    o->addWidget(Button6);
    v->addWidget(GroupBox8);

    GroupBox11 = new QGroupBox(QStringLiteral("快速打开"), this);
    GroupBox11->setObjectName(QStringLiteral("GroupBox11"));
    auto *q = new QHBoxLayout(GroupBox11);
    Button20 = makeButton("Button20", QStringLiteral("QMapEvent文本"), GroupBox11);
    Button21 = makeButton("Button21", QStringLiteral("MonItems目录"), GroupBox11);
    q->addWidget(Button20);
    q->addWidget(Button21);
    v->addWidget(GroupBox11);

    // One dialog is created here with the pane as its parent, and every Button6 click reuses it.
    Form4 = new BatchAddDialog(dm, this);

    connect(Button8, &QPushButton::clicked, this, guarded([this] { Button8Click(); }));
    connect(Button7, &QPushButton::clicked, this, guarded([this] { Button7Click(); }));
    connect(Button6, &QPushButton::clicked, this, guarded([this] { Button6Click(); }));
    connect(Button20, &QPushButton::clicked, this, guarded([this] { Button20Click(); }));
    connect(Button21, &QPushButton::clicked, this, guarded([this] { Button21Click(); }));
}

void DropMaintenancePane::Button8Click()
{
    // The names come from the list as it is shown now, so its current filter decides which
    // monsters get a file, not the whole table.
    const CreateEmptyResult result = CreateEmptyDropFiles(serverRoot(), m_list->shownNames());
    Messages::instance().information(
        QStringLiteral("创建完成！本次共生成%1个空爆率文件").arg(result.created));
    // A report is written and opened in the editor only when result.report has text; a run without
    // problems shows just the count.
    if (!result.report.isEmpty())
        Shell::instance().openInEditor(WriteDropReport(
            ServerPaths::reportFolder(), QString::fromUtf16(kCreateErrorReport), result.report));
}

void DropMaintenancePane::Button7Click()
{
    // With no gate set, the run goes ahead; a gate that returns false stops it before the table is
    // read or any file is deleted.
    if (m_beforeRun && !m_beforeRun())
        return;
    // Every monster as the table holds it now: the view is read for this and
    // closed again.
    Dataset &monsters = m_dm->UniQuery1;
    DeleteOrphansResult result;
    // Only a view with an open database is read; otherwise the run is marked refused without
    // touching a file.
    if (monsters.database() && monsters.database()->isOpen()) {
        // An active view is read again, and an inactive one is opened just for this run; either
        // way the rows match the database now.
        if (monsters.isActive())
            monsters.refresh();
        else
            monsters.open();
        // The guard closes the view when the block ends, also when DeleteOrphanDropFiles or
        // AllMonsterNames throws, so a view that was active beforehand ends up closed as well.
        const auto closeMonsters = qScopeGuard([&] { monsters.close(); });
        result = DeleteOrphanDropFiles(serverRoot(), monsters.table());
    } else {
        // This refusal and the table checks inside DeleteOrphanDropFiles both end in the same
        // message below.
        result.refused = true;
    }
    if (result.refused) {
        Messages::instance().information(QString::fromUtf16(kDeleteNeedsDatabase));
        return;
    }
    // The signal goes out whenever the run was not refused, even when result.deleted is 0.
    emit filesDeleted();
    Messages::instance().information(
        QStringLiteral("删除完成！共计删除%1个无怪爆率文件！！").arg(result.deleted));
}

void DropMaintenancePane::Button6Click()
{
    // The same gate as Button7, because the dialog may rewrite drop files.
    if (m_beforeRun && !m_beforeRun())
        return;
    DataGrid *grid = m_list->grid();
    const QString search = grid->searchText();
    // exec blocks until the dialog closes, and its result is ignored, so the steps below run after
    // cancel as well as after accept.
    Form4->exec();
    // Both lists filter the same monster view: give this one its own search back.
    grid->setSearchText(search);
    // Columns are applied again in case the shared view was reopened while the dialog ran, since
    // opening builds the columns anew.
    m_list->applyColumns();
    // The dialog may have rewritten the file in the editor; typing must not undo that.
    emit filesRewritten();
}

void DropMaintenancePane::Button20Click()
{
    // A fixed path under the server root, written with backslashes; toNativeSeparators below
    // changes only the error text, not the path that is opened.
    const QString path = ServerPaths::join(
        serverRoot(), QStringLiteral("\\Mir200\\Envir\\Market_Def\\QMapEvent-0.txt"));
    // isFile is false both when nothing exists and when a folder has that name, so both cases give
    // the error.
    if (QFileInfo(path).isFile())
        Shell::instance().openInEditor(path);
    else
        Messages::instance().openError(QDir::toNativeSeparators(path) + QStringLiteral("\r\n") +
                                       QStringLiteral("文件不存在，打开失败！"));
}

void DropMaintenancePane::Button21Click()
{
    const QString folder = ServerPaths::monItemsFolder(serverRoot());
    // isDir is false both for a missing path and for a plain file with that name.
    if (QFileInfo(folder).isDir())
        Shell::instance().explore(folder);
    else
        Messages::instance().openError(QDir::toNativeSeparators(folder) + QStringLiteral("\r\n") +
                                       QStringLiteral("目录不存在，打开失败！"));
}
