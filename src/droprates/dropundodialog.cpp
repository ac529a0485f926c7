/*
 * Lists the kept bulk runs for one server root and undoes the one selected. refresh reads the runs
 * from the report folder into m_runs and fills one table row per run, in the same order, so the
 * current row indexes m_runs. UndoSelectedClick plans the undo, asks through confirmUndo, restores
 * the files under a progress dialog, then emits filesRewritten, refreshes the list and reports
 * through reportUndo.
 */
#include "dropundodialog.h"

#include "errors.h"
#include "guard.h"
#include "maintenance.h"
#include "messages.h"
#include "paneutil.h"
#include "serverpaths.h"
#include "shell.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// How many names a box lists before "…" (the report has them all).
constexpr int kNamesShown = 8;

// With 10 names the first 8 are joined and "…" follows; with 8 or fewer they are all listed with
// no ellipsis.
QString someNames(const QStringList &names)
{
    QString text = names.mid(0, kNamesShown).join(QStringLiteral("、"));
    return names.size() > kNamesShown ? text + QStringLiteral("…") : text;
}

// Says why nothing can be undone, or asks whether to undo: true to go on.
bool confirmUndo(const KeptRun &run, const UndoPlan &plan)
{
    QString text;
    // An empty restore list means only information is shown and the undo does not start.
    if (plan.restore.isEmpty()) {
        text = QStringLiteral("没有可撤销的文件：该次运行写入的文件都已恢复原样或此后被修改。");
        if (!plan.changedSince.isEmpty())
            text += QStringLiteral("\n此后被修改的文件：") + someNames(plan.changedSince);
        Messages::instance().information(text);
        return false;
    }
    text = QStringLiteral("将把 %1 个文件恢复为该次运行（%2 %3）之前的内容。")
               .arg(plan.restore.size())
               .arg(run.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), RunCaption(run.run));
    if (!plan.changedSince.isEmpty())
        text += QStringLiteral("\n%1 个文件此后已被修改，保持不变：%2")
                    .arg(plan.changedSince.size())
                    .arg(someNames(plan.changedSince));
    text += QStringLiteral("\n恢复前会先保存这些文件现在的内容，撤销本身也可以再撤销。是否继续？");
    return Messages::instance().question(QStringLiteral("撤销本次调整"), text,
                                         Messages::Ok | Messages::Cancel) == Messages::Ok;
}

// What the undo did; the files it left as they were in a report opened beside.
void reportUndo(const UndoResult &result)
{
    QString done = QStringLiteral("撤销完成！已恢复 %1 个文件").arg(result.restored);
    // Files changed since the run are listed with a note; failed entries go into the report as
    // they stand.
    const QStringList left = result.changedSince + result.failed;
    if (!left.isEmpty()) {
        done +=
            QStringLiteral("；%1 个文件此后已被修改、%2 个文件无法写回，均保持不变（清单见 %3）")
                .arg(result.changedSince.size())
                .arg(result.failed.size())
                .arg(QString::fromUtf16(kUndoReport));
    }
    Messages::instance().information(done);
    if (!left.isEmpty()) {
        QStringList lines;
        for (const QString &rel : result.changedSince)
            lines.append(rel + QStringLiteral(": 此后已被修改，保持不变"));
        lines += result.failed;
        // The report is written to the report folder under kUndoReport, and the file
        // WriteDropReport returns is opened in the text editor.
        Shell::instance().openInEditor(
            WriteDropReport(ServerPaths::reportFolder(), QString::fromUtf16(kUndoReport), lines));
    }
}

}  // namespace

DropUndoDialog::DropUndoDialog(const QString &root, QWidget *parent) : QDialog(parent), m_root(root)
{
    setObjectName(QStringLiteral("DropUndo"));
    setWindowTitle(QStringLiteral("撤销本次调整"));
    auto *note = new QLabel(
        QStringLiteral(
            "每次爆率调整、爆率添加和撤销都保存了它改写的文件原来的内容。选择一次运行撤销："
            "仍是该次运行写入内容的文件恢复原样，此后被修改的文件保持不变。"),
        this);
    note->setWordWrap(true);
    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QStringLiteral("UndoRuns"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作"),
                                       QStringLiteral("内容"), QStringLiteral("写入文件数")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_undo = new QPushButton(QStringLiteral("撤销所选"), this);
    m_undo->setObjectName(QStringLiteral("UndoSelected"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("UndoClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_undo);
    buttons->addWidget(close);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(note);
    outer->addWidget(m_list, 1);
    outer->addLayout(buttons);
    resize(760, 420);

    connect(m_undo, &QPushButton::clicked, this, guarded([this] { UndoSelectedClick(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

void DropUndoDialog::refresh()
{
    // m_runs and the table rows share their order; UndoSelectedClick relies on this.
    m_runs = ListKeptRuns(ServerPaths::reportFolder(), m_root);
    m_list->setRowCount(int(m_runs.size()));
    for (int r = 0; r < m_runs.size(); ++r) {
        const KeptRun &run = m_runs.at(r);
        const QStringList cells {run.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 RunCaption(run.run), RunRule(run.run),
                                 QString::number(run.written.size())};
        for (int c = 0; c < cells.size(); ++c)
            m_list->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    // The first row is selected so the button acts at once; with no runs the button is disabled.
    if (!m_runs.isEmpty())
        m_list->selectRow(0);
    m_undo->setEnabled(!m_runs.isEmpty());
}

void DropUndoDialog::UndoSelectedClick()
{
    const int row = m_list->currentRow();
    // No selection, or a row outside m_runs, does nothing.
    if (row < 0 || row >= m_runs.size())
        return;
    // Copied, because refresh below replaces m_runs.
    const KeptRun run = m_runs.at(row);
    UndoPlan plan;
    try {
        // A failed plan leaves every file unchanged, so only the reason is shown, and nothing is
        // thrown.
        plan = PlanUndo(run);
    } catch (const AppError &e) {
        // Nothing has changed: the reason is all there is to say.
        Messages::instance().information(e.text());
        return;
    }
    if (!confirmUndo(run, plan))
        return;

    UndoResult result;
    try {
        // The progress maximum is the number of files to restore.
        DropRatePanes::withProgress(
            window(), QStringLiteral("正在恢复爆率文件…"), plan.restore.size(),
            [&](const std::function<void(int, int)> &progress) {
                result = UndoKeptRun(run, plan, ServerPaths::reportFolder(), progress);
            });
    } catch (...) {
        // Stopped part-way (what the files held could not be kept): what was
        // put back so far is itself kept, and the list shows it.
        emit filesRewritten();
        refresh();
        throw;
    }
    // The editor follows the rewritten files, and the list shows the new kept run of this undo.
    emit filesRewritten();
    refresh();
    reportUndo(result);
}
