/*
 * Lists the backups that ListBackups finds under the server root, one table row per BackupEntry.
 * Check results are kept in m_checked by path, together with the file's size and modification
 * time, so a file that changed since its check shows as unchecked again. A check runs CheckBackup
 * on a QThread one file at a time and posts each result back to the GUI thread, where m_checking
 * shrinks, the progress bar moves and the row is redrawn; checkFinished then deletes the thread.
 * Restoring and read-only viewing both open files through openInWindow. While a backup is shown,
 * m_viewed names it and m_live names the database to go back to, and setViewing and endViewing
 * turn the live-only tabs and writing actions off and on again.
 */
#include "backupdialog.h"

#include "errors.h"
#include "gamedata.h"
#include "guard.h"
#include "mainwindow.h"
#include "messages.h"
#include "serverpaths.h"
#include "setup.h"
#include "statusline.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

// ColumnCount must stay last: it sizes the table and bounds the loop in fillRow over the five
// texts, so a new column also needs its header label and its text.
enum Column { ColName, ColReason, ColTime, ColSize, ColState, ColumnCount };

const QString kTitle = QStringLiteral("备份管理");

QPushButton *makeButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// A negative size shows as a dash; for example 1536 gives "1.5 KB" and 2097152 gives "2.0 MB",
// each with one decimal.
QString sizeText(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("—");
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

// What a write in the window would do to the copy being looked at: the grids
// refuse it already; these act on the database in other ways.
const QStringList kWritingActions {QStringLiteral("f1"), QStringLiteral("N8"),
                                   QStringLiteral("N13")};
// Tabs that act on files by the database's rows (drop-rate files by monster,
// suits by skill): a backup's rows would mislead them.
const QStringList kLiveOnlyTabs {QStringLiteral("TabSheet4"), QStringLiteral("TabSheet5")};

}  // namespace

// m_dm and m_form are not owned; the widgets must exist before connectHandlers and updateButtons
// reach them.
BackupDialog::BackupDialog(GameData *dm, MainWindow *form) : QDialog(form), m_dm(dm), m_form(form)
{
    setObjectName(QStringLiteral("BackupManager"));
    setWindowTitle(kTitle);
    resize(1000, 480);

    auto *layout = new QVBoxLayout(this);
    buildList(layout);
    buildButtons(layout);
    connectHandlers();
    updateButtons();
}

