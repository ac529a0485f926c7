/*
 * Shows the backups found in one folder as a table of time, suit count, status and file name, and
 * restores the chosen one through a callback the caller supplies. The constructor builds the
 * widgets, wires the buttons and the selection, then calls refresh. refresh reads the list with
 * ListSuitBackups, fills the rows and preselects the first usable one. selectionChanged keeps "恢复"
 * enabled only for a selected, usable row. restoreSelected hands that backup to the callback and,
 * when it reports success, calls refresh so the table matches the folder again.
 */
#include "suitbackupdialog.h"

#include "guard.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

SuitBackupDialog::SuitBackupDialog(const QString &folder,
                                   std::function<bool(const SuitBackup &)> restore, QWidget *parent)
    : QDialog(parent), m_folder(folder), m_restore(std::move(restore))
{
    setObjectName(QStringLiteral("SuitBackups"));
    setWindowTitle(QStringLiteral("套装备份"));
    auto *note = new QLabel(
        QStringLiteral("每次保存前，套装文件原来的内容都备份在 %1。选择一个备份恢复："
                       "恢复前会先把套装文件现在的内容也备份到这里，恢复本身也可以再恢复。")
            .arg(QDir::toNativeSeparators(folder)),
        this);
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QStringLiteral("SuitBackupList"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("套装数"),
                                       QStringLiteral("状态"), QStringLiteral("文件")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_restoreButton = new QPushButton(QStringLiteral("恢复"), this);
    m_restoreButton->setObjectName(QStringLiteral("SuitBackupRestore"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("SuitBackupClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(close);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(note);
    outer->addWidget(m_list, 1);
    outer->addLayout(buttons);
    resize(860, 440);

    // The restore runs inside guarded rather than as a bare slot, so whatever the callback throws
    // goes to that wrapper.
    connect(m_restoreButton, &QPushButton::clicked, this, guarded([this] { restoreSelected(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before the first refresh, so the preselection made there already sets the button.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &SuitBackupDialog::selectionChanged);
    refresh();
}

void SuitBackupDialog::refresh()
{
    m_backups = ListSuitBackups(m_folder);
    // On a repeat refresh this drops rows beyond the new count, and setItem below replaces the
    // cells of the rows that stay.
    m_list->setRowCount(int(m_backups.size()));
    for (int r = 0; r < m_backups.size(); ++r) {
        const SuitBackup &b = m_backups.at(r);
        // An unusable backup shows no suit count and its problem in the status column; a folder
        // under a backup's name, for example, reads "无法读取：不是文件".
        const QStringList cells {b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 b.usable() ? QString::number(b.suits) : QString(),
                                 b.usable() ? QStringLiteral("可用") : b.problem, b.name};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!b.usable())
                item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
            // The status cell's tooltip holds the whole problem text, which is empty for a usable
            // backup; every other cell shows the full path.
            item->setToolTip(c == 2 ? b.problem : b.path);
            m_list->setItem(r, c, item);
        }
    }
    for (int c : {0, 1, 2})
        m_list->resizeColumnToContents(c);
    // The newest backup that can be restored is the likeliest choice.
    for (int r = 0; r < m_backups.size(); ++r) {
        if (m_backups.at(r).usable()) {
            m_list->selectRow(r);
            break;
        }
    }
    selectionChanged();
}

void SuitBackupDialog::selectionChanged()
{
    const int row = m_list->currentRow();
    // Both checks are needed, because the current row can outlive a cleared selection.
    m_restoreButton->setEnabled(row >= 0 && row < m_backups.size() && m_backups.at(row).usable() &&
                                !m_list->selectedItems().isEmpty());
}

void SuitBackupDialog::restoreSelected()
{
    const int row = m_list->currentRow();
    // Checked again here because the list may have changed since the button was enabled.
    if (row < 0 || row >= m_backups.size() || !m_backups.at(row).usable())
        return;
    // A false result means the backup was not put in place, so the table is left as it is.
    if (m_restore(m_backups.at(row)))
        refresh();
}
