#include "textfile.h"

#include "codepagetables.h"
#include "errors.h"
#include "textrules.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <memory>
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
// Stateless: a sequence cut off at the end of the bytes is an error, not state
// kept for a next call.
constexpr auto kFlags =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

// Made in place and never moved: a moved code page converter loses its error
// flag (the ICU callback keeps the address of the old state).
std::unique_ptr<QStringDecoder> newDecoder(TextFile::Encoding e)
{
    if (e == TextFile::Encoding::CodePage)
        return std::make_unique<QStringDecoder>(TextFile::codePageName().constData(), kFlags);
    return std::make_unique<QStringDecoder>(unicodeEncoding(e), kFlags);
}

std::unique_ptr<QStringEncoder> newEncoder(TextFile::Encoding e)
{
    if (e == TextFile::Encoding::CodePage)
        return std::make_unique<QStringEncoder>(TextFile::codePageName().constData(), kFlags);
    return std::make_unique<QStringEncoder>(unicodeEncoding(e), kFlags);
}

void requireValid(const QStringConverter &c, TextFile::Encoding e)
{
    if (!c.isValid())
        throw AppError(QStringLiteral("不支持的编码：%1").arg(encodingLabel(e)));
}

// The converters of this thread, made once and reused for every file: making
// one (the code page's above all) costs more than converting a small file.
// After an error one is made anew, since the code page converters keep their
// error flag through resetState().
struct Converters {
    QByteArray codePage;  // the name the code page converters were made for
    std::unique_ptr<QStringDecoder> decoders[4];
    std::unique_ptr<QStringEncoder> encoders[4];
    int clean = -1;  // the code page's quick check holds (1) or not (0); -1: not probed
};

Converters &converters()
{
    thread_local Converters c;
    const QByteArray name = TextFile::codePageName();
    if (c.codePage != name) {
        for (auto &d : c.decoders)
            d.reset();
        for (auto &e : c.encoders)
            e.reset();
        c.clean = -1;
        c.codePage = name;
    }
    return c;
}

QStringDecoder &decoderFor(TextFile::Encoding e)
{
    auto &slot = converters().decoders[int(e)];
    if (!slot)
        slot = newDecoder(e);
    requireValid(*slot, e);
    return *slot;
}

QStringEncoder &encoderFor(TextFile::Encoding e)
{
    auto &slot = converters().encoders[int(e)];
    if (!slot)
        slot = newEncoder(e);
    requireValid(*slot, e);
    return *slot;
}

// Some byte sequences decode without the error flag into a replacement
// character (GBK "81 07" gives U+FFFD and U+0007), and U+001A is what some code
// pages put in place of a byte they do not know. The quick check below
// therefore only trusts the flag for a code page in which every one- and
// two-byte sequence that decodes without the flag and without those two
// characters encodes back to the same bytes, and whose characters all take at
// most two bytes (GB18030 takes four for some). Probed once per code page.
bool codePageQuickCheckHolds()
{
    Converters &c = converters();
    if (c.clean >= 0)
        return c.clean == 1;
    c.clean = 0;
    auto dec = newDecoder(TextFile::Encoding::CodePage);
    auto enc = newEncoder(TextFile::Encoding::CodePage);
    if (!dec->isValid() || !enc->isValid())
        return false;
    for (char32_t u :
         {U'\u0080', U'\u00A5', U'\u20AC', U'\uE000', U'\uFFFF', U'\U00010000', U'\U00020000'}) {
        const QByteArray b = enc->encode(QString::fromUcs4(&u, 1));
        if (!enc->hasError() && b.size() > 2)
            return false;
        if (enc->hasError())
            enc = newEncoder(TextFile::Encoding::CodePage);
    }
    char buf[2];
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = -1; trail < 256; ++trail) {
            if (trail >= 0 && lead < 0x80)
                break;  // single bytes below 0x80 are never lead bytes
            buf[0] = char(lead);
            buf[1] = char(trail);
            const QByteArrayView bytes(buf, trail < 0 ? 1 : 2);
            const QString text = dec->decode(bytes);
            if (dec->hasError()) {
                dec = newDecoder(TextFile::Encoding::CodePage);
                continue;
            }
            if (text.contains(QChar(0xFFFD)) || text.contains(QChar(0x1A)))
                continue;
            const QByteArray back = enc->encode(text);
            if (enc->hasError() || back != bytes)
                return false;
        }
    }
    c.clean = 1;
    return true;
}

