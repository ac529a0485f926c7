#include "textfile.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <system_error>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEBom("\xFF\xFE", 2);
const QByteArray kUtf16BEBom("\xFE\xFF", 2);
const QString kCrLf = QStringLiteral("\r\n");

QString encodingLabel(TextFile::Encoding e)
{
    switch (e) {
    case TextFile::Encoding::Utf8Bom: return QStringLiteral("UTF-8");
    case TextFile::Encoding::Utf16LE: return QStringLiteral("UTF-16LE");
    case TextFile::Encoding::Utf16BE: return QStringLiteral("UTF-16BE");
    case TextFile::Encoding::CodePage: break;
    }
    return QString::fromLatin1(TextFile::codePageName());
}

QStringConverter::Encoding unicodeEncoding(TextFile::Encoding e)
{
    switch (e) {
    case TextFile::Encoding::Utf16LE: return QStringConverter::Utf16LE;
    case TextFile::Encoding::Utf16BE: return QStringConverter::Utf16BE;
    default: return QStringConverter::Utf8;
    }
}

// A mark inside the text (after the file's own mark) is content and must survive.
QStringDecoder makeDecoder(TextFile::Encoding e)
{
    if (e == TextFile::Encoding::CodePage)
        return QStringDecoder(TextFile::codePageName().constData(),
                              QStringConverter::Flag::ConvertInitialBom);
    return QStringDecoder(unicodeEncoding(e), QStringConverter::Flag::ConvertInitialBom);
}

QStringEncoder makeEncoder(TextFile::Encoding e)
{
    if (e == TextFile::Encoding::CodePage)
        return QStringEncoder(TextFile::codePageName().constData(),
                              QStringConverter::Flag::ConvertInitialBom);
    return QStringEncoder(unicodeEncoding(e), QStringConverter::Flag::ConvertInitialBom);
}

void requireValid(const QStringConverter &c, TextFile::Encoding e)
{
    if (!c.isValid())
        throw AppError(QStringLiteral("不支持的编码：%1").arg(encodingLabel(e)));
}

// Lossless means: no decoding error, and encoding the text again gives the
// very same bytes (this also catches a sequence cut off at the end of the file).
bool decodeLossless(const QByteArray &bytes, TextFile::Encoding e, QString &text)
{
    QStringDecoder decoder = makeDecoder(e);
    requireValid(decoder, e);
    text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    QStringEncoder encoder = makeEncoder(e);
    const QByteArray back = encoder.encode(text);
    return !encoder.hasError() && back == bytes;
}

bool encodeLossless(const QString &text, TextFile::Encoding e, QByteArray &bytes)
{
    QStringEncoder encoder = makeEncoder(e);
    requireValid(encoder, e);
    bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    QStringDecoder decoder = makeDecoder(e);
    const QString back = decoder.decode(bytes);
    return !decoder.hasError() && back == text;
}

// Names the first character that the encoding cannot hold, with its line, so the
// user can find and change it.
[[noreturn]] void throwUnencodable(const QString &text, TextFile::Encoding e)
{
    int line = 1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ? 2
                : 1;
        const QString ch = text.mid(i, len);
        QByteArray ignored;
        if (!encodeLossless(ch, e, ignored)) {
            throw AppError(QStringLiteral("第%1行的字符“%2”(U+%3)无法用%4编码保存，文件未写入")
                               .arg(line)
                               .arg(ch)
                               .arg(QString::number(ch.toUcs4().value(0, ch.at(0).unicode()), 16)
                                        .toUpper()
                                        .rightJustified(4, u'0'))
                               .arg(encodingLabel(e)));
        }
        if (ch == u"\n" || (ch == u"\r" && (i + 1 >= text.size() || text.at(i + 1) != u'\n')))
            ++line;
        i += len;
    }
    throw AppError(QStringLiteral("文本无法用%1编码保存，文件未写入").arg(encodingLabel(e)));
}

QByteArray encodeOrThrow(const QString &text, TextFile::Encoding e)
{
    QByteArray bytes;
    if (!encodeLossless(text, e, bytes))
        throwUnencodable(text, e);
    return bytes;
}

