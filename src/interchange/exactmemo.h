#pragma once
// A text box that gives back what was pasted into it byte for byte. The text
// document holds lines and forgets which break ended each one: CR LF, a lone CR
// and LF all become the same paragraph break, and a value quoted across lines
// would come back with LF wherever it had CR LF or CR. So every break a paste
// brings is noted on the break itself (its character format, which edits, undo
// and redo carry along with it), and the text is put back together from those
// notes. A break typed or set through setPlainText() is an LF, as the
// document would give it.
#include <QPlainTextEdit>

class ExactMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ExactMemo(QWidget *parent = nullptr);

    // The whole text, each line with its own break and every character as it
    // stands (no-break spaces and line separators too).
    QString exactText() const;
    // Inserts text at the cursor in place of the selection, keeping its breaks.
    void insertExactText(const QString &text);

protected:
    void insertFromMimeData(const QMimeData *source) override;
    // Copy, cut and a drag out of the box carry the exact text as well, so
    // moving lines within it keeps their breaks.
    QMimeData *createMimeDataFromSelection() const override;
    // Enter breaks the line with an LF; Shift+Enter too, where it would put a
    // line separator inside the line, which looks like a break but is none.
    void keyPressEvent(QKeyEvent *e) override;
};
