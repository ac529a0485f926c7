/*
 * Builds and reads the text forms of game-table rows. Per-table lists of export positions
 * (layouts) drive the DBC export line, and matching per-table lists of steps drive the DBC import.
 * The two agree position for position: export position k becomes import token k. Both import
 * builders write into a RowSink, which throws AppError when a column refuses a text. The DBC
 * builder stops at the first refusal or missing token, while the SQLite filler records the refusal
 * and goes on. The layouts and step lists are built once, on first use, into function-local
 * statics.
 */
#include "textforms.h"

#include "dataset.h"
#include "errors.h"

namespace {

// Appends columns first..last (inclusive) to a layout.
void addRange(std::vector<int> &layout, int first, int last)
{
    for (int c = first; c <= last; ++c)
        layout.push_back(c);
}

// Item export: 46 positions, where each -1 is written as "0". With the separator after each value,
// a line splits into 47 tokens, the last one empty, which is the count isDbcFirstLine expects.
// Position 0 carries column 0 (the number), which the import skips because it numbers rows itself.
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

// Monster export: 28 positions, so 29 tokens counting the empty one after the final separator.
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

// Skill export: 46 positions. Column 4 (SkillType) comes last, at position 45, which is where
// makeSkillSteps reads it back.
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
    // kind picks where the text comes from. token indexes the line's tokens for Raw, ZeroIfEmpty
    // and NullIfEmpty. fixed is used only by Fixed.
    enum Kind { Number, Prefix, Fixed, Raw, ZeroIfEmpty, NullIfEmpty } kind;
    int column;
    int token = -1;
    const char *fixed = nullptr;
};

// Column c reads token firstToken + (c - firstColumn). For example, zeroRange(s, 4, 25, 2) gives
// column 4 token 2 and column 25 token 23.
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

// The token indexes mirror makeItemLayout. For example, position 39 carries column 29, so column
// 29 reads token 39. Tokens 0, 24, 27 and 28 (the number and the fixed "0" slots) are not read.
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
    // Column 12 reads token 9, and so does column 13 below.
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

