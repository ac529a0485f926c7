/*
 * Shows a run's preview before anything is written. At the top are the counts and an outcome
 * filter. A horizontal splitter holds the file table, seen through a proxy filtered on outcome,
 * beside the picked file's lines. A vertical splitter puts the report below them, above Write and
 * Cancel. The dialog owns m_preview, and the files model points into it. Picking a row maps it
 * through the proxy to m_preview.files and hands that entry to the lines model. takePreview
 * detaches both models before moving the preview out, so neither is left pointing at the
 * moved-from object.
 */
#include "droppreviewdialog.h"

#include "previewmodels.h"
#include "runundo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QTableView *makeView(const char *name, QWidget *parent)
{
    // Read-only tables where a click picks one whole row, which the preview uses to pick one file.
    auto *v = new QTableView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setWordWrap(false);
    v->verticalHeader()->hide();
    // A fixed row height: a whole server's files list at once.
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 6);
    return v;
}

}  // namespace

QString DropPreviewDialog::summary(const RunPreview &p)
{
    QString text =
        RunCaption(p.run) + QStringLiteral("（") + RunRule(p.run) + QStringLiteral("）：");
    // New files are counted here from the per-file entries: a file that did not exist and whose
    // outcome is Changes. The preview carries no total for them.
    int created = 0;
    for (const PreviewFile &f : p.files)
        created += (!f.existed && f.outcome() == PreviewFile::Outcome::Changes) ? 1 : 0;
    text += QStringLiteral("将修改 %1 个文件").arg(p.filesChanged);
    if (created > 0)
        text += QStringLiteral("（其中新建 %1 个）").arg(created);
    text += QStringLiteral("、%1 行；不变 %2 个文件；拒绝 %3 个文件")
                .arg(p.linesChanged)
                .arg(p.filesUnchanged)
                .arg(p.filesRefused);
    // Refused lines are reported only for an adjustment run. The batch-add counts below appear
    // only for a batch-add run.
    if (p.run.kind == JournalKind::Adjust)
        text += QStringLiteral("、报错 %1 行").arg(p.linesRefused);
    text += QStringLiteral("。");
    if (p.run.kind == JournalKind::BatchAdd) {
        text += QStringLiteral("写入后：修改总数:%1 修改成功数:%2 失败数：%3。")
                    .arg(p.batchAdd.total)
                    .arg(p.batchAdd.successes)
                    .arg(p.batchAdd.failures);
    }
    if (!p.report.isEmpty())
        text += QStringLiteral("报告 %1 行见下方，写入时一并生成。").arg(p.report.size());
    return text;
}

DropPreviewDialog::DropPreviewDialog(RunPreview preview, QWidget *parent)
    : QDialog(parent), m_preview(std::move(preview))
{
    setObjectName(QStringLiteral("DropPreview"));
    const bool adjust = m_preview.run.kind == JournalKind::Adjust;
    setWindowTitle(adjust ? QStringLiteral("爆率调整预览") : QStringLiteral("爆率添加预览"));
    // Blocks input to the parent window while open, not to the whole application.
    setWindowModality(Qt::WindowModal);

    // Made in the order the tab key visits them.
    buildSummary();
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    buildFileList(split);
    QWidget *linesBox = buildLines(split);
    // Adding both explicitly fixes the file list at index 0 and the lines at index 1, which the
    // stretch factors refer to. Extra width is then shared 2 to 5 between them.
    split->addWidget(m_fileView);
    split->addWidget(linesBox);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 5);
    buildReport();
    buildButtons();
    layOut(split);
    connectControls();

    // Falls back to the dialog's own screen when there is no parent. The size is at most 1200×680,
    // shrunk to leave 40 and 60 pixels of that screen free.
    const QRect screen = (parent ? parent->screen() : this->screen())->availableGeometry();
    resize(qMin(1200, screen.width() - 40), qMin(680, screen.height() - 60));
    // Runs after connectControls, so selecting the row emits currentRowChanged and showFile fills
    // the lines at once.
    showFirstChange();
}

