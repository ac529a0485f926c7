#pragma once
// The record view: the current row of a Dataset turned on its side, one line
// per column with its label and its value. The value is editable; typing puts
// the dataset into edit state just as the table grid does, and the row is
// written when it is posted.
#include <QAbstractTableModel>
#include <QTableView>
#include <QVector>

class Dataset;

class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordModel(QObject *parent = nullptr);
    void setDataset(Dataset *ds);
    Dataset *dataset() const { return m_ds; }
    // The dataset column shown on a line (-1 out of range).
    int datasetColumn(int line) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    void rebuild();
    void valuesChanged();

    Dataset *m_ds = nullptr;
    QVector<int> m_columns;  // visible dataset columns, in order
};

class RecordView : public QTableView {
    Q_OBJECT
public:
    explicit RecordView(QWidget *parent = nullptr);
    void setDataset(Dataset *ds);
    RecordModel *recordModel() const { return m_model; }
    // Sets the width of every column (label and value).
    void setColumnWidths(int width);

private:
    RecordModel *m_model;
};