// Columns 5..14 read tokens 1..10, 33..63 read 11..41, and 15..17 read 42..44, following
// makeSkillLayout's order.
std::vector<Step> makeSkillSteps()
{
    std::vector<Step> s;
    s.push_back({Step::Number, 0});
    s.push_back({Step::Prefix, 1});
    s.push_back({Step::Fixed, 2, -1, ""});
    s.push_back({Step::Raw, 3, 0});
    // Column 4 (SkillType) takes a code-0 character for an empty token rather than "0".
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
    // Skill, and any value the switch does not name, gets the skill list.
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

QString NullData(const QString &Str)
{
    // An empty text becomes a one-character string, so the stored value is not empty.
    return Str.isEmpty() ? QString(QChar(0)) : Str;
}

bool isDbcFirstLine(const QString &line, GameTable table)
{
    // A DBC line ends with ';', so the empty token after it counts toward dbcParts.
    return SplitTokens(line, u';').size() == gameTable(table).dbcParts;
}

bool CheckBDEStr(const QString &Str, const GameTable *table, QString *refusal)
{
    // Cleared first, so a passing line or a null table leaves it empty.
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

void appendExportValue(QString &out, QStringView value, QStringView sep, qsizetype textBefore)
{
    // Any control character, blank (code 32 or less) or quote forces quoting, because the
    // tokenizer would otherwise split or strip at it.
    bool quote = false;
    for (const QChar c : value)
        if (c.unicode() <= 32 || c == u'"') {
            quote = true;
            break;
        }
    // An empty value stays unquoted and is written as nothing, which reads back as an empty token.
    if (!quote && !value.isEmpty())
        quote = (!sep.isEmpty() && value.contains(sep)) ||
                (value.size() == 7 &&
                 value.compare(QLatin1String("ClassID"), Qt::CaseInsensitive) == 0);
    // This is the offset of the value within the whole text, so the 29-character rule of
    // ImportDelimiter holds across blocks.
    const qsizetype at = textBefore + out.size();
    if (!quote && at < 29 && sep != u",") {
        const qsizetype comma = value.indexOf(u',');
        // For example, with at = 20 and value "a,b", the comma falls at 21, which is under 29, so
        // the value is quoted. Otherwise the import would pick ',' as the delimiter.
        quote = comma >= 0 && at + comma < 29;
    }
    if (!quote) {
        out += value;
        return;
    }
    out += u'"';
    for (const QChar c : value) {
        // Each inner quote is doubled, which SplitTokens reads back as one.
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

int nameColumnOf(const QStringList &columnNames)
{
    // The first matching column wins.
    for (int c = 0; c < columnNames.size(); ++c)
        if (columnNames[c].compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 ||
            columnNames[c].compare(QLatin1String("SkillName"), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString DBCData(GameTable table, const QString &separator, const Dataset &rows)
{
    const int columns = rows.columnCount();
    QString line;
    appendDbcLine(
        line, table,
        [&](int c) {
            // The layouts name columns up to 55. A dataset with fewer columns gets an AppError
            // naming the column.
            if (c >= columns)
                throw AppError(QStringLiteral("数据表没有第 %1 列").arg(c));
            return rows.text(c);
        },
        separator);
    return line;
}

bool buildDbcRow(GameTable kind, qint64 rowNumber, const QStringList &tokens, RowSink &row,
                 RefusedValue *refused)
{
    const GameTableFacts &facts = gameTable(kind);
    // column and text follow the step in progress, so the catch can report which column refused
    // which text.
    int column = -1;
    QString text;
    try {
        for (const Step &s : stepsOf(kind)) {
            column = s.column;
            switch (s.kind) {
            case Step::Number:
                text = QString::number(rowNumber);
                row.setNumber(s.column, rowNumber);
                break;
            case Step::Prefix:
                text = facts.dbcTextPrefix + QString::number(rowNumber);
                row.setText(s.column, text);
                break;
            case Step::Fixed:
                text = QString::fromLatin1(s.fixed);
                row.setText(s.column, text);
                break;
            case Step::Raw:
            case Step::ZeroIfEmpty:
            case Step::NullIfEmpty: {
                // Running short of tokens gives false with refused left untouched, unlike a
                // refusal.
                if (s.token >= tokens.size())
                    return false;  // too few values: the row keeps what it has so far
                const QString &t = tokens[s.token];
                if (s.kind == Step::Raw)
                    text = t;
                else if (s.kind == Step::ZeroIfEmpty)
                    text = t.isEmpty() ? QStringLiteral("0") : t;
                else
                    text = NullData(t);
                row.setText(s.column, text);
                break;
            }
            }
        }
    } catch (const AppError &e) {
        // Number, Prefix and Fixed steps can also be refused, and they are reported here the same
        // way.
        if (refused)
            *refused = {column, text, e.text()};
        return false;
    }
    return true;
}

bool BDEStrToStdItemsDB(qint64 rowNumber, const QString &line, RowSink &row)
{
    // No refused pointer is passed, so a refusal only shows as false.
    return buildDbcRow(GameTable::Item, rowNumber, SplitTokens(line, u';'), row);
}
bool BDEStrToMonsterDB(qint64 rowNumber, const QString &line, RowSink &row)
{
    return buildDbcRow(GameTable::Monster, rowNumber, SplitTokens(line, u';'), row);
}
bool BDEStrToMagicDB(qint64 rowNumber, const QString &line, RowSink &row)
{
    return buildDbcRow(GameTable::Skill, rowNumber, SplitTokens(line, u';'), row);
}

void fillSQLiteRow(qint64 rowNumber, const QString &prefix, const QStringList &tokens,
                   int columnCount, int skillTypeColumn, RowSink &row, QList<RefusedValue> *refused)
{
    // These two calls sit outside the try, so an AppError from them reaches the caller.
    row.setNumber(0, rowNumber);
    row.setText(1, prefix + QString::number(rowNumber));
    for (int j = 2; j < columnCount; ++j) {
        // Extra tokens beyond columnCount - 2 are ignored. For example, with columnCount 5 and
        // tokens "a", "b", column 2 gets "a", column 3 gets "b", and column 4 keeps its value.
        if (j - 2 >= tokens.size())
            break;
        const QString &t = tokens[j - 2];
        try {
            row.setText(j, j == skillTypeColumn ? NullData(t) : t);
        } catch (const AppError &e) {
            // Refused (text in a number column): the column keeps its value, the
            // caller reports it.
            if (refused)
                refused->append({j, t, e.text()});
        }
    }
}
