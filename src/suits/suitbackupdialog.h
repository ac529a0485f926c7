#pragma once
// "套装备份": the suit list's backups with their time, their number of suits
// and why one cannot be used; "恢复" hands the chosen one to the suit tab,
// which settles unsaved suits, asks, restores and re-reads the table.
#include "suitbackups.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTableWidget;

class SuitBackupDialog : public QDialog {
    Q_OBJECT
public:
    // restore: true when the backup was put in place (the list is read again).
    SuitBackupDialog(const QString &folder, std::function<bool(const SuitBackup &)> restore,
                     QWidget *parent = nullptr);

    void refresh();

private:
    void restoreSelected();
    void selectionChanged();

    QString m_folder;
    std::function<bool(const SuitBackup &)> m_restore;
    QList<SuitBackup> m_backups;
    QTableWidget *m_list = nullptr;
    QPushButton *m_restoreButton = nullptr;
};