QStringList splitLines(const QString &text, bool &finalLineBreak)
{
    QStringList lines;
    finalLineBreak = false;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    else if (n > 0)
        finalLineBreak = true;
    return lines;
}

QString joinLines(const QStringList &lines, bool finalLineBreak)
{
    QString text = lines.join(kCrLf);
    if (finalLineBreak && !lines.isEmpty())
        text += kCrLf;
    return text;
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法写入文件：%1（%2）")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    // A full disk shows as a short write with no error recorded on the file
    // ("Unknown error"); the system's own text is in errno ("No space left on
    // device").
    errno = 0;
    const qint64 written = file.write(bytes);
    const int writeErrno = errno;
    if (written != bytes.size() || !file.flush()) {
        const QString why =
            file.error() == QFileDevice::NoError && writeErrno != 0
                ? QString::fromStdString(std::generic_category().message(writeErrno))
                : file.errorString();
        file.cancelWriting();
        throw AppError(
            QStringLiteral("写入文件失败：%1（%2）").arg(QDir::toNativeSeparators(path), why));
    }
    if (!file.commit())
        throw AppError(QStringLiteral("写入文件失败：%1（%2）")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
}

TextFile decodeFile(const QByteArray &bytes, const QString &path)
{
    TextFile file;
    QByteArray body = bytes;
    if (bytes.startsWith(kUtf8Bom)) {
        file.encoding = TextFile::Encoding::Utf8Bom;
        body = bytes.mid(kUtf8Bom.size());
    } else if (bytes.startsWith(kUtf16LEBom)) {
        file.encoding = TextFile::Encoding::Utf16LE;
        body = bytes.mid(kUtf16LEBom.size());
    } else if (bytes.startsWith(kUtf16BEBom)) {
        file.encoding = TextFile::Encoding::Utf16BE;
        body = bytes.mid(kUtf16BEBom.size());
    }
    QString text;
    if (!decodeLossless(body, file.encoding, text)) {
        const QString what = path.isEmpty()
                                 ? QStringLiteral("文本")
                                 : QStringLiteral("文件 %1").arg(QDir::toNativeSeparators(path));
        throw AppError(QStringLiteral("%1 含有无法按%2编码读取的字节")
                           .arg(what, encodingLabel(file.encoding)));
    }
    file.lines = splitLines(text, file.finalLineBreak);
    return file;
}

}  // namespace

TextFile TextFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开文件：%1（%2）")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    return decodeFile(file.readAll(), path);
}

TextFile TextFile::fromBytes(const QByteArray &bytes)
{
    return decodeFile(bytes, QString());
}

QByteArray TextFile::toBytes() const
{
    const QByteArray body = encodeOrThrow(joinLines(lines, finalLineBreak), encoding);
    switch (encoding) {
    case Encoding::Utf8Bom: return kUtf8Bom + body;
    case Encoding::Utf16LE: return kUtf16LEBom + body;
    case Encoding::Utf16BE: return kUtf16BEBom + body;
    case Encoding::CodePage: break;
    }
    return body;
}

void TextFile::write(const QString &path) const
{
    writeAtomically(path, toBytes());
}

void TextFile::writeBytes(const QString &path, const QByteArray &bytes)
{
    writeAtomically(path, bytes);
}

QString TextFile::text() const
{
    return lines.join(kCrLf);
}

QByteArray TextFile::codePageName()
{
    const QByteArray name = qgetenv("KORVEL_CODEPAGE").trimmed();
    return name.isEmpty() ? QByteArrayLiteral("GBK") : name;
}

QByteArray TextFile::encodeCodePage(const QString &text)
{
    return encodeOrThrow(text, Encoding::CodePage);
}

QString TextFile::decodeCodePage(const QByteArray &bytes)
{
    QString text;
    if (!decodeLossless(bytes, Encoding::CodePage, text))
        throw AppError(QStringLiteral("文本含有无法按%1编码读取的字节")
                           .arg(encodingLabel(Encoding::CodePage)));
    return text;
}

void TextFile::writeCodePageLines(const QString &path, const QStringList &lines,
                                  bool finalLineBreak)
{
    writeAtomically(path, encodeCodePage(joinLines(lines, finalLineBreak)));
}
