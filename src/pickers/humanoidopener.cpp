/*
 * A drop-down editor that never appears. During show it records a rejected close first, then reads
 * the current row's Name and Race. For a humanoid race with a name, it makes sure the folder
 * exists, offers to create a missing file from the template, and opens the file in the text
 * editor.
 */
#include "humanoidopener.h"

#include "dataset.h"
#include "errors.h"
#include "humanoid.h"
#include "messages.h"
#include "setup.h"
#include "shell.h"

#include <QFileInfo>

HumanoidOpener::HumanoidOpener(const QString &serverRoot, QWidget *parent)
    : TCustomDropDownFormEh(parent), m_root(serverRoot)
{
    setObjectName(QStringLiteral("DropDownForm100"));
    resize(200, 60);
}

DropDownColumn *HumanoidOpener::bind(DataGrid *grid, const QString &field)
{
    // The factory reads Setup().Path on every drop-down, so a changed server root applies to the
    // next opening.
    return DropDownColumn::bind(
        grid, field, QStringLiteral("TDropDownForm100"), QStringLiteral("Race"),
        [](QWidget *parent) { return new HumanoidOpener(Setup().Path, parent); });
}

void HumanoidOpener::CustomDropDownFormEhShow(const DropDownContext &context)
{
    // It never stays open and never hands anything back, whatever happens below.
    closeForm(QDialog::Rejected);
    Dataset &ds = *context.dataset;
    const QString name = ds.value(QStringLiteral("Name")).toString();
    // Any other race, or an empty name, ends here silently with nothing created or opened.
    if (!Humanoid::isHumanoid(ds.value(QStringLiteral("Race")).toInt()) || name.isEmpty())
        return;
    // Without a server root the folder would be made at the top of the disk.
    if (m_root.isEmpty())
        throw AppError(QStringLiteral("未设置服务端目录，无法打开人型怪配置"));
    Humanoid::ensureFolder(m_root);
    const QString file = Humanoid::configFile(m_root, name);
    // The question is asked only for a missing file; answering No leaves it missing, and the check
    // below then skips opening it.
    if (!QFileInfo::exists(file) &&
        Messages::instance().question(
            QStringLiteral("人型怪配置创建"), QStringLiteral("人型怪配置不存在是否创建？"),
            Messages::Yes | Messages::No, Messages::Question) == Messages::Yes)
        Humanoid::writeTemplate(file, m_root);
    // isFile is false for a missing path and for a folder of that name, so only an existing file
    // is opened.
    if (QFileInfo(file).isFile())
        Shell::instance().openInEditor(file);
}
