#pragma once
// ExportDialog "导出数据": writes one game table as text (tableexport.h). Its seven
// settings are stored the moment they change and loaded, without writing back,
// every time it is shown.
#include "tableexport.h"

#include <QDialog>

class DirectoryEdit;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class GameData;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportDialog(GameData *dm, QWidget *parent = nullptr);

    // The main window picks the table of its active page (0 items, 1 monsters,
    // 2 skills); any other page leaves the choice as it is.
    void chooseTableForPage(int pageIndex);

    void FormShow();
    void AddModeClick(int tag);
    void Edit1Change();
    void Edit2Change();
    void Button1Click();
    void Button2Click();
    void OutModeClick(int tag);
    void OutTypeClick(int tag);
    void Button3Click();

    // The options the controls describe now; false when no table is chosen.
    bool currentOptions(ExportOptions &o) const;

protected:
    void showEvent(QShowEvent *ev) override;

private:
    void createTableChoice();
    void createNameListTexts();
    void createModeAndType();
    void createFolderAndOptions();
    void arrangeGroups();
    void connectHandlers();
    void setAddModeEnabled(int mode, bool withButtons);
    QRadioButton *radio(const QString &name, const QString &text, int tag, QWidget *parent);

    GameData *m_dm;
    bool m_loading = false;

    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5, *GroupBox6, *GroupBox8;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QLineEdit *Edit1, *Edit2;
    QPushButton *Button1, *Button2, *Button3;
    QRadioButton *RadioButton5, *RadioButton6, *RadioButton7;
    QRadioButton *RadioButton8, *RadioButton9;
    QRadioButton *RadioButton10, *RadioButton11, *RadioButton12;
    QRadioButton *DataType1, *DataType2;
    DirectoryEdit *JvDirectoryEdit1;
    QCheckBox *CheckBox1, *CheckBox2;
};
