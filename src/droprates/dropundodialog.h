#pragma once
// "撤销本次调整": the bulk drop-rate runs kept for the server root, newest
// first (the undos too, which can be undone the same way), and undoing the
// one picked. An undo that cannot be done whole is refused with the reason and
// changes nothing; files changed since the run are listed and left alone.
#include <QDialog>
#include <QList>

#include "runundo.h"

class QPushButton;
class QTableWidget;

class DropUndoDialog : public QDialog {
    Q_OBJECT
public:
    DropUndoDialog(const QString &root, QWidget *parent = nullptr);

    // Reads the kept runs again.
    void refresh();
    // Handler of "撤销所选".
    void UndoSelectedClick();

signals:
    // An undo wrote drop files: the editor reads its file again.
    void filesRewritten();

private:
    QString m_root;
    QList<KeptRun> m_runs;
    QTableWidget *m_list = nullptr;
    QPushButton *m_undo = nullptr;
};

// The list of what an undo left alone, beside the other reports.
inline constexpr char16_t kUndoReport[] = u"爆率撤销清单.txt";
