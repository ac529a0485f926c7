#pragma once
// The tab "爆率设置": the monster list, the include tree and the editor of the
// selected monster's drop-rate file (every change stored at once), the rate
// adjustment, the drop-file maintenance and the quick-open buttons.
//
// The editor is bound to a file only after that file was loaded; selecting a
// monster without a drop-rate file (or one whose file cannot be read) leaves
// the editor empty and read-only, bound to nothing, so typing can never land in
// another monster's file.
#include <QWidget>

#include "changerate.h"
#include "droprateeditor.h"

class DataGrid;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class TDataModule1;
class TForm4;

class DropRateTab : public QWidget {
    Q_OBJECT
public:
    DropRateTab(TDataModule1 *dm, QWidget *parent = nullptr);
    ~DropRateTab() override;

    const DropRateEditor &editorState() const { return m_editor; }
    TForm4 *form4() const { return Form4; }
    // The operation, operand, range and switches as the controls hold them now.
    RateAdjustment currentAdjustment() const;

    // Handlers (each runs guarded when its control fires).
    void DBGridEh4CellClick(const QModelIndex &index);
    void DBGridEh4DblClick();
    void TreeView1Click();
    void TreeView1DblClick();
    void Memo1Change();
    void Button5Click() { runAdjustment(false); }
    void Button10Click() { runAdjustment(true); }
    void Button8Click();
    void Button7Click();
    void Button6Click();
    void Button20Click();
    void Button21Click();
    void q1Click();
    void N4Click();
    void N6Click();

public slots:
    // The main window calls this when the tab becomes the current one: the
    // monster list is read again so names changed on the monster tab show up.
    void tabEntered();

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void buildUi();
    QWidget *buildListPane();
    QWidget *buildEditorPane();
    QWidget *buildToolPane();
    void connectHandlers();

    QString root() const;
    void selectMonster(const QString &name);
    void showEditorText(const QString &text);
    void showUnbound(const QString &hint);
    void showTree();
    void reloadEditor();
    void setStatus(const QString &text, bool error = false);
    void runAdjustment(bool all);
    AdjustResult adjustWithProgress(const QStringList &names, const RateAdjustment &adj);
    void openReport(const QString &fileName, const QStringList &lines);

    TDataModule1 *m_dm;
    DropRateEditor m_editor;
    bool m_loading = false;       // the program itself fills the editor
    bool m_treeBuilding = false;  // only then may tree nodes expand or collapse

    DataGrid *DBGridEh4 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *q1 = nullptr;
    QAction *N4 = nullptr;
    QAction *N6 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *m_status = nullptr;
    QGroupBox *GroupBox6 = nullptr;
    QDoubleSpinBox *RzSpinEdit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QSpinBox *RzSpinEdit2 = nullptr;
    QSpinBox *RzSpinEdit3 = nullptr;
    QCheckBox *CheckBox24 = nullptr;
    QCheckBox *CheckBox33 = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button10 = nullptr;
    QGroupBox *GroupBox8 = nullptr;
    QPushButton *Button8 = nullptr;
    QPushButton *Button7 = nullptr;
    QPushButton *Button6 = nullptr;
    QGroupBox *GroupBox11 = nullptr;
    QPushButton *Button20 = nullptr;
    QPushButton *Button21 = nullptr;
    TForm4 *Form4 = nullptr;
};
