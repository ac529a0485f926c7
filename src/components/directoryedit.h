#pragma once
// A folder field: a line edit with a browse button (folder dialog, also on F4)
// and file-system completion of folder names.
#include <QLineEdit>

class DirectoryEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DirectoryEdit(QWidget *parent = nullptr);
    // Opens the folder dialog; the chosen folder replaces the text.
    void browse();

signals:
    void beforeDialog();  // JvDirectoryEdit1BeforeDialog

protected:
    void keyPressEvent(QKeyEvent *ev) override;
};
