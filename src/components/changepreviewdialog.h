#pragma once
// The preview of a bulk change of a game table before it is written: how many
// rows it changes, inserts and deletes, and the first lines of it with the old
// and new values side by side. "写入" writes exactly this change (the caller
// does it once the dialog answered yes); "取消" writes nothing at all.
#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class TableChange;

class ChangePreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Lines listed; the counts above them always cover the whole change.
    static constexpr int kShownLines = 200;

    ChangePreviewDialog(TableChange &change, const QStringList &notes, const QString &title,
                        QWidget *parent = nullptr);

    // The counts in words: "将修改 3 条记录", "将删除 5 条记录，新增 2 条记录".
    static QString summary(TableChange &change);

    // Shows the preview modally; true when the operator chose "写入".
    static bool confirm(QWidget *parent, TableChange &change, const QStringList &notes,
                        const QString &title);
    // Tests: the next preview is shown without an event loop of its own and handed
    // to `act`, which reads it and clicks its buttons as an operator does; one it
    // leaves unanswered counts as "取消", so a test never hangs on it.
    static void setNextAction(std::function<void(ChangePreviewDialog &)> act);
    // Tests that are about something else: the next preview is answered at once.
    static void answerNext(bool write);
    // Actions set and not yet taken by a preview.
    static int pendingActions();
    static void clearActions();

    QTableWidget *lines() const { return m_lines; }
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *notesLabel() const { return m_notes; }
    QPushButton *writeButton() const { return m_write; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    // The counts over the list and the notes the caller gives (hidden when none).
    void buildLabels(const QString &summaryText, const QStringList &notes);
    void buildButtons();
    void layOut();

    QLabel *m_summary = nullptr;
    QLabel *m_notes = nullptr;
    QTableWidget *m_lines = nullptr;
    QPushButton *m_write = nullptr;
    QPushButton *m_cancel = nullptr;
};