// Lossless means: no decoding error, and encoding the text again gives the
// very same bytes (this also catches a sequence cut off at the end of the
// file). One decode with the reused converter settles it for almost every
// file; only a text with a replacement character in it, or a code page the
// quick check cannot vouch for, is encoded back and compared.
bool decodeLossless(QByteArrayView bytes, TextFile::Encoding e, QString &text)
{
    // Through the tables every sequence read converts back to itself: lossless.
    if (e == TextFile::Encoding::CodePage)
        if (const auto tables = CodePageTables::forCodePage(TextFile::codePageName()))
            if (tables->decode(bytes, text))
                return true;
    QStringDecoder &decoder = decoderFor(e);
    text = decoder.decode(bytes);
    if (decoder.hasError()) {
        converters().decoders[int(e)].reset();
        return false;
    }
    const bool utf16 = e == TextFile::Encoding::Utf16LE || e == TextFile::Encoding::Utf16BE;
    if (utf16 && bytes.size() % 2 != 0)
        return false;
    bool quick = !text.contains(QChar(0xFFFD));
    if (quick && e == TextFile::Encoding::CodePage)
        quick = !text.contains(QChar(0x1A)) && codePageQuickCheckHolds();
    if (quick)
        return true;
    const auto encoder = newEncoder(e);
    const QByteArray back = encoder->encode(text);
    return !encoder->hasError() && back == bytes;
}

// The encoders raise their error flag for every character they cannot hold,
// lone surrogates included (UTF-16 writes those back as they came).
bool encodeLossless(const QString &text, TextFile::Encoding e, QByteArray &bytes)
{
    if (e == TextFile::Encoding::CodePage)
        if (const auto tables = CodePageTables::forCodePage(TextFile::codePageName()))
            if (tables->encode(text, bytes))
                return true;
    QStringEncoder &encoder = encoderFor(e);
    bytes = encoder.encode(text);
    if (encoder.hasError()) {
        converters().encoders[int(e)].reset();
        return false;
    }
    return true;
}

// Names the first character that the encoding cannot hold, with its line, so the
// user can find and change it.
[[noreturn]] void throwUnencodable(const QString &text, TextFile::Encoding e, int line = 1)
{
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

QByteArray encodeOrThrow(const QString &text, TextFile::Encoding e, int firstLine = 1)
{
    QByteArray bytes;
    if (!encodeLossless(text, e, bytes))
        throwUnencodable(text, e, firstLine);
    return bytes;
}

QStringList splitLines(const QString &text, bool &finalLineBreak)
{
    QStringList lines;
    finalLineBreak = forEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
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
    // Unbuffered: the bytes are whole already, so they go to the temporary
    // file in one write, without a copy into the device's buffer first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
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

QString decodeWhole(const QByteArray &bytes, const QString &path, TextFile::Encoding &encoding)
{
    const QByteArrayView body =
        QByteArrayView(bytes).sliced(TextFile::byteOrderMark(bytes, encoding));
    QString text;
    if (!decodeLossless(body, encoding, text)) {
        const QString what = path.isEmpty()
                                 ? QStringLiteral("文本")
                                 : QStringLiteral("文件 %1").arg(QDir::toNativeSeparators(path));
        throw AppError(
            QStringLiteral("%1 含有无法按%2编码读取的字节").arg(what, encodingLabel(encoding)));
    }
    return text;
}

TextFile decodeFile(const QByteArray &bytes, const QString &path)
{
    TextFile file;
    const QString text = decodeWhole(bytes, path, file.encoding);
    file.lines = splitLines(text, file.finalLineBreak);
    return file;
}

QByteArray withMark(const QByteArray &body, TextFile::Encoding encoding)
{
    switch (encoding) {
    case TextFile::Encoding::Utf8Bom: return kUtf8Bom + body;
    case TextFile::Encoding::Utf16LE: return kUtf16LEBom + body;
    case TextFile::Encoding::Utf16BE: return kUtf16BEBom + body;
    case TextFile::Encoding::CodePage: break;
    }
    return body;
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

TextFile TextFile::fromBytes(const QByteArray &bytes, const QString &path)
{
    return decodeFile(bytes, path);
}

QByteArray TextFile::toBytes() const
{
    return withMark(encodeOrThrow(joinLines(lines, finalLineBreak), encoding), encoding);
}

QString TextFile::decodeText(const QByteArray &bytes, Encoding &encoding, const QString &path)
{
    return decodeWhole(bytes, path, encoding);
}

qsizetype TextFile::byteOrderMark(QByteArrayView bytes, Encoding &encoding)
{
    for (const auto &[mark, marked] :
         {std::pair {&kUtf8Bom, Encoding::Utf8Bom}, std::pair {&kUtf16LEBom, Encoding::Utf16LE},
          std::pair {&kUtf16BEBom, Encoding::Utf16BE}}) {
        if (bytes.startsWith(*mark)) {
            encoding = marked;
            return mark->size();
        }
    }
    encoding = Encoding::CodePage;
    return 0;
}

QByteArray TextFile::encodeText(const QString &text, Encoding encoding)
{
    return withMark(encodeOrThrow(text, encoding), encoding);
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
    // Asked for every line and cell converted: the usual unset variable costs
    // no copy of it.
    if (qEnvironmentVariableIsEmpty("KORVEL_CODEPAGE"))
        return QByteArrayLiteral("GBK");
    const QByteArray name = qgetenv("KORVEL_CODEPAGE").trimmed();
    return name.isEmpty() ? QByteArrayLiteral("GBK") : name;
}

QByteArray TextFile::encodeCodePage(const QString &text, int firstLine)
{
    return encodeOrThrow(text, Encoding::CodePage, firstLine);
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
