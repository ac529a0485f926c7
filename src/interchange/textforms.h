#pragma once
// The text forms of table rows that export writes and import reads back:
//  - SQLite text: the values from column 2 to the last, joined by a separator;
//  - name list: head text + the row's name + tail text;
//  - DBC text: a fixed selection and order of columns per table, each value
//    followed by the separator (so a DBC line ends with one).
// Plus the import's token rule, heading and delimiter tests and the DBC row
// builders. Pure logic: nothing here shows a box; a refusal comes back as text.
#include "gametables.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

class Dataset;

// The messages of a DBC import: the first line is no DBC line of the table;
// a later line could not be completed.
QString notDbcMessage(GameTable table);
QString dbcRowErrorMessage(GameTable table);

// ---- tokens ----------------------------------------------------------------

// Splits a line into tokens: blanks and control characters (codes 1..32) around
// tokens are skipped; a token starting with '"' runs to the next single '"' ("" inside
// stands for one '"'; a quote that is never closed runs to the end of the line);
// any other token runs to the delimiter or the next character with a code of 32
// or less. Two delimiters in a row give an empty token, a delimiter that is the
// line's last character gives a final empty token, an empty line gives none. A
// NUL character outside a quoted value ends the line. Line breaks count as blanks.
QStringList SplitTokens(QStringView line, QChar delimiter);

// A line is a heading when one of its unquoted tokens is "ClassID" in any letter
// case. The export quotes a value that reads "ClassID", so its row is no heading.
bool IsHeadingLine(QStringView line, QChar delimiter);

// One record of pasted table text: normally one line, but a quoted value may
// hold line breaks, and then the record goes on over the following lines. A
// quote that is never closed ends its value at the end of its line.
struct TextRecord {
    QStringList tokens;  // as SplitTokens gives them
    bool heading = false;  // an unquoted token reads "ClassID" (any case)
    qsizetype begin = 0;  // the record's text in the whole text, without its line break
    qsizetype end = 0;
    int firstLine = 0;  // 0-based lines of the text the record starts and ends on
    int lastLine = 0;
};

// Reads the records of a text one after another; a final line break adds no
// empty record, blank lines are records of their own.
class RecordReader {
public:
    RecordReader(QStringView text, QChar delimiter);
    bool next(TextRecord &record);
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    QStringView m_text;
    QChar m_delimiter;
    qsizetype m_lastOddQuoteRun;
    qsizetype m_pos = 0;
    int m_line = 0;
};

// The lines of a text: line breaks CR LF, CR or LF; a final one adds no line.
int importLineCount(QStringView text);

// The delimiter of pasted SQLite text: ',' when the text (lines counted as
// joined by CR LF) has a ',' outside quoted values among its first 29
// characters, otherwise ';'.
QChar ImportDelimiter(QStringView text);

// The text itself, or a text of the one character with code 0 when it is empty
// (what SkillType holds for "no type").
QString NullData(const QString &Str);

// DBC first-line test: the line split at ';' must give 47 (item, skill) or 29
// (monster) tokens. On a mismatch `refusal` (when given) receives the table's
// message for the window to show; with no table (nullptr) the test fails and
// `refusal` is left empty.
bool CheckBDEStr(const QString &Str, const GameTable *table, QString *refusal = nullptr);
// The test without the message.
bool isDbcFirstLine(const QString &line, GameTable table);

// ---- export line builders ---------------------------------------------------

// DBC layout for the export: per DBC position the table column it carries, or
// -1 for the fixed text "0".
const std::vector<int> &dbcExportLayout(GameTable kind);

// Appends one value at the end of `out` (the text written so far) so that the
// import reads it back as it is. A plain value goes as it stands; one holding a
// blank or control character (a TAB, a line break), the separator or a quote, or
// one that reads "ClassID", is quoted, with each inner quote doubled. So is a
// value whose ',' would fall within the text's first 29 characters of a ';' file
// (the import would then split the whole text at commas). textBefore: the
// characters of the text that precede out (a text written block by block
// empties out between blocks, and the rule counts from the start of the text).
void appendExportValue(QString &out, QStringView value, QStringView sep, qsizetype textBefore = 0);

// The line builders take `cell`, any callable giving the text form of a column
// of the row being written ("" for null). They are templates so that the export
// of a large table calls the cell reader directly, not through a std::function.

// Appends the row's SQLite text (columns 2..columnCount-1) to out.
template <typename CellText>
void appendSQLiteLine(QString &out, int columnCount, const CellText &cell, const QString &sep,
                      qsizetype textBefore = 0)
{
    for (int c = 2; c < columnCount; ++c) {
        if (c > 2)
            out += sep;
        appendExportValue(out, cell(c), sep, textBefore);
    }
}
// Appends head + name + tail; nameColumn < 0 writes an empty name.
template <typename CellText>
void appendNameLine(QString &out, int nameColumn, const CellText &cell, const QString &head,
                    const QString &tail)
{
    out += head;
    if (nameColumn >= 0)
        out += cell(nameColumn);
    out += tail;
}
// Appends the DBC line: each value followed by sep.
template <typename CellText>
void appendDbcLine(QString &out, GameTable kind, const CellText &cell, const QString &sep,
                   qsizetype textBefore = 0)
{
    for (int column : dbcExportLayout(kind)) {
        if (column < 0)
            out += u'0';
        else
            appendExportValue(out, cell(column), sep, textBefore);
        out += sep;
    }
}
// The column the name list reads: the first called "Name" or "SkillName" (any
// case); -1 when the table has none.
int nameColumnOf(const QStringList &columnNames);

// The DBC line of the dataset's current row, with the columns of `table`.
QString DBCData(GameTable table, const QString &separator, const Dataset &rows);

// ---- import row builders ----------------------------------------------------

// The new row an import fills. set() throws AppError when the column cannot hold
// the text (or does not exist); the column then keeps its value.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void setNumber(int column, qint64 value) = 0;
    virtual void setText(int column, const QString &text) = 0;
};

// A value a column of the new row refused: the column, the text and the
// refusal's own words.
struct RefusedValue {
    int column = -1;
    QString text;
    QString reason;
};

// Fill the new row from a DBC line with row number `rowNumber`. Each stops at the first
// column it cannot store (too few tokens, a refused value) and returns false;
// the columns stored before it keep their values. A refused value goes to
// `refused` when given.
bool BDEStrToStdItemsDB(qint64 rowNumber, const QString &line, RowSink &row);
bool BDEStrToMonsterDB(qint64 rowNumber, const QString &line, RowSink &row);
bool BDEStrToMagicDB(qint64 rowNumber, const QString &line, RowSink &row);
// The same on tokens already split at ';'.
bool buildDbcRow(GameTable kind, qint64 rowNumber, const QStringList &tokens, RowSink &row,
                 RefusedValue *refused = nullptr);

// Fill the new row from SQLite-text tokens: column 0 the number, column 1 the
// prefix + number, column j >= 2 token j-2 while there are tokens. A token a
// column refuses is not stored (the column keeps its value, the next column still
// takes the next token) and goes to `refused` when given. skillTypeColumn (>= 0
// for skill) receives NullData(token).
void fillSQLiteRow(qint64 rowNumber, const QString &prefix, const QStringList &tokens,
                   int columnCount, int skillTypeColumn, RowSink &row,
                   QList<RefusedValue> *refused = nullptr);
