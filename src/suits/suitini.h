#pragma once
// The suit list file's own INI dialect. It differs from QSettings' INI in ways
// the game server relies on: lines are trimmed, ";" starts a comment, a repeated
// section continues the earlier one, section and key names compare without
// regard to case, the first "=" splits key from value, lines before the first
// section are ignored, and no escaping of any kind happens. Writing gives every
// section as "[name]", its entries, then one empty line, CR LF after every line,
// in the 8-bit code page without a byte-order mark.
//
// Comment lines inside a section are kept at their place so that a load-save
// round trip keeps what operators wrote there; readers never see them.
//
// As the game server reads the file: a line that begins with "[" and holds a
// "]" opens the section named by the text between them, and the rest of the
// line is a comment (kept on the header line); trimming takes blanks and
// control characters (code 32 and below) only, so a wide or no-break space is
// text.
#include "textfile.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

// Texts of one to three ASCII digits (the colours and flags of every suit),
// one string each however often they come.
class SuitShortNumbers {
public:
    // The shared string when text is such a number, else a new one.
    QString text(QStringView text);

private:
    std::vector<QString> m_texts;
};

class SuitIni {
public:
    struct Entry {
        enum Kind { Value, Bare, Comment };
        Kind kind = Value;
        QString key;  // the comment's whole line for a Comment
        QString value;  // empty for Bare and Comment
        // The line as written back.
        QString line() const;
        // Parses one trimmed, non-empty line inside a section.
        static Entry fromLine(QStringView line);
    };
    struct Section {
        QString name;
        QVector<Entry> entries;
        // What the header line holds after the "]", as written (" ;第二套").
        QString comment;
        // The first value entry with this key (case-insensitive); nullptr when missing.
        const Entry *find(const QString &key) const;
        Entry *find(const QString &key);
        QString value(const QString &key, const QString &def = {}) const;
    };

    void clear()
    {
        m_sections.clear();
        m_numbered.clear();
        m_index.clear();
        m_encoding = TextFile::Encoding::CodePage;
        m_encodingGuessed = false;
        m_hasText = false;
    }
    bool isEmpty() const { return m_sections.isEmpty(); }
    // Whether what was parsed held a line with text (a section or not).
    bool hasText() const { return m_hasText; }
    // How readFile decoded the file: the encoding, and whether it was told by
    // the zero bytes of UTF-16 text rather than by a byte-order mark.
    TextFile::Encoding encoding() const { return m_encoding; }
    bool encodingGuessed() const { return m_encodingGuessed; }
    // Both for a message: "GBK", "UTF-8", "UTF-16LE（没有字节顺序标记，由零字节判断）".
    QString encodingText() const;

    // Parses text lines (already decoded); sections continue when repeated.
    void parse(const QStringList &lines);
    // Reads a file with byte-order-mark detection; throws AppError.
    static SuitIni readFile(const QString &path);

    const QVector<Section> &sections() const { return m_sections; }
    const Section *section(const QString &name) const;
    Section *section(const QString &name);
    // The section, created at the end when missing.
    Section &ensureSection(const QString &name);
    // Room for n sections, for a writer that knows how many are coming.
    void reserveSections(qsizetype n) { m_sections.reserve(n); }
    void eraseSection(const QString &name);

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    // The value as a 32-bit decimal integer, def when missing or not a number.
    int readInteger(const QString &section, const QString &key, int def) const;
    // Replaces the first entry of the key or appends one (order first written).
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, qint64 value);

    // The written layout, encoded. Throws AppError when a name or value holds a
    // line break or a character the code page cannot hold.
    QByteArray toBytes() const;
    // Atomic write in the 8-bit code page; throws AppError (file unchanged) on a
    // character the code page cannot hold or a write failure.
    void writeFile(const QString &path) const;

private:
    void reindex();
    // The position of the named section; -1 when there is none.
    qsizetype indexOf(const QString &name) const;
    // Keys, and values of a few characters, repeat on every suit: a parse
    // gives each its string once and the entries share it.
    struct SharedTexts {
        std::vector<QString> keys;
        size_t lastKey = 0;  // sections list their keys in the same order
        SuitShortNumbers numbers;
        QString key(QStringView text);
    };
    // One line of the file; current is the section it belongs to (none yet: nullptr).
    void parseLine(QStringView raw, Section *&current, SharedTexts &shared);
    // Throws AppError naming the first section or entry that holds a line break.
    void requireNoLineBreak() const;

    QVector<Section> m_sections;
    TextFile::Encoding m_encoding = TextFile::Encoding::CodePage;
    bool m_encodingGuessed = false;
    bool m_hasText = false;
    // Where each section is, as its position + 1 (0: none). A suit list has
    // tens of thousands of sections named by plain numbers, and reading,
    // filling and saving look each one up: those are found by their number,
    // without folding or hashing a name; any other name by its case-folded
    // form.
    std::vector<quint32> m_numbered;
    QHash<QString, qsizetype> m_index;
};

// The text without the blanks and control characters (code 32 and below) at
// either end; every other character stays.
QStringView iniTrimmed(QStringView text);
// A decimal integer (an optional sign) between blanks and control characters;
// false for anything else, a wide space beside the digits included.
bool parseIniNumber(QStringView text, qint64 &out);
// StrToIntDef over such a text; false when it is not a 32-bit integer.
bool parseIniInteger(const QString &text, int &out);
// Up to maxDigits ASCII digits without a leading zero: a text that reads as its
// number and is shown as that number again (as QString::number writes it), so
// the number stands for the text in value, in any message and in a lookup.
bool plainDecimal(QStringView text, qint64 &out, int maxDigits = 9);
