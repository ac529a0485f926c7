#pragma once
// The side panel of the suit tab (RzSizePanel2): "附加属性设置" with one
// control per suit attribute, the suit's skills (DBGridEh6) and the buttons
// under them. Each control names its column by its hint (tool tip and the
// property "column"); while the side-panel flag is set, a change of a control
// writes that one column of the current suit.
#include <QList>
#include <QWidget>

class DataGrid;
class Dataset;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

class SuitSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int OpenWidth = 430;
    SuitSidePanel(Dataset *suits, Dataset *skills, QWidget *parent = nullptr);

    QToolButton *HotSpot = nullptr;
    QGroupBox *GroupBoxGroupItem = nullptr;
    QList<QSpinBox *> Abi;  // Abi1 … Abi24
    QList<QCheckBox *> Flag;  // Flag1 … Flag16
    QCheckBox *Show1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLineEdit *GroupName = nullptr;
    QLineEdit *GroupHint = nullptr;
    QSpinBox *ZBFColor = nullptr;
    QSpinBox *SXColor = nullptr;
    QLabel *ZBFColorLabel = nullptr;
    QLabel *SXColorLabel = nullptr;
    DataGrid *DBGridEh6 = nullptr;
    QPushButton *Button16 = nullptr;  // "新增技能"
    QPushButton *Button14 = nullptr;  // "新增套装"
    QPushButton *SuitesSave = nullptr;  // "保存数据"

    // The side-panel flag: edits reach the table only while it is set.
    bool flag() const { return m_flag; }
    void setFlag(bool on) { m_flag = on; }
    // Sets every control from the current suit (the caller clears the flag first).
    void fillFrom(const Dataset &suits);
    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    // Write back one column (each control's change handler).
    void AbiChange(QSpinBox *spin);
    void FlagClick(QCheckBox *box);
    void RadioButtonClick(QRadioButton *button);
    void SuitesStringChange(QLineEdit *edit);
    void ColorChange(QSpinBox *spin);

signals:
    void collapsedChanged(bool collapsed);

private:
    QWidget *buildAttributes();
    QLayout *buildTexts();
    QLayout *buildColours();
    QLayout *buildAbilities();
    QLayout *buildFlags();
    QLayout *buildShowOptions();
    void writeBack(const QString &column, const QVariant &value);
    static void paintPreview(QLabel *label, int index);

    Dataset *m_suits;
    Dataset *m_skills;
    QWidget *m_body = nullptr;
    bool m_flag = false;
    bool m_collapsed = false;
};
