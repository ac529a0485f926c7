#include "textforms.h"

#include "dataset.h"
#include "errors.h"

namespace {

inline bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

inline bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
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

    bool atLineEnd(qsizetype i) const { return i >= text.size() || (records && isBreak(text[i])); }
    void skipBlanks()
    {
        while (pos < text.size() && isBlank(text[pos]) && !(records && isBreak(text[pos])))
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
                    if (records &&
                        (c == u'\n' || (c == u'\r' && !(pos + 1 < n && text[pos + 1] == u'\n'))))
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

// Appends columns first..last (inclusive) to a layout.
void addRange(std::vector<int> &layout, int first, int last)
{
    for (int c = first; c <= last; ++c)
        layout.push_back(c);
}

std::vector<int> makeItemLayout()
{
    std::vector<int> l;
    l.push_back(0);
    l.push_back(3);
    addRange(l, 4, 25);
    l.push_back(-1);
    addRange(l, 27, 28);
    l.push_back(-1);
    l.push_back(-1);
    l.push_back(34);
    addRange(l, 31, 32);
    addRange(l, 35, 40);
    l.push_back(30);
    l.push_back(29);
    addRange(l, 41, 44);
    l.push_back(46);
    l.push_back(55);
    return l;
}

std::vector<int> makeMonsterLayout()
{
    std::vector<int> l;
    addRange(l, 3, 12);
    l.push_back(14);
    addRange(l, 16, 18);
    l.push_back(20);
    addRange(l, 22, 34);
    return l;
}

std::vector<int> makeSkillLayout()
{
    std::vector<int> l;
    l.push_back(3);
    addRange(l, 5, 14);
    addRange(l, 33, 63);
    addRange(l, 15, 17);
    l.push_back(4);
    return l;
}

// One step of a DBC row builder: what goes into one column, in the order stored.
struct Step {
    enum Kind { Number, Prefix, Fixed, Raw, ZeroIfEmpty, NullIfEmpty } kind;
    int column;
    int token = -1;
    const char *fixed = nullptr;
};

void zeroRange(std::vector<Step> &s, int firstColumn, int lastColumn, int firstToken)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        s.push_back({Step::ZeroIfEmpty, c, firstToken + (c - firstColumn)});
}
void fixedRange(std::vector<Step> &s, int firstColumn, int lastColumn, const char *text)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        s.push_back({Step::Fixed, c, -1, text});
}

std::vector<Step> makeItemSteps()
{
    std::vector<Step> s;
    s.push_back({Step::Number, 0});
    s.push_back({Step::Prefix, 1});
    s.push_back({Step::Fixed, 2, -1, "item"});
    s.push_back({Step::Raw, 3, 1});
    zeroRange(s, 4, 25, 2);
    s.push_back({Step::Fixed, 26, -1, "0"});
    zeroRange(s, 27, 28, 25);
    s.push_back({Step::ZeroIfEmpty, 29, 39});
    s.push_back({Step::ZeroIfEmpty, 30, 38});
    zeroRange(s, 31, 32, 30);
    s.push_back({Step::Fixed, 33, -1, "0"});
    s.push_back({Step::ZeroIfEmpty, 34, 29});
    zeroRange(s, 35, 40, 32);
    zeroRange(s, 41, 44, 40);
    s.push_back({Step::Fixed, 45, -1, "0"});
    s.push_back({Step::ZeroIfEmpty, 46, 44});
    fixedRange(s, 47, 54, "0");
    s.push_back({Step::Raw, 55, 45});
    return s;
}

std::vector<Step> makeMonsterSteps()
{
    std::vector<Step> s;
    s.push_back({Step::Number, 0});
    s.push_back({Step::Prefix, 1});
    s.push_back({Step::Fixed, 2, -1, "monster"});
    s.push_back({Step::Raw, 3, 0});
    zeroRange(s, 4, 12, 1);
    // The export writes only the first of each of these pairs; the second
    // column gets the same value back.
    s.push_back({Step::ZeroIfEmpty, 13, 9});
    s.push_back({Step::ZeroIfEmpty, 14, 10});
    s.push_back({Step::ZeroIfEmpty, 15, 10});
    zeroRange(s, 16, 17, 11);
    s.push_back({Step::ZeroIfEmpty, 18, 13});
    s.push_back({Step::ZeroIfEmpty, 19, 13});
    s.push_back({Step::ZeroIfEmpty, 20, 14});
    s.push_back({Step::ZeroIfEmpty, 21, 14});
    zeroRange(s, 22, 34, 15);
    fixedRange(s, 35, 51, "0");
    return s;
}

