#pragma once
// The text of a QPlainTextEdit exactly as typed, pasted or loaded. toPlainText()
// turns every no-break space (U+00A0) into a blank, so a drop file written from
// it would lose them on the first keystroke and a pasted table value would split
// at them; the document's raw text keeps them, with its block and soft line
// separators turned into line breaks.
#include <QPlainTextEdit>
#include <QTextDocument>

inline QString MemoText(const QPlainTextEdit *memo)
{
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}
