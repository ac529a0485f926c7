#pragma once
// BatchFillDialog, the batch fill dialog ("批量增减数据"): a base value and a step fill
// the selected cells of one numeric column with base, base+step, …
#include <QDialog>
#include <QDoubleSpinBox>
#include <QList>
#include <QStringList>

class DataGrid;
class Dataset;
class QLabel;
class QPushButton;

// A whole-number box over ±9999999999999. Typed keys other than the digits,
// "-" and backspace are dropped (editing keys such as the arrows still work).
class TRzSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TRzSpinEdit(QWidget *parent = nullptr);
    qint64 intValue() const { return qint64(value()); }

protected:
    void keyPressEvent(QKeyEvent *ev) override;
};

class BatchFillDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchFillDialog(QWidget *parent = nullptr);

    // What the next fill writes: the view, its column and its shown rows, top to
    // bottom; "确定" writes one value for each of these rows.
    void setTarget(Dataset *view, int column, const QList<int> &rows);
    // The values of the selection while the dialog is open, the new values after "确定".
    QStringList valueList() const { return m_values; }

    void FormCreate();
    void FormShow();
    void FormClose();
    void Button1Click();  // "确定": fill and close; an error leaves the dialog open
    void Button2Click();  // "取消": empties SelectList, writes nothing

    QLabel *Label1 = nullptr;
    TRzSpinEdit *RzSpinEdit1 = nullptr;
    QLabel *Label2 = nullptr;
    TRzSpinEdit *RzSpinEdit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

protected:
    void showEvent(QShowEvent *ev) override;

private:
    Dataset *m_view = nullptr;
    int m_column = -1;
    QList<int> m_rows;
    QStringList m_values;
};

// The menu part ("批量增减数据", N8Click): checks the grid's selection (a numeric
// column, one column only; the refusals are shown), stores the selection text in
// Setup().SelectList and points the dialog at the cells. The user's clipboard is
// not used at all. Returns true when the dialog should be shown.
bool PrepareBatchFill(DataGrid *grid, BatchFillDialog *form);
