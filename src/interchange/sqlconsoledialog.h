#pragma once
// SqlConsoleDialog "执行SQL查询语句（增删改）": the preset list and a statement editor;
// "执行" backs the database up and runs the text (sqlconsole.h).
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class GameData;

class SqlConsoleDialog : public QDialog {
    Q_OBJECT
public:
    explicit SqlConsoleDialog(GameData *dm, QWidget *parent = nullptr);

    void FormCreate();
    // row: 0-based row of the preset list.
    void NextGrid1CellDblClick(int row);
    void Button1Click();
    void Button2Click();

private:
    void buildPresetGrid();
    void buildMemos();
    void buildLayout();

    GameData *m_dm;
    QTableWidget *NextGrid1;
    QPlainTextEdit *Memo1;
    QPlainTextEdit *Memo2;  // preset captions, one a line (hidden)
    QPlainTextEdit *Memo3;  // preset statements, one a line (hidden)
    QLabel *Label1;
    QPushButton *Button1;
    QPushButton *Button2;
};
