#pragma once
// Rules about text that several readers share: where a line ends, which
// characters a trim drops, what separates path components. Header-only so
// the line walk inlines into each reader's loop: the readers run over files
// of tens of thousands of lines, and a call per line would show.
#include <QChar>
#include <QStringView>

// Calls line(QStringView) for each line of text, in order. A line ends at
// CR LF, at a lone CR or at LF; the break is not part of the line. The text
// after the last break is a line only when it is not empty, so "a\n" and "a"
// both give the one line "a" and "" gives none. Each view points into text
// (its offset is line.data() - text.data()). Returns whether the text ends
// with a line break.
template <typename LineFunction> inline bool forEachLine(QStringView text, LineFunction &&line)
{
    // Walked as UTF-16 code units through a plain pointer: the inner loop is
    // the hot path of every reader that uses it.
    const char16_t *const chars = text.utf16();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && chars[end] != u'\r' && chars[end] != u'\n')
            ++end;
        if (end == n) {
            line(QStringView(chars + pos, n - pos));
            return false;
        }
        line(QStringView(chars + pos, end - pos));
        pos = end + ((chars[end] == u'\r' && end + 1 < n && chars[end + 1] == u'\n') ? 2 : 1);
    }
    return n > 0;
}

constexpr bool isLineBreak(QChar c) noexcept
{
    return c == u'\r' || c == u'\n';
}

// For scanners that walk text by hand: the length of the line break that
// begins at text[i], which is a CR or an LF: 2 for CR LF, else 1.
inline qsizetype lineBreakLength(QStringView text, qsizetype i) noexcept
{
    return text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
}

// Whether text[i] is the last character of a line break (an LF, or a CR that
// no LF follows), so that a count of these counts CR LF once.
inline bool endsLineBreak(QStringView text, qsizetype i) noexcept
{
    const QChar c = text[i];
    return c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'));
}

// True for the characters a control trim drops: every code up to and
// including the blank (U+0000..U+0020). Wider spaces such as U+3000 are text
// to the game server's readers.
constexpr bool isControlOrBlank(QChar c) noexcept
{
    return c.unicode() <= 0x20;
}

// text without the controls and blanks (see isControlOrBlank) at either end.
inline QStringView trimControl(QStringView text) noexcept
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isControlOrBlank(text[begin]))
        ++begin;
    while (end > begin && isControlOrBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// A path component ends at either slash, whichever system wrote the path.
constexpr bool isPathSeparator(QChar c) noexcept
{
    return c == u'\\' || c == u'/';
}
