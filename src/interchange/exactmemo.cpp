#include "exactmemo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// The break before a line, by how the document splits text into lines
// (QTextCursor::insertText): an absent note reads as 0, the LF.
constexpr int kBreakProperty = QTextFormat::UserProperty + 0x4B42;
enum BreakKind { Lf = 0, CrLf, Cr, ParagraphSeparator, FrameStart, FrameEnd };

QString breakText(int kind)
{
    switch (kind) {
    case CrLf: return QStringLiteral("\r\n");
    case Cr: return QStringLiteral("\r");
    case ParagraphSeparator: return QString(QChar(QChar::ParagraphSeparator));
    case FrameStart: return QString(QChar(0xFDD0));
    case FrameEnd: return QString(QChar(0xFDD1));
    default: return QStringLiteral("\n");
    }
}

// The breaks of a text in order, one for each line the document makes of it.
QList<int> breaksOf(const QString &text)
{
    QList<int> kinds;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        switch (text[i].unicode()) {
        case u'\r':
            if (i + 1 < n && text[i + 1] == u'\n') {
                kinds << CrLf;
                ++i;
            } else {
                kinds << Cr;
            }
            break;
        case u'\n': kinds << Lf; break;
        case QChar::ParagraphSeparator: kinds << ParagraphSeparator; break;
        case 0xFDD0: kinds << FrameStart; break;
        case 0xFDD1: kinds << FrameEnd; break;
        default: break;
        }
    }
    return kinds;
}

// The note sits in the character format of the break before the line (the
// document keeps a line's "block character format" there), so it goes and
// comes back with that break through every removal, undo and redo.
int breakBefore(const QTextBlock &block)
{
    return block.charFormat().intProperty(kBreakProperty);
}

// The text between two positions of the document, a position being a
// character or the break after a line.
QString exactTextOf(const QTextDocument *doc, int from, int to)
{
    QString out;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        const int pos = b.position();
        if (pos > from)
            out += breakText(breakBefore(b));
        const int len = b.length() - 1;
        const int start = qMax(from, pos) - pos;
        const int end = qMin(to, pos + len) - pos;
        if (end > start)
            out += b.text().mid(start, end - start);
    }
    return out;
}

}  // namespace

ExactMemo::ExactMemo(QWidget *parent) : QPlainTextEdit(parent)
{
}

QString ExactMemo::exactText() const
{
    return exactTextOf(document(), 0, document()->characterCount() - 1);
}

void ExactMemo::insertExactText(const QString &text)
{
    QTextCursor c = textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    const int first = c.blockNumber();
    c.insertText(text);
    // Each new break copied the format at the cursor; its own kind goes in its
    // place. One undo step takes back text and notes alike.
    QTextBlock b = document()->findBlockByNumber(first + 1);
    for (int kind : breaksOf(text)) {
        if (!b.isValid())
            break;
        if (breakBefore(b) != kind) {
            QTextCharFormat note;
            note.setProperty(kBreakProperty, kind);
            QTextCursor(b).mergeBlockCharFormat(note);
        }
        b = b.next();
    }
    c.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

void ExactMemo::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        insertExactText(source->text());
    else
        QPlainTextEdit::insertFromMimeData(source);
}

QMimeData *ExactMemo::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    auto *data = new QMimeData;
    data->setText(exactTextOf(document(), c.selectionStart(), c.selectionEnd()));
    return data;
}

void ExactMemo::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, e->text(),
                        e->isAutoRepeat(), ushort(e->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        e->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}
