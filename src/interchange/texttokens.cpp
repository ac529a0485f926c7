// The import's token rule over a line and over a whole pasted text (records
// whose quoted values may span lines), and its delimiter choice.
#include "textforms.h"
#include "textrules.h"

namespace {

inline bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Start of the last run of quote characters of odd length (-1: none). Inside a
// quoted value "" stands for one quote, so the value closes at the first run of
// odd length after its opening quote; when no such run is left, it never closes.
qsizetype lastOddQuoteRun(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype last = -1;
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'"') {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && text[i] == u'"')
            ++i;
        if ((i - start) % 2 == 1)
            last = start;
    }
    return last;
}

// Whether the quoted value opened by the quote at `open` is closed later.
bool quoteCloses(QStringView text, qsizetype open, qsizetype lastOdd)
{
    qsizetype run = 0;  // quotes right after the opening one
    while (open + 1 + run < text.size() && text[open + 1 + run] == u'"')
        ++run;
    return run % 2 == 1 || lastOdd > open + run;
}

// The token rule over a line, or (records) over a text from a position up to
// the line break that ends the record: a closed quoted value may hold line
// breaks and NUL characters; outside one, a line break ends the record and a NUL
// ends the line.
struct TokenScan {
    TokenScan(QStringView t, QChar d, bool r, qsizetype odd = -2)
        : text(t), delimiter(d), records(r), lastOdd(odd == -2 ? lastOddQuoteRun(t) : odd)
    {
    }

    QStringView text;
    QChar delimiter;
    bool records;
    qsizetype lastOdd;
    qsizetype pos = 0;
    int line = 0;

    bool atLineEnd(qsizetype i) const
    {
        return i >= text.size() || (records && isLineBreak(text[i]));
    }
    void skipBlanks()
    {
        while (pos < text.size() && isBlank(text[pos]) && !(records && isLineBreak(text[pos])))
            ++pos;
    }
    void skipToLineEnd()
    {
        while (!atLineEnd(pos))
            ++pos;
    }

    void read(QStringList &tokens, bool &heading)
    {
        const qsizetype n = text.size();
        const QChar quote = u'"';
        skipBlanks();
        while (!atLineEnd(pos)) {
            if (text[pos].unicode() == 0) {
                skipToLineEnd();
                break;
            }
            if (text[pos] == quote) {
                const bool closes = quoteCloses(text, pos, lastOdd);
                ++pos;
                QString token;
                bool closed = false;
                while (pos < n) {
                    const QChar c = text[pos];
                    if (c == quote) {
                        if (pos + 1 < n && text[pos + 1] == quote) {
                            token += quote;
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        closed = true;
                        break;
                    }
                    if (!closes && (c.unicode() == 0 || atLineEnd(pos)))
                        break;
                    if (records && endsLineBreak(text, pos))
                        ++line;
                    token += c;
                    ++pos;
                }
                tokens.append(token);
                if (!closed) {
                    skipToLineEnd();
                    break;
                }
            } else {
                const qsizetype start = pos;
                while (pos < n && text[pos] != delimiter && text[pos].unicode() > 32)
                    ++pos;
                const QStringView token = text.mid(start, pos - start);
                if (token.compare(QLatin1String("ClassID"), Qt::CaseInsensitive) == 0)
                    heading = true;
                tokens.append(token.toString());
            }
            skipBlanks();
            if (pos < n && text[pos] == delimiter) {
                const qsizetype next = pos + 1;
                if (atLineEnd(next) || text[next].unicode() == 0)
                    tokens.append(QString());
                ++pos;
                skipBlanks();
            }
        }
    }
};

}  // namespace

namespace {

// One line through the token rule: its tokens, and whether it is a heading.
QStringList scanLine(QStringView line, QChar delimiter, bool &heading)
{
    TokenScan scan(line, delimiter, false);
    QStringList tokens;
    heading = false;
    scan.read(tokens, heading);
    return tokens;
}

}  // namespace

QStringList SplitTokens(QStringView line, QChar delimiter)
{
    bool heading = false;
    return scanLine(line, delimiter, heading);
}

bool IsHeadingLine(QStringView line, QChar delimiter)
{
    bool heading = false;
    scanLine(line, delimiter, heading);
    return heading;
}

RecordReader::RecordReader(QStringView text, QChar delimiter)
    : m_text(text), m_delimiter(delimiter), m_lastOddQuoteRun(lastOddQuoteRun(text))
{
}

bool RecordReader::next(TextRecord &record)
{
    const qsizetype n = m_text.size();
    if (m_pos >= n)
        return false;
    record.tokens.clear();
    record.heading = false;
    record.begin = m_pos;
    record.firstLine = m_line;
    TokenScan scan(m_text, m_delimiter, true, m_lastOddQuoteRun);
    scan.pos = m_pos;
    scan.line = m_line;
    scan.read(record.tokens, record.heading);
    m_pos = scan.pos;
    m_line = scan.line;
    record.end = m_pos;
    record.lastLine = m_line;
    if (m_pos < n) {  // the line break that ends the record
        m_pos += lineBreakLength(m_text, m_pos);
        ++m_line;
    }
    return true;
}

int importLineCount(QStringView text)
{
    int lines = 0;
    forEachLine(text, [&](QStringView) { ++lines; });
    return lines;
}

QChar ImportDelimiter(QStringView text)
{
    // Positions count as in the lines joined by CR LF: every line break takes two.
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype position = 0;
    bool tokenStart = true;
    qsizetype lastOdd = -2;  // worked out only when a quoted value needs it
    auto stepBreak = [&] {
        i += lineBreakLength(text, i);
        position += 2;
    };
    while (i < n && position < 29) {
        const QChar c = text[i];
        if (isLineBreak(c)) {
            stepBreak();
            tokenStart = true;
            continue;
        }
        if (c == u',')
            return u',';
        if (c == u'"' && tokenStart) {
            // A quoted value's commas are its own, not delimiters.
            if (lastOdd == -2)
                lastOdd = lastOddQuoteRun(text);
            const bool closes = quoteCloses(text, i, lastOdd);
            ++i;
            ++position;
            while (i < n && position < 29) {
                const QChar d = text[i];
                if (d == u'"') {
                    ++i;
                    ++position;
                    if (i < n && text[i] == u'"') {
                        ++i;
                        ++position;
                        continue;
                    }
                    break;
                }
                if (!closes && (d.unicode() == 0 || isLineBreak(d)))
                    break;
                if (isLineBreak(d))
                    stepBreak();
                else {
                    ++i;
                    ++position;
                }
            }
            tokenStart = false;
            continue;
        }
        tokenStart = c.unicode() <= 32 || c == u';';
        ++i;
        ++position;
    }
    return u';';
}
