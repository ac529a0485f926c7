#pragma once
// The tab "快速打开": buttons for the server's folders and files under the
// version folder (MirPath), sixteen drop buttons of the user's own, and the
// version chooser GroupBox15 that finds server installations on a drive and
// sets MirPath. The server root, the tables and the drop-rate tab never follow
// the chosen version; only this panel does.
#include <QListWidget>
#include <QWidget>

struct TSetup;
class TMyButton;
class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// CheckListBox1: the found installations, each with a check box; reports a
// double-click anywhere in the list, on an entry or not.
class VersionList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *ev) override;
};

class QuickOpenTab : public QWidget {
    Q_OBJECT
public:
    explicit QuickOpenTab(QWidget *parent = nullptr);

    // Start-up: each drop button takes its target and caption from the settings record.
    void loadDropButtons(const TSetup &setup);
    // Start-up: the drives to search, the second one selected.
    void FillFixedDrives();
    // Label52 := "当前版本：" + GameName of v, Label53 := "版本路径：" + v.
    void showVersionLabels(const QString &v);

    void Dir1Click(QAbstractButton *sender);
    void Pellmark4Click();
    void File1Click(QAbstractButton *sender);
    void DrapButton1Click(TMyButton *sender);
    void DrapButton1DropFiles(TMyButton *sender);
    void Button23Click();
    void Button24Click();
    void CheckListBox1ClickCheck(int index);
    void CheckListBox1DblClick();

    TMyButton *dropButton(int n) const;  // 1..16

private:
    QGroupBox *buildVersionChooser();
    QGroupBox *buildTargetFrame(const QString &name, const QString &caption, int kind, int columns);
    QGroupBox *buildDropButtons();
    void chooseVersion(int index);
    void showMessageFor(const QString &boxText);

    QComboBox *ComboBox2 = nullptr;
    QPushButton *Button23 = nullptr;
    QPushButton *Button24 = nullptr;
    QLabel *Label51 = nullptr;
    QLabel *Label52 = nullptr;
    QLabel *Label53 = nullptr;
    VersionList *CheckListBox1 = nullptr;
    QList<TMyButton *> m_dropButtons;
    bool m_settingChecks = false;
};
