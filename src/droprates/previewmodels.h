#pragma once
// The two lists of the preview window: the files a run reads (what becomes of
// each), and one file's lines side by side, before and after.
#include <QAbstractTableModel>
#include <QList>

#include "runpreview.h"

class PreviewFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { File, Outcome, LinesChanged, LinesRefused, ColumnCount };
    // The role that gives a row's PreviewFile::Outcome as an int (for filters).
    static constexpr int OutcomeRole = Qt::UserRole + 1;

    explicit PreviewFilesModel(const RunPreview *preview, QObject *parent = nullptr);
    // Shows another preview (none for nullptr).
    void setPreview(const RunPreview *preview);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    static QString outcomeText(const PreviewFile &file);

private:
    const RunPreview *m_preview;
};

class PreviewLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, OldText, OldRate, NewText, NewRate, ColumnCount };

    explicit PreviewLinesModel(QObject *parent = nullptr);

    // Shows file's lines (none for nullptr).
    void show(const PreviewFile *file);
    const QList<PreviewRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<PreviewRow> m_rows;
};
