#pragma once
// SuitSkillAddDialog "技能添加": adds skills to the current suit. The grid lists the game's
// skills (SuitesSkillQuery1); a click takes a skill, "添加" appends it with the
// three values to the suit skill table (at most 30, no skill twice) and joins
// the skills into the suit. The dialog stays open for further additions.
#include <QDialog>
#include <QSet>
#include <functional>

class DataGrid;
class Dataset;
class QLineEdit;
class QPushButton;
class QSpinBox;

class SuitSkillAddDialog : public QDialog {
    Q_OBJECT
public:
    // join writes the suit skill table back into the current suit's 技能.
    SuitSkillAddDialog(Dataset *skillQuery, Dataset *suitSkills, std::function<void()> join,
                       QWidget *parent = nullptr);

    DataGrid *DBGridEh1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QSpinBox *SpinEdit1 = nullptr;  // "等级："
    QSpinBox *SpinEdit2 = nullptr;  // "威力："
    QSpinBox *SpinEdit3 = nullptr;  // "抗伤："
    QPushButton *Button1 = nullptr;  // "添加"
    QPushButton *Button2 = nullptr;  // "取消"

    // Prepares the dialog as it is shown: fresh skill list, empty fields.
    void FormShow();
    void DBGridEh1CellClick();
    void Button1Click();
    void Button2Click() { reject(); }
    qint32 chosenId() const { return m_id; }

protected:
    void showEvent(QShowEvent *ev) override;

private:
    Dataset *m_query;
    Dataset *m_skills;
    std::function<void()> m_join;
    QSet<qint32> m_present;
    qint32 m_id = -1;
};
