#pragma once
// Lookup tables of a stateless 8-bit code page (GBK and its like), built once
// per process from Qt's own converter: every byte that decodes alone, every
// two-byte sequence that decodes to one character, and the bytes Qt's encoder
// gives each of those characters, each kept only when it converts back to
// itself. A text made only of what the tables hold converts through them to
// exactly what Qt's converter gives; anything else (a four-byte GB18030
// sequence, a character outside the code page, a byte that is no character)
// makes the caller use Qt's converter for the whole text, so results and
// errors stay Qt's.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class CodePageTables {
public:
    // The tables of a code page; nullptr for one they are not made for (only
    // code pages without shift states qualify) or that Qt cannot convert.
    static std::shared_ptr<const CodePageTables> forCodePage(const QByteArray &name);

    // False: not all of the bytes are in the tables (text is then unspecified).
    bool decode(QByteArrayView bytes, QString &text) const;
    // False: not all of the characters are in the tables (bytes unspecified).
    bool encode(QStringView text, QByteArray &bytes) const;
    // The encoded size; -1 when not all of the characters are in the tables.
    qsizetype encodedSize(QStringView text) const;

    // For the tests: the table's character of one byte or two (-1: none),
    // and the table's bytes of one character (empty: none).
    int decodeOne(QByteArrayView bytes) const;
    QByteArray encodeOne(char16_t c) const;

private:
    struct Converters;
    explicit CodePageTables(const QByteArray &name);
    // Every byte that decodes alone.
    void readSingleBytes(Converters &qt);
    // Every two-byte sequence after a lead byte that decodes to one character.
    void readPairs(Converters &qt);
    // The bytes of c as Qt's encoder writes them, kept when they read back as c.
    void learnEncoding(Converters &qt, char16_t c);

    bool m_asciiIdentity = false;  // bytes below 0x80 are themselves
    int m_single[256];  // the character of a byte alone; -1: none (a lead byte, or no character)
    std::vector<char16_t> m_pair;  // (lead - 0x80) * 256 + trail; 0: none
    // By character: 0x100 | byte for one byte, lead << 8 | trail for two; 0: none.
    std::vector<quint16> m_encode;
};
