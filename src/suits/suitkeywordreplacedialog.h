#pragma once
// SuitKeywordReplaceDialog "套装关键字替换": keywords one a line in Memo1, their replacements one
// a line in Memo2; "开始替换" replaces them in the names, slots and notes of the
// suits the grid shows.
#include <QDialog>

class DataGrid;
class QPlainTextEdit;
class QPushButton;

class SuitKeywordReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit SuitKeywordReplaceDialog(DataGrid *suitGrid, QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;  // "被替换关键字"
    QPlainTextEdit *Memo2 = nullptr;  // "替换为"
    QPushButton *Button1 = nullptr;  // "开始替换"

    void Button1Click();

private:
    DataGrid *m_grid;
};
