/*
 * Builds and runs the preview of a bulk table change. The constructor asks the TableChange for one
 * line more than kShownLines to learn whether the list is cut, puts the counts in words over a
 * read-only five-column table, and adds the write and cancel buttons, with cancel as the default.
 * confirm() either runs the dialog modally or, when a test has queued an action, shows it without
 * an event loop of its own and reads the answer from the dialog's visibility and result. The
 * queued actions sit in one static deque shared by every dialog, and each confirm call takes at
 * most one of them from the front.
 */
#include "changepreviewdialog.h"

#include "tablechange.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <deque>

namespace {

// The queue is a function-local static, so it is created on first use and outlives every dialog;
// setNextAction appends at the back and confirm takes from the front, so actions answer previews
// in the order they were set.
std::deque<std::function<void(ChangePreviewDialog &)>> &nextActions()
{
    static std::deque<std::function<void(ChangePreviewDialog &)>> actions;
    return actions;
}

QTableWidgetItem *item(const QString &text)
{
    auto *it = new QTableWidgetItem(text);
    // The flags leave out ItemIsEditable, so no cell can be edited even apart from the view's own
    // edit triggers.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    it->setToolTip(text);
    return it;
}

// One row for each line: its row, its key, the field (or what became of the
// whole record) and the values before and after.
void fillLines(QTableWidget *view, const QList<TableChange::Line> &lines)
{
    for (int r = 0; r < lines.size(); ++r) {
        const TableChange::Line &l = lines[r];
        QString column = l.column;
        // A line for a whole inserted or deleted record shows a label in the field column in place
        // of a field name.
        if (l.kind == TableChange::Line::Inserted)
            column = QStringLiteral("新增记录");
        else if (l.kind == TableChange::Line::Deleted)
            column = QStringLiteral("删除记录");
        view->setItem(r, 0, item(QString::number(l.rowId)));
        view->setItem(r, 1, item(l.key));
        view->setItem(r, 2, item(column));
        view->setItem(r, 3, item(l.before));
        view->setItem(r, 4, item(l.after));
    }
    view->resizeColumnsToContents();
    // Old and new side by side, equally wide, where both have something to
    // show; rows only added or only deleted give their one side the room. A
    // long value shows whole in its tip.
    bool anyBefore = false, anyAfter = false;
    for (const TableChange::Line &l : lines) {
        anyBefore = anyBefore || !l.before.isEmpty();
        anyAfter = anyAfter || !l.after.isEmpty();
    }
    // Column 3 stretches when any line has an old value and column 4 when any has a new value;
    // when neither has any text, both stretch. Example: only inserted rows gives anyBefore false
    // and anyAfter true, so only column 4 stretches and column 3 keeps its content width.
    for (int c : {3, 4})
        if ((c == 3 ? anyBefore : anyAfter) || !(anyBefore || anyAfter))
            view->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
}

}  // namespace

QString ChangePreviewDialog::summary(TableChange &change)
{
    QStringList parts;
    // A count adds a part only when it is not zero: 0 changed, 5 deleted and 2 inserted gives two
    // parts, joined behind the prefix into the second example of the header.
    if (const int n = change.changedRowCount())
        parts << QStringLiteral("修改 %1 条记录").arg(n);
    if (const int n = change.deletedRowCount())
        parts << QStringLiteral("删除 %1 条记录").arg(n);
    if (const int n = change.insertedRowCount())
        parts << QStringLiteral("新增 %1 条记录").arg(n);
    // When all three counts are zero, a fixed sentence replaces the empty join.
    if (parts.isEmpty())
        return QStringLiteral("没有记录需要修改");
    return QStringLiteral("将") + parts.join(QStringLiteral("，"));
}

ChangePreviewDialog::ChangePreviewDialog(TableChange &change, const QStringList &notes,
                                         const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangePreview"));
    setWindowTitle(title);
    resize(780, 480);

    // One line more than shown tells whether the list is cut.
    QList<TableChange::Line> lines = change.lines(kShownLines + 1);
    // With kShownLines at 200, getting 201 lines means the change has more; the extra line is
    // dropped so the table holds exactly 200.
    const bool cut = lines.size() > kShownLines;
    if (cut)
        lines.resize(kShownLines);

    QString text = summary(change);
    if (cut)
        text += QStringLiteral("（下面列出前 %1 项）").arg(kShownLines);
    buildLabels(text, notes);
    m_lines = new QTableWidget(int(lines.size()), 5, this);
    m_lines->setObjectName(QStringLiteral("PreviewLines"));
    m_lines->setHorizontalHeaderLabels({QStringLiteral("rowid"), QStringLiteral("ClassID"),
                                        QStringLiteral("字段"), QStringLiteral("原值"),
                                        QStringLiteral("新值")});
    m_lines->verticalHeader()->hide();
    m_lines->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fillLines(m_lines, lines);
    buildButtons();
    layOut();
}

void ChangePreviewDialog::buildLabels(const QString &summaryText, const QStringList &notes)
{
    m_summary = new QLabel(summaryText, this);
    m_summary->setObjectName(QStringLiteral("PreviewSummary"));

    m_notes = new QLabel(notes.join(u'\n'), this);
    m_notes->setObjectName(QStringLiteral("PreviewNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setVisible(!notes.isEmpty());
}

void ChangePreviewDialog::buildButtons()
{
    m_write = new QPushButton(QStringLiteral("写入"), this);
    m_write->setObjectName(QStringLiteral("PreviewWrite"));
    // Without auto-default, the write button does not become the default when it takes focus, so
    // Enter keeps going to cancel.
    m_write->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("PreviewCancel"));
    // Enter must not write a bulk change by accident.
    m_cancel->setDefault(true);
    connect(m_write, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ChangePreviewDialog::layOut()
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_write);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_notes);
    layout->addWidget(m_lines, 1);
    layout->addLayout(buttons);
}

bool ChangePreviewDialog::confirm(QWidget *parent, TableChange &change, const QStringList &notes,
                                  const QString &title)
{
    ChangePreviewDialog dialog(change, notes, title, parent);
    auto &actions = nextActions();
    if (!actions.empty()) {
        // The action is moved out and popped before it runs, so an action that sets another or
        // opens another preview finds the queue without itself.
        const auto act = std::move(actions.front());
        actions.pop_front();
        dialog.show();
        act(dialog);
        // Clicking either button calls accept or reject, which hide the dialog and set its result;
        // a dialog that is still visible was left unanswered and counts as no, and a hidden one
        // counts as yes only when it was accepted.
        const bool yes = !dialog.isVisible() && dialog.result() == QDialog::Accepted;
        // The dialog is hidden before it goes out of scope, also when the action left it open.
        dialog.hide();
        return yes;
    }
    // Application modality is set before exec, so the operator can reach no other window until the
    // dialog answers.
    dialog.setWindowModality(Qt::ApplicationModal);
    return dialog.exec() == QDialog::Accepted;
}

void ChangePreviewDialog::setNextAction(std::function<void(ChangePreviewDialog &)> act)
{
    nextActions().push_back(std::move(act));
}

void ChangePreviewDialog::answerNext(bool write)
{
    setNextAction(
        [write](ChangePreviewDialog &d) { (write ? d.writeButton() : d.cancelButton())->click(); });
}

int ChangePreviewDialog::pendingActions()
{
    return int(nextActions().size());
}

void ChangePreviewDialog::clearActions()
{
    nextActions().clear();
}
