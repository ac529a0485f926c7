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
    }
    bool isEmpty() const { return m_sections.isEmpty(); }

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
    // Where each section is, as its position + 1 (0: none). A suit list has
    // tens of thousands of sections named by plain numbers, and reading,
    // filling and saving look each one up: those are found by their number,
    // without folding or hashing a name; any other name by its case-folded
    // form.
    std::vector<quint32> m_numbered;
    QHash<QString, qsizetype> m_index;
};

// StrToIntDef over a trimmed decimal text (an optional sign); false when it is
// not a 32-bit integer.
bool parseIniInteger(const QString &text, int &out);
// Up to nine ASCII digits without a leading zero: a text that reads as its
// number and is shown as that number again (as QString::number writes it), so
// the number stands for the text in value, in any message and in a lookup.
bool plainDecimal(QStringView text, qint64 &out);
