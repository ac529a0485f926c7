#pragma once
// A text file of the game server: read with byte-order-mark detection (UTF-8,
// UTF-16 LE/BE, otherwise the 8-bit code page, GBK unless KORVEL_CODEPAGE names
// another), split at CR LF, CR or LF; written back in the encoding it was read
// with, lines joined with CR LF, through QSaveFile so a crash or a full disk never
// leaves a half-written file.
#include <QString>
#include <QStringList>

class TextFile {
public:
    enum class Encoding { CodePage, Utf8Bom, Utf16LE, Utf16BE };

    QStringList lines;
    Encoding encoding = Encoding::CodePage;
    // True when the file ended with a line break (kept so an unchanged save is byte-exact).
    bool finalLineBreak = false;

    // Throws AppError when the file cannot be opened or its bytes do not decode
    // without loss in the detected encoding.
    static TextFile read(const QString &path);
    // Same rules, from bytes already in memory (path, if given, names the
    // file in the error).
    static TextFile fromBytes(const QByteArray &bytes, const QString &path = QString());

    // The whole text of a file's bytes (its mark removed, lines not split) and
    // the encoding found, with the checks of read(); and the way back: text,
    // lines already joined, encoded with the encoding's mark (throws AppError
    // like toBytes()). For runs over many files that rewrite lines in place.
    static QString decodeText(const QByteArray &bytes, Encoding &encoding,
                              const QString &path = QString());
    static QByteArray encodeText(const QString &text, Encoding encoding);
    // The encoding a byte-order mark at the start of bytes names, and the
    // mark's length; 0 and CodePage when they start with none. Every reader of
    // the server's text files tells a file's encoding by this first.
    static qsizetype byteOrderMark(QByteArrayView bytes, Encoding &encoding);

    QByteArray toBytes() const;  // throws AppError if a character cannot be encoded
    // Writes atomically; throws AppError (file unchanged) on an unencodable
    // character or a write failure.
    void write(const QString &path) const;
    // Writes bytes already encoded (toBytes()) the same atomic way; throws AppError.
    static void writeBytes(const QString &path, const QByteArray &bytes);

    QString text() const;  // lines joined with "\r\n"

    // The 8-bit code page's name ("GBK" by default, KORVEL_CODEPAGE otherwise).
    static QByteArray codePageName();
    // Encode/decode in the code page; throw AppError on a lossy conversion
    // (naming the character and its line, counted from firstLine: a text
    // written in parts names the line of the whole file).
    static QByteArray encodeCodePage(const QString &text, int firstLine = 1);
    static QString decodeCodePage(const QByteArray &bytes);
    // Writes lines in the code page without a mark, CR LF between lines and no
    // final break (exports, reports, the suit list); atomic; throws AppError.
    static void writeCodePageLines(const QString &path, const QStringList &lines,
                                   bool finalLineBreak = false);
};
