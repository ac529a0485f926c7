// The suit tab's way back to a backup of the suit file.
#include "errors.h"
#include "messages.h"
#include "setup.h"
#include "suitbackupdialog.h"
#include "suitfile.h"
#include "suittab.h"

#include <QDir>
#include <QFileInfo>

void SuitTab::ButtonSuitBackupsClick()
{
    // The file the table was loaded from, or the one a save would write.
    const QString file =
        Setup().SuitePath.isEmpty() ? defaultSuitFile(serverRoot()) : Setup().SuitePath;
    if (file.isEmpty()) {
        Messages::instance().information(
            QStringLiteral("没有设置服务器目录，也没有自定义套装文件，没有套装备份可列出"));
        return;
    }
    const QString root = serverRoot();
    auto restore = [this, file, root](const SuitBackup &backup) {
        const QString text =
            QStringLiteral("将用备份 %1（%2，%3 个套装）替换套装文件 %4。\n"
                           "替换前会先把该文件现在的内容另存为备份，恢复本身也可以再恢复。"
                           "是否继续？")
                .arg(backup.name, backup.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                .arg(backup.suits)
                .arg(QDir::toNativeSeparators(file));
        if (Messages::instance().question(QStringLiteral("恢复套装备份"), text,
                                          Messages::Ok | Messages::Cancel) != Messages::Ok)
            return false;
        // Then unsaved suits are settled, as a reload settles them (a Cancel
        // there keeps the table and its edits, and nothing is restored).
        if (!mayDiscardSuits())
            return false;
        QString made;
        try {
            made = RestoreSuitBackup(backup.path, root, file);
        } catch (const AppError &e) {
            // The suit file is as it was: the reason is all there is to say.
            Messages::instance().information(e.text());
            return true;  // the list may have changed (a backup that went bad)
        }
        Button12Click();
        Messages::instance().information(made.isEmpty()
                                             ? QStringLiteral("恢复完成！")
                                             : QStringLiteral("恢复完成！原来的套装文件已备份为 %1")
                                                   .arg(QFileInfo(made).fileName()));
        return true;
    };
    auto *dialog = new SuitBackupDialog(SuitBackupFolder(root, file), restore, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