void DropPreviewDialog::buildSummary()
{
    m_summary = new QLabel(summary(m_preview), this);
    m_summary->setObjectName(QStringLiteral("PreviewSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_show = new QComboBox(this);
    m_show->setObjectName(QStringLiteral("PreviewFilter"));
    m_show->addItems({QStringLiteral("全部文件"), QStringLiteral("将修改"), QStringLiteral("不变"),
                      QStringLiteral("拒绝")});
}

void DropPreviewDialog::buildFileList(QSplitter *split)
{
    // The model keeps a pointer to m_preview, so m_preview must stay in place until takePreview
    // detaches it.
    m_files = new PreviewFilesModel(&m_preview, this);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_files);
    // The filter compares the outcome value of each row as text, which filterChanged matches with
    // an anchored pattern.
    m_filter->setFilterRole(PreviewFilesModel::OutcomeRole);
    m_fileView = makeView("PreviewFiles", split);
    m_fileView->setModel(m_filter);
    m_fileView->horizontalHeader()->setSectionResizeMode(PreviewFilesModel::File,
                                                         QHeaderView::Stretch);
    // The counts are short: the names of the files get the room.
    for (int c = PreviewFilesModel::Outcome; c < m_files->columnCount(); ++c)
        m_fileView->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

QWidget *DropPreviewDialog::buildLines(QSplitter *split)
{
    auto *linesBox = new QWidget(split);
    auto *linesLayout = new QVBoxLayout(linesBox);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    m_fileTitle = new QLabel(QStringLiteral("选择左侧的文件，查看其调整前后的内容"), linesBox);
    m_fileTitle->setObjectName(QStringLiteral("PreviewFileTitle"));
    m_fileTitle->setWordWrap(true);
    m_lines = new PreviewLinesModel(this);
    m_lineView = makeView("PreviewLines", linesBox);
    m_lineView->setModel(m_lines);
    QHeaderView *h = m_lineView->horizontalHeader();
    h->setSectionResizeMode(PreviewLinesModel::OldText, QHeaderView::Stretch);
    h->setSectionResizeMode(PreviewLinesModel::NewText, QHeaderView::Stretch);
    for (int c : {int(PreviewLinesModel::Number), int(PreviewLinesModel::OldRate),
                  int(PreviewLinesModel::NewRate)})
        h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    linesLayout->addWidget(m_fileTitle);
    linesLayout->addWidget(m_lineView, 1);
    return linesBox;
}

void DropPreviewDialog::buildReport()
{
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(QStringLiteral("PreviewReport"));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_report->setPlainText(m_preview.report.isEmpty() ? QStringLiteral("（没有报告行）")
                                                      : m_preview.report.join(u'\n'));
}

void DropPreviewDialog::buildButtons()
{
    m_write = new QPushButton(QStringLiteral("写入"), this);
    m_write->setObjectName(QStringLiteral("PreviewWrite"));
    m_write->setToolTip(
        QStringLiteral("按此预览写入；预览后被其他程序修改的文件保持不变，并写入报告"));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("PreviewCancel"));
    // Enter presses Cancel, so nothing is written by accident.
    m_cancel->setDefault(true);
}

void DropPreviewDialog::layOut(QSplitter *split)
{
    auto *top = new QHBoxLayout;
    top->addWidget(m_summary, 1);
    top->addWidget(new QLabel(QStringLiteral("显示："), this));
    top->addWidget(m_show);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_write);
    buttons->addWidget(m_cancel);
    // The report shares the height with the files and their lines: an empty
    // one takes a line, a long one can be given more by dragging.
    auto *reportBox = new QWidget(this);
    auto *reportLayout = new QVBoxLayout(reportBox);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    reportLayout->addWidget(new QLabel(QStringLiteral("报告："), reportBox));
    reportLayout->addWidget(m_report, 1);
    auto *rows = new QSplitter(Qt::Vertical, this);
    rows->setChildrenCollapsible(false);
    rows->addWidget(split);
    rows->addWidget(reportBox);
    rows->setStretchFactor(0, 1);
    rows->setStretchFactor(1, 0);
    // The report gets at least two lines. Its starting height is four lines when empty, otherwise
    // its line count capped at 6, plus 3. For example, 10 report lines give 9 line heights. The
    // splitter scales the 10000 down, so the upper part takes the rest.
    const int line = m_report->fontMetrics().lineSpacing();
    m_report->setMinimumHeight(line * 2 + 8);
    const int reportHeight = m_preview.report.isEmpty()
                                 ? line * 4
                                 : line * int(qMin<qsizetype>(m_preview.report.size(), 6) + 3);
    rows->setSizes({10000, reportHeight});
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(rows, 1);
    outer->addLayout(buttons);
}

void DropPreviewDialog::connectControls()
{
    connect(m_write, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_show, &QComboBox::currentIndexChanged, this, &DropPreviewDialog::filterChanged);
    // Follows the current row rather than the selection, so keyboard moves also update the lines.
    connect(m_fileView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showFile(current); });
}

// The first file the run changes is shown at once.
void DropPreviewDialog::showFirstChange()
{
    // Walks the proxy's rows; at construction the filter is still empty, so every file is visited.
    // When no file changes, nothing is selected and the title keeps its prompt.
    for (int r = 0; r < m_filter->rowCount(); ++r) {
        const QModelIndex i = m_filter->index(r, 0);
        if (i.data(PreviewFilesModel::OutcomeRole).toInt() == int(PreviewFile::Outcome::Changes)) {
            m_fileView->setCurrentIndex(i);
            break;
        }
    }
}

DropPreviewDialog::~DropPreviewDialog() = default;

RunPreview DropPreviewDialog::takePreview()
{
    // Both models are detached before the move, so neither reads from the moved-from preview
    // afterwards.
    m_lines->show(nullptr);
    m_files->setPreview(nullptr);
    return std::move(m_preview);
}

void DropPreviewDialog::showFile(const QModelIndex &proxyIndex)
{
    // An invalid proxy index (no current row, or one filtered away) maps to an invalid source
    // index, which clears the lines and the title.
    const QModelIndex i = m_filter->mapToSource(proxyIndex);
    // The source model's rows are taken to be in the same order as m_preview.files.
    const PreviewFile *f = i.isValid() ? &m_preview.files.at(i.row()) : nullptr;
    m_lines->show(f);
    if (!f) {
        m_fileTitle->clear();
        return;
    }
    QString title = f->path + QStringLiteral("  —  ") + PreviewFilesModel::outcomeText(*f);
    if (f->refused)
        title += QStringLiteral("：") + f->why;
    // Only mentioned when the run writes the same file more than once.
    if (f->writes > 1)
        title += QStringLiteral("（本次运行写入 %1 次）").arg(f->writes);
    m_fileTitle->setText(title);
}

void DropPreviewDialog::filterChanged(int index)
{
    // 1: changes, 2: unchanged, 3: refused; 0: every file.
    static const PreviewFile::Outcome outcomes[] = {PreviewFile::Outcome::Changes,
                                                    PreviewFile::Outcome::Unchanged,
                                                    PreviewFile::Outcome::Refused};
    // Index 0, or -1 when the combo is cleared, gives an empty pattern that shows every file. The
    // anchors keep a value such as 1 from also matching 10 or 21.
    m_filter->setFilterRegularExpression(
        index <= 0 ? QString() : QStringLiteral("^%1$").arg(int(outcomes[index - 1])));
}
