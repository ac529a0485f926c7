/*
 * The file has two Qt table models for the preview window. PreviewFilesModel reads a RunPreview
 * that it does not own and shows one row per PreviewFile. PreviewLinesModel copies one file's rows
 * from PreviewRows into m_rows. Background colours mark refused, added and changed rows.
 * OutcomeRole exposes each file's outcome as an int for filtering. setPreview and show reset their
 * model, so attached views read everything again.
 */
#include "previewmodels.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

// The colours of what changes: pale enough that the text stays the thing read.
const QColor kChangedRow(255, 246, 204);
// Used for changed lines that had no old line number (oldNumber 0); kChangedRow is used for all
// other changed lines.
const QColor kAddedRow(226, 244, 226);
// The background of a refused file in the file list and of a refused line in the line list.
const QColor kRefused(250, 222, 222);
// The text colour of the new rate, used only on lines whose rate changed.
const QColor kNewRate(0, 96, 160);

// A line as a cell shows it: a TAB becomes visible, a very long line is cut.
QString cellText(const QString &line)
{
    // A 500-character line keeps its first 400 characters and gets "…". Tabs are replaced after
    // the cut, so the cell text can run past 400 characters.
    QString text = line.left(400);
    text.replace(u'\t', QStringLiteral(" ⇥ "));
    return text.size() < line.size() ? text + u'…' : text;
}

}  // namespace

// The preview is not owned: it must stay alive while the model shows it, and nullptr gives zero
// rows.
PreviewFilesModel::PreviewFilesModel(const RunPreview *preview, QObject *parent)
    : QAbstractTableModel(parent), m_preview(preview)
{
}

void PreviewFilesModel::setPreview(const RunPreview *preview)
{
    // The pointer is swapped inside a reset, so views drop the old preview's rows before the new
    // one is read.
    beginResetModel();
    m_preview = preview;
    endResetModel();
}

int PreviewFilesModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no child rows, and no rows without a preview.
    return parent.isValid() || !m_preview ? 0 : int(m_preview->files.size());
}

int PreviewFilesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString PreviewFilesModel::outcomeText(const PreviewFile &file)
{
    switch (file.outcome()) {
    case PreviewFile::Outcome::Changes:
        // existed decides between changing an existing file and creating a new one.
        return file.existed ? QStringLiteral("将修改") : QStringLiteral("将新建");
    case PreviewFile::Outcome::Unchanged: return QStringLiteral("不变");
    case PreviewFile::Outcome::Refused: break;
    }
    // A refused outcome comes here. refused tells a file that failed on its own from one that
    // failed because another file in its group failed.
    return file.refused ? QStringLiteral("拒绝") : QStringLiteral("拒绝（同组文件失败）");
}

QVariant PreviewFilesModel::data(const QModelIndex &index, int role) const
{
    // rowCount() is 0 when there is no preview, so this check also keeps m_preview from being
    // dereferenced while it is null.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PreviewFile &f = m_preview->files.at(index.row());
    if (role == OutcomeRole)
        return int(f.outcome());
    if (role == Qt::BackgroundRole && f.outcome() == PreviewFile::Outcome::Refused)
        return QBrush(kRefused);
    // A refused file's tooltip adds its reason on a new line after the path.
    if (role == Qt::ToolTipRole)
        return f.refused ? f.path + u'\n' + f.why : f.path;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    // Main files show their label; included files show their relative path with the "（被包含）"
    // suffix.
    case File: return f.main ? f.label : f.rel + QStringLiteral("（被包含）");
    case Outcome: return outcomeText(f);
    case LinesChanged: return f.linesChanged;
    case LinesRefused: return f.linesRefused;
    default: break;
    }
    return {};
}

QVariant PreviewFilesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char16_t *const titles[] = {u"文件", u"结果", u"改动行", u"报错行"};
    // Titles follow the order of the Column enum, and any section outside it gives an empty
    // QVariant.
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(titles[section]) : QVariant();
}

PreviewLinesModel::PreviewLinesModel(QObject *parent) : QAbstractTableModel(parent)
{
}

void PreviewLinesModel::show(const PreviewFile *file)
{
    beginResetModel();
    // The rows are copied from PreviewRows, so the model keeps no pointer to file once show
    // returns.
    m_rows = file ? PreviewRows(*file) : QList<PreviewRow>();
    endResetModel();
}

int PreviewLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PreviewLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PreviewLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PreviewRow &r = m_rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        // A line that exists after the run shows its new number; one with newNumber 0 shows its
        // old number instead.
        case Number: return r.newNumber ? r.newNumber : r.oldNumber;
        case OldText: return cellText(r.oldText);
        case OldRate: return r.oldRate;
        // With no new line (newNumber 0), the new-text cell stays empty.
        case NewText: return r.newNumber ? cellText(r.newText) : QString();
        // On a refused line the new-rate cell shows a message instead of a rate, because the line
        // is kept as it was.
        case NewRate: return r.refused ? QStringLiteral("报错，保持原样") : r.newRate;
        default: return {};
        }
    case Qt::ToolTipRole:
        if (r.refused)
            return QStringLiteral("这一行的爆率无法调整，写入报告，保持原样");
        if (column == OldText)
            return r.oldText;
        if (column == NewText)
            return r.newText;
        return {};
    case Qt::BackgroundRole:
        if (r.refused)
            return QBrush(kRefused);
        if (!r.changed)
            return {};
        // A changed line with oldNumber 0 was added and gets kAddedRow; any other changed line
        // gets kChangedRow.
        return QBrush(r.oldNumber == 0 ? kAddedRow : kChangedRow);
    case Qt::ForegroundRole:
        if (r.rateChanged && column == NewRate)
            return QBrush(kNewRate);
        return {};
    case Qt::FontRole:
        // Only the two rate columns turn bold, and only on lines whose rate changed.
        if (r.rateChanged && (column == OldRate || column == NewRate)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == Number)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

QVariant PreviewLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char16_t *const titles[] = {u"行", u"原内容", u"原爆率（几率）", u"新内容",
                                             u"新爆率（几率）"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(titles[section]) : QVariant();
}
