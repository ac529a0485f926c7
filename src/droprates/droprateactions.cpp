// The bulk operations of the drop-rate tab: rate adjustment, creating and
// deleting drop files, the batch-add dialog and the two quick-open buttons.
#include "dropratetab.h"

#include "datagrid.h"
#include "datamodule.h"
#include "dataset.h"
#include "dropfile.h"
#include "errors.h"
#include "form4.h"
#include "guard.h"
#include "maintenance.h"
#include "messages.h"
#include "monsterlist.h"
#include "serverpaths.h"
#include "shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QSpinBox>

namespace {
// Below this many files a run is over before a progress window would show.
constexpr int kProgressFrom = 200;
}  // namespace

RateAdjustment DropRateTab::currentAdjustment() const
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

void DropRateTab::runAdjustment(bool all)
{
    if (!(RzSpinEdit1->value() > 0)) {
        Messages::instance().information(QStringLiteral("调整爆率为0，无法进行调整"));
        return;
    }
    const QString question = all ? QStringLiteral("是否开始调整全部怪物的爆率？")
                                 : QStringLiteral("是否开始调整当前选择的怪物爆率？");
    if (Messages::instance().question(QStringLiteral("爆率调整提示"), question,
                                      Messages::Ok | Messages::Cancel,
                                      Messages::Information) != Messages::Ok)
        return;

    if (all)
        MonsterList::checkAll(DBGridEh4);
    AdjustResult result;
    try {
        result = adjustWithProgress(MonsterList::checkedNames(DBGridEh4), currentAdjustment());
    } catch (...) {
        if (all)
            MonsterList::clearChecks(DBGridEh4);
        throw;
    }
    reloadEditor();
    if (all)
        MonsterList::clearChecks(DBGridEh4);
    Messages::instance().information(QStringLiteral("调整爆率完成!"));
    if (!result.errors.isEmpty())
        openReport(QString::fromUtf16(kRateErrorReport), result.errors);
    if (result.filesFailed > 0)
        ErrorHook::report(QStringLiteral("%1 个爆率文件无法读取或写入，未作改动，详见 %2")
                              .arg(result.filesFailed)
                              .arg(QString::fromUtf16(kRateErrorReport)));
}

AdjustResult DropRateTab::adjustWithProgress(const QStringList &names, const RateAdjustment &adj)
{
    if (names.size() < kProgressFrom)
        return AdjustDropFiles(root(), names, adj);

    // The files are rewritten on this thread; the window is kept painted
    // between files, and the modal progress window keeps the user's clicks away.
    QProgressDialog progress(QStringLiteral("正在调整爆率文件…"), QString(), 0, int(names.size()),
                             window());
    progress.setObjectName(QStringLiteral("AdjustProgress"));
    progress.setWindowTitle(QStringLiteral("爆率调整"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setValue(0);
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    return AdjustDropFiles(root(), names, adj, [&](int done, int total) {
        if (done != total && sinceUpdate.elapsed() < 50)
            return;
        sinceUpdate.restart();
        progress.setLabelText(QStringLiteral("正在调整爆率文件… %1 / %2").arg(done).arg(total));
        progress.setValue(done);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void DropRateTab::openReport(const QString &fileName, const QStringList &lines)
{
    Shell::instance().openInEditor(WriteDropReport(fileName, lines));
}

void DropRateTab::Button8Click()
{
    const CreateEmptyResult result = CreateEmptyDropFiles(root(), MonsterList::shownNames(DBGridEh4));
    Messages::instance().information(QStringLiteral("创建完成！本次共生成%1个空爆率文件").arg(result.created));
    if (!result.report.isEmpty())
        openReport(QString::fromUtf16(kCreateErrorReport), result.report);
}

void DropRateTab::Button7Click()
{
    // Without the monster table every file would look like one without a monster.
    if (!m_dm->UniConnection1.isOpen()) {
        Messages::instance().information(
            QStringLiteral("数据库未打开，无法判断爆率文件属于哪个怪物，未删除任何文件！"));
        return;
    }
    Dataset &all = m_dm->UniQuery1;
    if (all.isActive())
        all.refresh();
    else
        all.open();
    const int name = all.columnIndex(QStringLiteral("Name"));
    if (name < 0)
        throw AppError(QStringLiteral("怪物表没有 Name 字段，未删除任何文件"));
    QStringList names;
    names.reserve(all.physicalCount());
    for (int p = 0; p < all.physicalCount(); ++p)
        names.append(all.storedValue(p, name).toString());
    all.close();

    const DeleteOrphansResult result = DeleteOrphanDropFiles(root(), names);
    // A file the editor holds may be gone now; typing must not bring it back.
    if (m_editor.isBound() && !QFileInfo(m_editor.boundPath()).isFile()) {
        m_editor.clear();
        showUnbound(QStringLiteral("刚才编辑的爆率文件已被删除。"));
        showTree();
    }
    Messages::instance().information(
        QStringLiteral("删除完成！共计删除%1个无怪爆率文件！！").arg(result.deleted));
}

void DropRateTab::Button6Click()
{
    const QString search = DBGridEh4->searchText();
    Form4->exec();
    // Both lists filter the same monster view: give this one its own search back.
    DBGridEh4->setSearchText(search);
    MonsterList::applyColumns(DBGridEh4);
    // The dialog may have rewritten the file in the editor; typing must not undo that.
    reloadEditor();
}

void DropRateTab::Button20Click()
{
    const QString path =
        ServerPaths::join(root(), QStringLiteral("\\Mir200\\Envir\\Market_Def\\QMapEvent-0.txt"));
    if (QFileInfo(path).isFile())
        Shell::instance().openInEditor(path);
    else
        Messages::instance().openError(QDir::toNativeSeparators(path) + QStringLiteral("\r\n") +
                                       QStringLiteral("文件不存在，打开失败！"));
}

void DropRateTab::Button21Click()
{
    const QString folder = ServerPaths::monItemsFolder(root());
    if (QFileInfo(folder).isDir())
        Shell::instance().explore(folder);
    else
        Messages::instance().openError(QDir::toNativeSeparators(folder) + QStringLiteral("\r\n") +
                                       QStringLiteral("目录不存在，打开失败！"));
}

void DropRateTab::DBGridEh4DblClick()
{
    const QString name = MonsterList::nameAt(DBGridEh4, m_dm->UniMonster1.recNo());
    if (name.isEmpty())
        return;
    const QString path = DropFile::mainFilePath(root(), name);
    // Failures here (no drop-rate folder, a name the file system refuses) end
    // the operation quietly.
    if (!QFileInfo::exists(path)) {
        if (Messages::instance().question(QStringLiteral("爆率文件创建"),
                                          QStringLiteral("爆率文件不存在是否创建？"),
                                          Messages::Yes | Messages::No) != Messages::Yes)
            return;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.commit())
            return;
        // The monster now has a file: edit it right here as well.
        selectMonster(name);
    }
    if (QFileInfo(path).isFile())
        Shell::instance().openInEditor(path);
}
