/*
 * The pane holds a DataGrid over UniMonster1, set up through MonsterList, and a context menu that
 * checks all rows, inverts the checks or clears them. A click in the Name column emits
 * monsterClicked. A double-click takes the current record's name, finds its main drop file, offers
 * to create it if it does not exist, and opens it in the editor. It emits dropFileCreated after a
 * file is created. The columns are applied again whenever UniMonster1 signals activeChanged and
 * after refreshList. Other panes read the checked and shown names through the public accessors.
 */
#include "monsterlistpane.h"

#include "datagrid.h"
#include "dataset.h"
#include "dropfile.h"
#include "errors.h"
#include "gamedata.h"
#include "guard.h"
#include "maintenance.h"
#include "messages.h"
#include "monsterlist.h"
#include "paneutil.h"
#include "shell.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>

using DropRatePanes::serverRoot;

MonsterListPane::MonsterListPane(GameData *dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DBGridEh4 = new DataGrid(this);
    DBGridEh4->setObjectName(QStringLiteral("DBGridEh4"));
    DBGridEh4->setMinimumWidth(180);
    // The grid and other panes share the one UniMonster1 view from GameData, so its open state and
    // filter affect them all.
    MonsterList::setup(DBGridEh4, &m_dm->UniMonster1);
    DBGridEh4->setSummaryVisible(true);
    layout->addWidget(DBGridEh4);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    q1 = PopupMenu2->addAction(QStringLiteral("全  选"));
    q1->setObjectName(QStringLiteral("q1"));
    N4 = PopupMenu2->addAction(QStringLiteral("反  选"));
    N4->setObjectName(QStringLiteral("N4"));
    N6 = PopupMenu2->addAction(QStringLiteral("取  消"));
    N6->setObjectName(QStringLiteral("N6"));

    // The other connections pass guarded a lambda without arguments; this handler needs index, so
    // runGuarded is called inside a plain lambda.
    connect(DBGridEh4, &DataGrid::cellClicked, this,
            [this](const QModelIndex &index) { runGuarded([&] { DBGridEh4CellClick(index); }); });
    connect(DBGridEh4, &DataGrid::cellDoubleClicked, this,
            guarded([this] { DBGridEh4DblClick(); }));
    // pos is handed to popup unchanged, and QMenu::popup expects global screen coordinates.
    connect(DBGridEh4, &DataGrid::contextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(pos); });
    // Each open or close of the view sets the Name-only columns and the check column again, since
    // opening builds the columns anew.
    connect(&m_dm->UniMonster1, &Dataset::activeChanged, this, guarded([this] { applyColumns(); }));
    connect(q1, &QAction::triggered, this, guarded([this] { q1Click(); }));
    connect(N4, &QAction::triggered, this, guarded([this] { N4Click(); }));
    connect(N6, &QAction::triggered, this, guarded([this] { N6Click(); }));
}

QStringList MonsterListPane::checkedNames() const
{
    return MonsterList::checkedNames(DBGridEh4);
}

QStringList MonsterListPane::shownNames() const
{
    return MonsterList::shownNames(DBGridEh4);
}

void MonsterListPane::clearChecks()
{
    MonsterList::clearChecks(DBGridEh4);
}

void MonsterListPane::refreshList()
{
    Dataset &list = m_dm->UniMonster1;
    // A closed view is not opened here; only an active one is read again before the columns are
    // applied.
    if (list.isActive())
        list.refresh();
    applyColumns();
}

void MonsterListPane::applyColumns()
{
    MonsterList::applyColumns(DBGridEh4);
}

void MonsterListPane::DBGridEh4CellClick(const QModelIndex &index)
{
    // Only a valid click whose column matches the dataset's Name column emits; clicks anywhere
    // else do nothing.
    if (!index.isValid() || index.column() != MonsterList::nameColumn(&m_dm->UniMonster1))
        return;
    emit monsterClicked(MonsterList::nameAt(DBGridEh4, index.row()));
}

void MonsterListPane::DBGridEh4DblClick()
{
    // The name comes from the dataset's current record (recNo), not from the clicked cell. An
    // empty name, with no record or no Name column, ends the handler quietly.
    const QString name = MonsterList::nameAt(DBGridEh4, m_dm->UniMonster1.recNo());
    if (name.isEmpty())
        return;
    // The name is checked before any path is built from it, and visibleName makes the offending
    // character readable in the message.
    if (DropFile::hasControlCharacter(name))
        throw AppError(QStringLiteral("怪物名字“%1”含有控制字符，不能作为爆率文件名")
                           .arg(DropFile::visibleName(name)));
    const QString root = serverRoot();
    const QString path = DropFile::mainFilePath(root, name);
    // Failures here (no drop-rate folder, a name the file system refuses) end
    // the operation quietly.
    if (!QFileInfo::exists(path)) {
        // Any answer except Yes, including closing the box, leaves without creating a file.
        if (Messages::instance().question(QStringLiteral("爆率文件创建"),
                                          QStringLiteral("爆率文件不存在是否创建？"),
                                          Messages::Yes | Messages::No) != Messages::Yes)
            return;
        // A false return ends quietly, and dropFileCreated is emitted only after a file was
        // created.
        if (!CreateEmptyDropFile(root, name))
            return;
        // The monster now has a file: edit it right here as well.
        emit dropFileCreated(name);
    }
    // The path is checked again, so a path that turns out to be a folder is not handed to the
    // editor.
    if (QFileInfo(path).isFile())
        Shell::instance().openInEditor(path);
}

void MonsterListPane::q1Click()
{
    MonsterList::checkAll(DBGridEh4);
}

void MonsterListPane::N4Click()
{
    MonsterList::invertChecks(DBGridEh4);
}

void MonsterListPane::N6Click()
{
    MonsterList::clearChecks(DBGridEh4);
}
