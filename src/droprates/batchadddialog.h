#pragma once
// BatchAddDialog "爆率添加": writes one block of drop lines into the drop-rate files of
// many monsters at once, appending, overwriting or only creating.
#include <QDialog>

#include "maintenance.h"

class DataGrid;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QSplitter;
struct RunPreview;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class GameData;

class BatchAddDialog : public QDialog {
    Q_OBJECT
public:
    BatchAddDialog(GameData *dm, QWidget *parent = nullptr);

    BatchAddMode mode() const;

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void DBGridEh4DblClick();

protected:
    void showEvent(QShowEvent *ev) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QGroupBox *buildMonsterList(QSplitter *split);
    // A titled box of one text field, one name or line a line.
    QGroupBox *buildMemoBox(const QString &title, const char *name, const QString &placeholder,
                            QSplitter *split, QPlainTextEdit **memo);
    // How the lines go into a file, the preview choice and the run button.
    QHBoxLayout *buildModeRow();
    void connectControls();
    // Appends a name to Memo2 unless a line already equals it (ASCII case aside).
    void addName(const QString &name);
    // The preview of the add and, on "写入", that add.
    void showPreview(RunPreview &&preview);

    GameData *m_dm;
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QPushButton *Button1 = nullptr;
    QCheckBox *CheckBoxPreview = nullptr;
    DataGrid *DBGridEh4 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
};
