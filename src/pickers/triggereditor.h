#pragma once
// TriggerEditor: the trigger editor of the item grid's AniCount column. It
// shows the item's section of the trigger script, lets the user edit it and
// change the item's trigger number, writes the script on "保存" and hands the
// number back to AniCount.
#include "dropdownform.h"
#include "triggerscript.h"

class DataGrid;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class TriggerEditor : public TCustomDropDownFormEh {
    Q_OBJECT
public:
    // serverRoot: where the trigger script lives.
    explicit TriggerEditor(const QString &serverRoot, QWidget *parent = nullptr);

    // Binds the editor to a column of the item grid (edit button, assign-back field).
    static DropDownColumn *bind(DataGrid *grid, const QString &field);

    void CustomDropDownFormEhShow(const DropDownContext &context) override;
    void CustomDropDownFormEhReturnParams(QVariantList &params) override;

    void RzSpinEdit1Change(int value);
    void Button1Click();  // "保存"
    void Button2Click();  // "取消"
    void Button3Click();  // "修改"
    void Button4Click();  // "打开QF文本"
    void Memo1Change();
    void MemoTrim();
    bool CheckFun();

    const TriggerEdit &edit() const { return m_edit; }
    QStringList memoLines() const;

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QSpinBox *RzSpinEdit1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button4 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label3 = nullptr;

private:
    QGroupBox *buildTriggerBox();
    QHBoxLayout *buildNumberRow();
    QGroupBox *buildNoteBox();
    void connectControls();
    void setMemoLines(const QStringList &lines);
    void setNote(const QString &text);

    QString m_root;
    TriggerEdit m_edit;
    bool m_filling = false;  // the program, not the user, is changing the memo or box
};
