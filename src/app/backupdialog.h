#pragma once
// "备份管理": the backups of the game database under the server root, with
// their reason, time, size and state; the deep check of chosen backups on a
// thread of its own (the list itself reads no pages, so it shows at once);
// "恢复" into the open database; looking at a backup read-only in the main
// window's grids and going back to the database the operator works on.
#include "backuprestore.h"

#include <QDialog>
#include <QHash>
#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;
class QVBoxLayout;
class GameData;
class MainWindow;

class BackupDialog : public QDialog {
    Q_OBJECT
public:
    BackupDialog(GameData *dm, MainWindow *form);
    ~BackupDialog() override;

    // Lists the backups again (whenever the dialog is shown).
    void refresh();
    // The selected backup's row, -1 when none.
    int selectedRow() const;
    void selectRow(int row);
    const QList<BackupEntry> &entries() const { return m_entries; }
    // The file whose copy the grids show read-only; empty while they show the database itself.
    QString viewedFile() const { return m_viewed; }
    bool checking() const { return m_checker != nullptr; }

    void checkSelected();
    void checkAll();
    void stopCheck();
    void restoreSelected();
    void viewSelected();
    void backToLive();

private:
    void buildList(QVBoxLayout *layout);
    void buildButtons(QVBoxLayout *layout);
    void connectHandlers();

    struct CheckResult {
        qint64 size = -1;
        QDateTime modified;
        QString unusable;
    };
    void startCheck(const QList<int> &rows);
    void checkFinished();
    void fillRow(int row);
    // Why the backup of this row cannot be used ("" when it can, as far as known).
    QString unusableReason(int row) const;
    const CheckResult *checkResult(int row) const;
    void updateButtons();
    // Posts what the operator typed into a grid, before the views close.
    void postPendingEdits();
    void openInWindow(const QString &file, bool readOnly);
    void setViewing(const QString &file, const QString &name);
    void endViewing();
    QString serverRoot() const;

    GameData *m_dm;
    MainWindow *m_form;
    QList<BackupEntry> m_entries;
    QHash<QString, CheckResult> m_checked;  // by file: kept while the file stays the same
    QStringList m_checking;  // files of the check that runs
    QString m_viewed;
    QString m_viewedName;
    QString m_live;  // the database the grids go back to

    QLabel *m_area;
    QTableWidget *m_list;
    QProgressBar *m_progress;
    QPushButton *m_refresh;
    QPushButton *m_check;
    QPushButton *m_checkAll;
    QPushButton *m_stop;
    QPushButton *m_restore;
    QPushButton *m_view;
    QPushButton *m_back;
    QPushButton *m_close;
    QThread *m_checker = nullptr;
    std::atomic_bool m_cancel {false};
};
