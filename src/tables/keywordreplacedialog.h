#pragma once
// KeywordReplaceDialog, "关键字替换": keywords and their replacements, line for line, in the
// names of the item or the monster table; for monsters the drop-rate files can
// follow the new names.
#include <QDialog>

class Dataset;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class KeywordReplaceDialog : public QDialog {
    Q_OBJECT
public:
    KeywordReplaceDialog(Dataset *items, Dataset *monsters, QWidget *parent = nullptr);

    // N13Click's choice: page 0 (items) ticks "物品", page 1 (monsters) "怪物";
    // false for any other page (the dialog is then not shown).
    bool prepareFor(int page);

    void FormShow();
    void RadioButton1Click();
    void RadioButton2Click();
    void Button1Click();

    QGroupBox *GroupBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *Button1 = nullptr;

protected:
    void showEvent(QShowEvent *ev) override;

private:
    Dataset *m_items;
    Dataset *m_monsters;
};