std::vector<Step> makeSkillSteps()
{
    std::vector<Step> s;
    s.push_back({Step::Number, 0});
    s.push_back({Step::Prefix, 1});
    s.push_back({Step::Fixed, 2, -1, ""});
    s.push_back({Step::Raw, 3, 0});
    s.push_back({Step::NullIfEmpty, 4, 45});
    zeroRange(s, 5, 14, 1);
    zeroRange(s, 15, 17, 42);
    s.push_back({Step::Fixed, 18, -1, "10"});
    s.push_back({Step::Fixed, 19, -1, "10"});
    s.push_back({Step::Fixed, 20, -1, "99"});
    s.push_back({Step::Fixed, 21, -1, "2"});
    fixedRange(s, 22, 31, "0");
    s.push_back({Step::Fixed, 32, -1, "1"});
    zeroRange(s, 33, 63, 11);
    s.push_back({Step::Fixed, 64, -1, "none"});
    s.push_back({Step::Fixed, 65, -1, "0"});
    s.push_back({Step::Fixed, 66, -1, "normal"});
    fixedRange(s, 67, 69, "");
    return s;
}

const std::vector<Step> &stepsOf(GameTable kind)
{
    static const std::vector<Step> item = makeItemSteps();
    static const std::vector<Step> monster = makeMonsterSteps();
    static const std::vector<Step> skill = makeSkillSteps();
    switch (kind) {
    case GameTable::Item: return item;
    case GameTable::Monster: return monster;
    case GameTable::Skill: break;
    }
    return skill;
}

}  // namespace

QString notDbcMessage(GameTable table)
{
    switch (table) {
    case GameTable::Item: return QStringLiteral("您导入的文本非标准品DBC物品数据文本！");
    case GameTable::Monster: return QStringLiteral("您导入的文本非标准DBC怪物数据文本！");
    case GameTable::Skill: break;
    }
    return QStringLiteral("您导入的文本非标准DBC技能数据文本！");
}

QString dbcRowErrorMessage(GameTable table)
{
    switch (table) {
    case GameTable::Item: return QStringLiteral("物品BDE数据库导入错误");
    case GameTable::Monster: return QStringLiteral("怪物BDE数据库导入错误");
    case GameTable::Skill: break;
    }
    return QStringLiteral("技能BDE数据库导入错误");
}

QStringList SplitTokens(QStringView line, QChar delimiter)
{
    TokenScan scan(line, delimiter, false);
    QStringList tokens;
    bool heading = false;
    scan.read(tokens, heading);
    return tokens;
}

bool IsHeadingLine(QStringView line, QChar delimiter)
{
    TokenScan scan(line, delimiter, false);
    QStringList tokens;
    bool heading = false;
    scan.read(tokens, heading);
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
        m_pos += (m_text[m_pos] == u'\r' && m_pos + 1 < n && m_text[m_pos + 1] == u'\n') ? 2 : 1;
        ++m_line;
    }
    return true;
}

