#pragma once
// TForm11 "执行SQL查询语句（增删改）": the preset list and a statement editor;
// "执行" backs the database up and runs the text (sqlconsole.h).
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TDataModule1;

class TForm11 : public QDialog {
    Q_OBJECT
public:
    explicit TForm11(TDataModule1 *dm, QWidget *parent = nullptr);

    void FormCreate();
    // row: 0-based row of the preset list.
    void NextGrid1CellDblClick(int row);
    void Button1Click();
    void Button2Click();

private:
    void buildPresetGrid();
    void buildMemos();
    void buildLayout();

    TDataModule1 *m_dm;
    QTableWidget *NextGrid1;
    QPlainTextEdit *Memo1;
    QPlainTextEdit *Memo2;  // preset captions, one a line (hidden)
    QPlainTextEdit *Memo3;  // preset statements, one a line (hidden)
    QLabel *Label1;
    QPushButton *Button1;
    QPushButton *Button2;
};
