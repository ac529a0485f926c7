#pragma once
// ImportDialog "导入": pasted table text into one game table (tableimport.h). Not
// modal. While an import runs the window keeps painting and shows its progress,
// but it cannot be closed and takes no input (see importdialog.cpp).
#include "tableimport.h"

#include <QDialog>
#include <QElapsedTimer>

class ExactMemo;
class QCheckBox;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class GameData;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ImportDialog(GameData *dm, QWidget *parent = nullptr);

    // The main window picks the table of its active page (0..2) before showing.
    void chooseTableForPage(int pageIndex);
    bool importRunning() const { return m_running; }
    bool closeGuard() const { return m_closeGuard; }
    int dataType() const { return m_dataType; }

    void FormShow();
    void Memo1Change();
    void RadioButton1Click() { emit pageRequested(0); }
    void RadioButton2Click() { emit pageRequested(1); }
    void RadioButton3Click() { emit pageRequested(2); }
    void RadioButtonClick(int tag);
    bool FormCloseQuery() const { return m_closeGuard; }
    void Button1Click();

signals:
    // A target button was clicked: the main window shows that table's page.
    void pageRequested(int pageIndex);

protected:
    void showEvent(QShowEvent *ev) override;
    void closeEvent(QCloseEvent *ev) override;
    bool eventFilter(QObject *watched, QEvent *ev) override;

public slots:
    void reject() override;  // Esc: same guard as closing

private:
    void buildMemo();
    void buildOptionBoxes();
    // The start button and the progress of an import.
    void buildRunControls();
    void layOut();
    void connectControls();
    void updateStartButton();
    void onProgress(int position, int maximum);
    // The import into the table behind the main window's view of it.
    ImportResult importIntoView(GameTable table, const ImportOptions &options);

    GameData *m_dm;
    int m_dataType = 0;
    bool m_closeGuard = true;
    bool m_running = false;
    QElapsedTimer m_sinceEvents;  // since events last ran during an import

    ExactMemo *Memo1;  // keeps the breaks of a paste: the import gets it byte for byte
    QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
    QCheckBox *CheckBox1;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4, *RadioButton5;
    QPushButton *Button1;
    QProgressBar *ProgressBar1;
};