int importLineCount(QStringView text)
{
    const qsizetype n = text.size();
    int lines = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            ++lines;
            if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
        }
    }
    if (n > 0 && !isBreak(text[n - 1]))
        ++lines;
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
        i += (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        position += 2;
    };
    while (i < n && position < 29) {
        const QChar c = text[i];
        if (isBreak(c)) {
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
                if (!closes && (d.unicode() == 0 || isBreak(d)))
                    break;
                if (isBreak(d))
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

QString NullData(const QString &Str)
{
    return Str.isEmpty() ? QString(QChar(0)) : Str;
}

bool isDbcFirstLine(const QString &Str, GameTable table)
{
    return SplitTokens(Str, u';').size() == gameTable(table).dbcParts;
}

bool CheckBDEStr(const QString &Str, const GameTable *table, QString *refusal)
{
    if (refusal)
        refusal->clear();
    if (!table)
        return false;
    if (isDbcFirstLine(Str, *table))
        return true;
    if (refusal)
        *refusal = notDbcMessage(*table);
    return false;
}

const std::vector<int> &dbcExportLayout(GameTable kind)
{
    static const std::vector<int> item = makeItemLayout();
    static const std::vector<int> monster = makeMonsterLayout();
    static const std::vector<int> skill = makeSkillLayout();
    switch (kind) {
    case GameTable::Item: return item;
    case GameTable::Monster: return monster;
    case GameTable::Skill: break;
    }
    return skill;
}

void appendExportValue(QString &out, QStringView value, QStringView sep)
{
    bool quote = false;
    for (const QChar c : value)
        if (c.unicode() <= 32 || c == u'"') {
            quote = true;
            break;
        }
    if (!quote && !value.isEmpty())
        quote = (!sep.isEmpty() && value.contains(sep)) ||
                value.compare(QLatin1String("ClassID"), Qt::CaseInsensitive) == 0;
    if (!quote && out.size() < 29 && sep != u",") {
        const qsizetype comma = value.indexOf(u',');
        quote = comma >= 0 && out.size() + comma < 29;
    }
    if (!quote) {
        out += value;
        return;
    }
    out += u'"';
    for (const QChar c : value) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

int nameColumnOf(const QStringList &columnNames)
{
    for (int c = 0; c < columnNames.size(); ++c)
        if (columnNames[c].compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 ||
            columnNames[c].compare(QLatin1String("SkillName"), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString DBCData(int Mode, const QString &Deli, const Dataset &OutQuery)
{
    const std::optional<GameTable> table = gameTableAt(Mode);
    if (!table)
        throw AppError(QStringLiteral("未知的DBC数据类型：%1").arg(Mode));
    const int columns = OutQuery.columnCount();
    QString line;
    appendDbcLine(
        line, *table,
        [&](int c) {
            if (c >= columns)
                throw AppError(QStringLiteral("数据表没有第 %1 列").arg(c));
            return OutQuery.text(c);
        },
        Deli);
    return line;
}

bool buildDbcRow(GameTable kind, qint64 Idx, const QStringList &tokens, RowSink &IntoQuery,
                 RefusedValue *refused)
{
    const GameTableFacts &facts = gameTable(kind);
    int column = -1;
    QString text;
    try {
        for (const Step &s : stepsOf(kind)) {
            column = s.column;
            switch (s.kind) {
            case Step::Number:
                text = QString::number(Idx);
                IntoQuery.setNumber(s.column, Idx);
                break;
            case Step::Prefix:
                text = facts.dbcTextPrefix + QString::number(Idx);
                IntoQuery.setText(s.column, text);
                break;
            case Step::Fixed:
                text = QString::fromLatin1(s.fixed);
                IntoQuery.setText(s.column, text);
                break;
            case Step::Raw:
            case Step::ZeroIfEmpty:
            case Step::NullIfEmpty: {
                if (s.token >= tokens.size())
                    return false;  // too few values: the row keeps what it has so far
                const QString &t = tokens[s.token];
                if (s.kind == Step::Raw)
                    text = t;
                else if (s.kind == Step::ZeroIfEmpty)
                    text = t.isEmpty() ? QStringLiteral("0") : t;
                else
                    text = NullData(t);
                IntoQuery.setText(s.column, text);
                break;
            }
            }
        }
    } catch (const AppError &e) {
        if (refused)
            *refused = {column, text, e.text()};
        return false;
    }
    return true;
}

bool BDEStrToStdItemsDB(qint64 Idx, const QString &Str, RowSink &IntoQuery)
{
    return buildDbcRow(GameTable::Item, Idx, SplitTokens(Str, u';'), IntoQuery);
}
bool BDEStrToMonsterDB(qint64 Idx, const QString &Str, RowSink &IntoQuery)
{
    return buildDbcRow(GameTable::Monster, Idx, SplitTokens(Str, u';'), IntoQuery);
}
bool BDEStrToMagicDB(qint64 Idx, const QString &Str, RowSink &IntoQuery)
{
    return buildDbcRow(GameTable::Skill, Idx, SplitTokens(Str, u';'), IntoQuery);
}

void fillSQLiteRow(qint64 Idx, const QString &prefix, const QStringList &tokens, int columnCount,
                   int skillTypeColumn, RowSink &IntoQuery, QList<RefusedValue> *refused)
{
    IntoQuery.setNumber(0, Idx);
    IntoQuery.setText(1, prefix + QString::number(Idx));
    for (int j = 2; j < columnCount; ++j) {
        if (j - 2 >= tokens.size())
            break;
        const QString &t = tokens[j - 2];
        try {
            IntoQuery.setText(j, j == skillTypeColumn ? NullData(t) : t);
        } catch (const AppError &e) {
            // Refused (text in a number column): the column keeps its value, the
            // caller reports it.
            if (refused)
                refused->append({j, t, e.text()});
        }
    }
}
