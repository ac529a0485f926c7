#pragma once
// The preview of a bulk drop-rate run before it writes: how many files and
// lines it changes, leaves as they are and refuses, the lines of its report,
// and for any file picked, its lines before and after side by side with the
// changed rates marked. "写入" writes exactly this run (the owner does it when
// the dialog is accepted); "取消" writes nothing.
#include <QDialog>

#include "runpreview.h"

class PreviewFilesModel;
class PreviewLinesModel;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;

class DropPreviewDialog : public QDialog {
    Q_OBJECT
public:
    DropPreviewDialog(RunPreview preview, QWidget *parent = nullptr);
    ~DropPreviewDialog() override;

    const RunPreview &preview() const { return m_preview; }
    // The preview, to be written after the dialog closed (the dialog shows none then).
    RunPreview takePreview();

    // The counts in words (the summary line).
    static QString summary(const RunPreview &preview);

private:
    void buildSummary();
    void buildFileList(QSplitter *split);
    QWidget *buildLines(QSplitter *split);
    void buildReport();
    void buildButtons();
    void layOut(QSplitter *split);
    void connectControls();
    void showFirstChange();
    void showFile(const QModelIndex &proxyIndex);
    void filterChanged(int index);

    RunPreview m_preview;
    PreviewFilesModel *m_files = nullptr;
    PreviewLinesModel *m_lines = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_fileTitle = nullptr;
    QComboBox *m_show = nullptr;
    QTableView *m_fileView = nullptr;
    QTableView *m_lineView = nullptr;
    QPlainTextEdit *m_report = nullptr;
    QPushButton *m_write = nullptr;
    QPushButton *m_cancel = nullptr;
};