void BackupDialog::buildList(QVBoxLayout *layout)
{
    // Filled by refresh with the backup folder, or with a note when no root is set.
    m_area = new QLabel(this);
    m_area->setObjectName(QStringLiteral("BackupArea"));
    m_area->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_area);

    m_list = new QTableWidget(0, ColumnCount, this);
    m_list->setObjectName(QStringLiteral("BackupList"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("备份"), QStringLiteral("原因"),
                                       QStringLiteral("时间"), QStringLiteral("大小"),
                                       QStringLiteral("状态")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen for a check, but restore and view take exactly one (see
    // updateButtons).
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(ColName, 250);
    m_list->setColumnWidth(ColReason, 80);
    m_list->setColumnWidth(ColTime, 220);
    m_list->setColumnWidth(ColSize, 80);
    m_list->setWordWrap(false);
    layout->addWidget(m_list, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("CheckProgress"));
    // %v and %m are the bar's value and maximum, which startCheck sets to the number of files
    // queued.
    m_progress->setFormat(QStringLiteral("正在检查 %v/%m"));
    m_progress->hide();
    layout->addWidget(m_progress);
}

void BackupDialog::buildButtons(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    m_refresh = makeButton(QStringLiteral("RefreshButton"), QStringLiteral("刷新"), this);
    m_check = makeButton(QStringLiteral("CheckButton"), QStringLiteral("检查选中"), this);
    m_checkAll = makeButton(QStringLiteral("CheckAllButton"), QStringLiteral("全部检查"), this);
    m_stop = makeButton(QStringLiteral("StopCheckButton"), QStringLiteral("停止检查"), this);
    m_restore = makeButton(QStringLiteral("RestoreButton"), QStringLiteral("恢复"), this);
    m_view = makeButton(QStringLiteral("ViewButton"), QStringLiteral("只读查看"), this);
    m_back = makeButton(QStringLiteral("BackToLiveButton"), QStringLiteral("返回当前数据库"), this);
    m_close = makeButton(QStringLiteral("CloseButton"), QStringLiteral("关闭"), this);
    m_check->setToolTip(QStringLiteral("用 SQLite 的完整性检查逐页检查所选备份"));
    m_restore->setToolTip(
        QStringLiteral("用所选备份替换当前数据库；替换前先把当前数据库备份为“恢复_”"));
    m_view->setToolTip(QStringLiteral("在主窗口的表格中只读显示所选备份"));
    for (QPushButton *b : {m_refresh, m_check, m_checkAll, m_stop})
        row->addWidget(b);
    row->addStretch(1);
    for (QPushButton *b : {m_restore, m_view, m_back, m_close})
        row->addWidget(b);
    layout->addLayout(row);
}

void BackupDialog::connectHandlers()
{
    connect(m_refresh, &QPushButton::clicked, this, guarded([this] { refresh(); }));
    connect(m_check, &QPushButton::clicked, this, guarded([this] { checkSelected(); }));
    connect(m_checkAll, &QPushButton::clicked, this, guarded([this] { checkAll(); }));
    connect(m_stop, &QPushButton::clicked, this, guarded([this] { stopCheck(); }));
    connect(m_restore, &QPushButton::clicked, this, guarded([this] { restoreSelected(); }));
    connect(m_view, &QPushButton::clicked, this, guarded([this] { viewSelected(); }));
    connect(m_back, &QPushButton::clicked, this, guarded([this] { backToLive(); }));
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // Any other open (another server root, "选择指定数据库") ends the look at a backup.
    connect(&m_dm->UniConnection1, &GameDatabase::opened, this, [this] {
        // The open also fires for the dialog's own opens. backToLive clears m_viewed before
        // opening. A switch from one backup to another ends the old look here, and viewSelected
        // starts the new one after the open succeeds.
        if (!m_viewed.isEmpty() && m_dm->UniConnection1.fileName() != m_viewed)
            endViewing();
    });
}

BackupDialog::~BackupDialog()
{
    // A check may still run: m_cancel stops the loop after the current file, and wait blocks until
    // the thread, which captures this, has returned.
    if (m_checker) {
        m_cancel = true;
        m_checker->wait();
        delete m_checker;
    }
}

QString BackupDialog::serverRoot() const
{
    // Read anew each time, so refresh follows a root changed in the main window.
    return Setup().Path;
}

void BackupDialog::refresh()
{
    const QString root = serverRoot();
    m_area->setText(root.isEmpty() ? QStringLiteral("没有设置服务器目录")
                                   : QStringLiteral("备份文件夹：") +
                                         QDir::toNativeSeparators(ServerPaths::backupArea(root)));
    // The selection is remembered by path, and read before m_entries is replaced, because rows may
    // shift when backups appear or vanish.
    const QString selected = selectedRow() >= 0 ? m_entries[selectedRow()].file : QString();
    m_entries = ListBackups(root);
    // Rows must exist before fillRow sets their items.
    m_list->setRowCount(int(m_entries.size()));
    for (int r = 0; r < m_entries.size(); ++r)
        fillRow(r);
    // selectRow clears the selection first, so at most one matching row stays selected.
    for (int r = 0; r < m_entries.size(); ++r)
        if (m_entries[r].file == selected)
            selectRow(r);
    updateButtons();
}

const BackupDialog::CheckResult *BackupDialog::checkResult(int row) const
{
    const BackupEntry &e = m_entries[row];
    auto it = m_checked.constFind(e.file);
    // No result recorded for this path means the row is unchecked.
    if (it == m_checked.constEnd())
        return nullptr;
    // A file that changed since its check has to be checked again.
    if (it->size != e.size || it->modified != QFileInfo(e.file).lastModified())
        return nullptr;
    // The pointer points into m_checked and is valid only until the next insert there, which each
    // posted check result makes.
    return &*it;
}

QString BackupDialog::unusableReason(int row) const
{
    // A reason the listing found, without reading pages, comes before the check's own result.
    // Empty means usable as far as known, not proven usable.
    if (!m_entries[row].unusable.isEmpty())
        return m_entries[row].unusable;
    const CheckResult *c = checkResult(row);
    return c ? c->unusable : QString();
}

void BackupDialog::fillRow(int row)
{
    const BackupEntry &e = m_entries[row];
    const QString time = e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                         (e.timeFromName ? QString() : QStringLiteral("（文件时间）"));
    QString state;
    QColor colour;
    // The order of precedence: unusable, then waiting for the running check (even over an older
    // result), then passed, then unchecked.
    const QString unusable = unusableReason(row);
    if (!unusable.isEmpty()) {
        state = QStringLiteral("不可用：") + unusable;
        colour = QColor(170, 0, 0);
    } else if (m_checking.contains(e.file)) {
        state = QStringLiteral("等待检查…");
    } else if (checkResult(row)) {
        state = QStringLiteral("完好（已通过完整性检查）");
        colour = QColor(0, 110, 0);
    } else {
        state = QStringLiteral("未检查");
    }
    // The viewing mark is put before whichever state applies.
    if (!m_viewed.isEmpty() && e.file == m_viewed)
        state = QStringLiteral("正在查看 · ") + state;
    const QStringList texts {e.name, e.reason, time, sizeText(e.size), state};
    // Each call puts fresh items into every cell; the table deletes the items they replace.
    for (int c = 0; c < ColumnCount; ++c) {
        auto *item = new QTableWidgetItem(texts[c]);
        item->setToolTip(texts[c]);
        if (c == ColState && colour.isValid())
            item->setForeground(colour);
        if (c == ColSize)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_list->setItem(row, c, item);
    }
}

int BackupDialog::selectedRow() const
{
    // With several rows selected, this is the first in the selection model's order, which need not
    // be the topmost.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    return rows.first().row();
}

void BackupDialog::selectRow(int row)
{
    // Clearing first leaves one row selected even under ExtendedSelection.
    m_list->clearSelection();
    m_list->selectRow(row);
}

void BackupDialog::updateButtons()
{
    const int row = selectedRow();
    // Restore and view need exactly one selected row; a check takes any number.
    const bool one = row >= 0 && m_list->selectionModel()->selectedRows().size() == 1;
    // Busy from startCheck setting m_checker until checkFinished clears it.
    const bool busy = m_checker != nullptr;
    m_refresh->setEnabled(!busy);
    m_check->setEnabled(row >= 0 && !busy);
    m_checkAll->setEnabled(!m_entries.isEmpty() && !busy);
    m_stop->setEnabled(busy);
    m_restore->setEnabled(one && !busy);
    // Viewing does not wait for a check; it is only refused for the copy already on screen.
    m_view->setEnabled(one && (m_viewed.isEmpty() || m_entries[row].file != m_viewed));
    m_back->setEnabled(!m_viewed.isEmpty());
}

// ---- the check ---------------------------------------------------------------

void BackupDialog::checkSelected()
{
    QList<int> rows;
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        rows << i.row();
    // Sorted so the files are checked, and the progress runs, in the table's order.
    std::sort(rows.begin(), rows.end());
    startCheck(rows);
}

void BackupDialog::checkAll()
{
    QList<int> rows;
    for (int r = 0; r < m_entries.size(); ++r)
        rows << r;
    startCheck(rows);
}

void BackupDialog::startCheck(const QList<int> &rows)
{
    // One check at a time; a call while one runs does nothing.
    if (m_checker || rows.isEmpty())
        return;
    m_checking.clear();
    for (int r : rows)
        if (m_entries[r].unusable.isEmpty())  // the list knows these already
            m_checking << m_entries[r].file;
    for (int r : rows)
        fillRow(r);
    // If every chosen row was already known unusable, no thread starts and the buttons stay as
    // they were.
    if (m_checking.isEmpty())
        return;
    m_cancel = false;
    m_progress->setRange(0, int(m_checking.size()));
    m_progress->setValue(0);
    m_progress->show();
    // The thread gets its own copy, since m_checking is edited on the GUI thread as results come
    // in. Besides this copy, the thread reads only the atomic m_cancel.
    const QStringList files = m_checking;
    // One backup after another on a thread of its own, each through a
    // connection of its own: the window stays usable, and a stop ends the run
    // after the backup being checked.
    m_checker = QThread::create([this, files] {
        // m_cancel is read between files, so a stop takes effect once the current CheckBackup
        // returns.
        for (qsizetype i = 0; i < files.size() && !m_cancel; ++i) {
            const QString file = files[i];
            const QString result = CheckBackup(file);
            // Results are queued to the GUI thread, so m_checked, m_checking, the bar and the rows
            // change only there.
            QMetaObject::invokeMethod(
                this,
                [this, file, result] {
                    const QFileInfo info(file);
                    // Size and time are taken after the check, for checkResult's later comparison;
                    // a file that has gone is recorded with size -1.
                    m_checked.insert(
                        file, {info.isFile() ? info.size() : -1, info.lastModified(), result});
                    m_checking.removeAll(file);
                    m_progress->setValue(m_progress->value() + 1);
                    for (int r = 0; r < m_entries.size(); ++r)
                        if (m_entries[r].file == file)
                            fillRow(r);
                },
                Qt::QueuedConnection);
        }
    });
    // finished comes from the checking thread and is queued behind the results it posted before,
    // so checkFinished runs after the last of them.
    connect(m_checker, &QThread::finished, this, [this] { checkFinished(); });
    m_checker->start();
    // Runs after m_checker is set, so the check buttons turn off and the stop button on.
    updateButtons();
}

void BackupDialog::stopCheck()
{
    // The thread itself is cleaned up in checkFinished.
    m_cancel = true;
}

void BackupDialog::checkFinished()
{
    // wait makes sure the thread's function has returned before the QThread is deleted.
    m_checker->wait();
    delete m_checker;
    m_checker = nullptr;
    // After a stop, files not reached lose their waiting state, and every row is redrawn.
    m_checking.clear();
    m_progress->hide();
    for (int r = 0; r < m_entries.size(); ++r)
        fillRow(r);
    updateButtons();
}

// ---- restore and look -----------------------------------------------------------

void BackupDialog::postPendingEdits()
{
    // Only views that are active and not waiting to be opened are asked to post.
    for (Dataset *ds : m_dm->mainViews())
        if (!ds->openPending() && ds->isActive())
            ds->checkBrowseMode();
}

void BackupDialog::openInWindow(const QString &file, bool readOnly)
{
    // An empty name means no live database was recorded, so the database under the server root is
    // opened again.
    if (file.isEmpty())
        m_form->OpenGameDB();
    else
        m_form->openDatabaseFile(file, readOnly);
}

void BackupDialog::restoreSelected()
{
    const int row = selectedRow();
    // Refused during a check, as the disabled button is.
    if (row < 0 || m_checker)
        return;
    // A copy, because refresh replaces m_entries before the final message uses it.
    const BackupEntry e = m_entries[row];
    const QString unusable = unusableReason(row);
    if (!unusable.isEmpty()) {
        Messages::instance().information(QStringLiteral("该备份不可用，不能恢复：") + unusable);
        return;
    }
    // While a backup is shown the connection holds that copy, so the target is the recorded live
    // file.
    const QString target = m_viewed.isEmpty() ? m_dm->UniConnection1.fileName() : m_live;
    if (target.isEmpty()) {
        Messages::instance().information(QStringLiteral("没有打开数据库，无法恢复"));
        return;
    }
    const QString question =
        QStringLiteral("用备份 %1（%2，%3）\n替换当前数据库 %4 吗？\n\n"
                       "替换前会先把当前数据库备份为“恢复_…”，需要时可在本列表中恢复回来。")
            .arg(e.name, e.reason, e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 QDir::toNativeSeparators(target));
    if (Messages::instance().question(kTitle, question, Messages::Yes | Messages::No) !=
        Messages::Yes)
        return;

    // Going back first makes the restore replace the live database, not the copy on screen.
    if (!m_viewed.isEmpty())
        backToLive();
    // Typed edits are posted before RestoreBackup replaces the file under the views.
    postPendingEdits();
    QString saved;
    QApplication::setOverrideCursor(Qt::WaitCursor);  // the check reads every page first
    try {
        saved = RestoreBackup(m_dm->UniConnection1, serverRoot(), e.file);
    } catch (const AppError &error) {
        QApplication::restoreOverrideCursor();
        refresh();
        Messages::instance().information(error.text());
        return;
    }
    QApplication::restoreOverrideCursor();
    // The connection holds the restored database already; the views read it anew.
    openInWindow(m_dm->UniConnection1.fileName(), false);
    refresh();
    // Paths are compared in canonical form, since the returned path may be spelt unlike the
    // listing's.
    const QString savedFile = QFileInfo(saved).canonicalFilePath();
    for (int r = 0; r < m_entries.size(); ++r)
        if (QFileInfo(m_entries[r].file).canonicalFilePath() == savedFile)
            selectRow(r);
    Messages::instance().information(
        QStringLiteral("已用备份“%1”恢复数据库。\n恢复前的数据库已备份为“%2”，"
                       "如需撤销本次恢复，在列表中恢复该备份即可。")
            .arg(e.name, QFileInfo(QFileInfo(saved).absolutePath()).fileName()));
}

void BackupDialog::viewSelected()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const BackupEntry e = m_entries[row];
    const QString unusable = unusableReason(row);
    if (!unusable.isEmpty()) {
        Messages::instance().information(QStringLiteral("该备份不可用，无法查看：") + unusable);
        return;
    }
    // m_live is recorded only on the first look, so going from backup to backup keeps the original
    // database to return to.
    if (m_viewed.isEmpty()) {
        postPendingEdits();
        m_live = m_dm->UniConnection1.isOpen() ? m_dm->UniConnection1.fileName() : QString();
    }
    try {
        openInWindow(e.file, true);
    } catch (const AppError &) {
        // The grids go back to what they showed before, then the failure is told.
        const QString back = m_viewed.isEmpty() ? m_live : m_viewed;
        // If a backup was already shown it reopens read-only, else the live file reopens writable.
        // The second open is guarded so that its failure cannot hide the first, which is rethrown.
        runGuarded([&] { openInWindow(back, !m_viewed.isEmpty()); });
        throw;
    }
    // The state changes only after the open succeeded.
    setViewing(e.file, e.name);
}

void BackupDialog::backToLive()
{
    if (m_viewed.isEmpty())
        return;
    // endViewing runs before the open, so the opened handler finds m_viewed empty.
    const QString live = m_live;
    endViewing();
    openInWindow(live, false);
}

void BackupDialog::setViewing(const QString &file, const QString &name)
{
    m_viewed = file;
    m_viewedName = name;
    QTabWidget *pages = m_form->pageControl();
    for (const QString &tab : kLiveOnlyTabs) {
        // Tabs are found by object name; one that is not found is skipped.
        const int index = pages->indexOf(pages->findChild<QWidget *>(tab));
        if (index < 0)
            continue;
        // The current page moves to the first tab before its own tab is disabled.
        if (pages->currentIndex() == index)
            pages->setCurrentIndex(0);
        pages->setTabEnabled(index, false);
        pages->setTabToolTip(index, QStringLiteral("正在查看备份：返回当前数据库后可用"));
    }
    // The popup menu's writing actions are turned off until endViewing turns them on again.
    for (QAction *a : m_form->popupMenu()->actions())
        if (kWritingActions.contains(a->objectName()))
            a->setEnabled(false);
    m_form->statusLine()->setNote(
        QStringLiteral(
            "正在查看备份 %1（只读）：数据不能修改；在“备份管理”中点“返回当前数据库”回到 %2")
            .arg(name, m_live.isEmpty() ? QStringLiteral("服务器目录的数据库")
                                        : QDir::toNativeSeparators(m_live)));
    for (int r = 0; r < m_entries.size(); ++r)
        fillRow(r);
    updateButtons();
}

void BackupDialog::endViewing()
{
    // m_live is left as it is; viewSelected sets it anew on the next first look.
    m_viewed.clear();
    m_viewedName.clear();
    QTabWidget *pages = m_form->pageControl();
    for (const QString &tab : kLiveOnlyTabs) {
        const int index = pages->indexOf(pages->findChild<QWidget *>(tab));
        if (index < 0)
            continue;
        pages->setTabEnabled(index, true);
        pages->setTabToolTip(index, QString());
    }
    for (QAction *a : m_form->popupMenu()->actions())
        if (kWritingActions.contains(a->objectName()))
            a->setEnabled(true);
    for (int r = 0; r < m_entries.size(); ++r)
        fillRow(r);
    updateButtons();
}
