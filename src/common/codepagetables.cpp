#include "codepagetables.h"

#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

// Code pages without shift states, in which a byte sequence means the same
// wherever it stands (Qt's names, compared without regard to case). Others are
// always converted by Qt.
bool statelessCodePage(const QByteArray &name)
{
    static const char *const names[] = {"GBK",  "CP936",  "windows-936", "GB2312",    "GB18030",
                                        "Big5", "EUC-KR", "CP949",       "Shift_JIS", "CP932"};
    for (const char *n : names)
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

constexpr auto kFlags =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

}  // namespace

// Qt's converters of the code page. A code page converter keeps its error
// flag, so after an error a new one is made.
struct CodePageTables::Converters {
    explicit Converters(const QByteArray &codePage)
        : name(codePage), decoder(std::make_unique<QStringDecoder>(name.constData(), kFlags)),
          encoder(std::make_unique<QStringEncoder>(name.constData(), kFlags))
    {
    }
    bool isValid() const { return decoder->isValid() && encoder->isValid(); }

    // The one UTF-16 unit a sequence decodes to, -1 for anything else. A
    // replacement character or U+001A may stand for bytes Qt does not know,
    // so those are left to Qt as well (but for the byte 0x1A itself).
    int decodeAlone(QByteArrayView bytes)
    {
        const QString text = decoder->decode(bytes);
        if (decoder->hasError()) {
            decoder = std::make_unique<QStringDecoder>(name.constData(), kFlags);
            return -1;
        }
        if (text.size() != 1)
            return -1;
        const char16_t c = text.at(0).unicode();
        if (c == 0xFFFD || QChar::isSurrogate(c) || (c == 0x1A && bytes != "\x1A"))
            return -1;
        return c;
    }

    // The bytes Qt's encoder writes for one character; false on an error.
    bool encode(char16_t c, QByteArray &bytes)
    {
        bytes = encoder->encode(QStringView(&c, 1));
        if (encoder->hasError()) {
            encoder = std::make_unique<QStringEncoder>(name.constData(), kFlags);
            return false;
        }
        return true;
    }

    QByteArray name;
    std::unique_ptr<QStringDecoder> decoder;
    std::unique_ptr<QStringEncoder> encoder;
};

CodePageTables::CodePageTables(const QByteArray &name) : m_pair(128 * 256, 0), m_encode(0x10000, 0)
{
    std::fill(std::begin(m_single), std::end(m_single), -1);
    Converters qt(name);
    if (!qt.isValid())
        return;
    readSingleBytes(qt);
    readPairs(qt);
    for (int s : m_single)
        if (s >= 0)
            learnEncoding(qt, char16_t(s));
    for (char16_t c : m_pair)
        if (c != 0)
            learnEncoding(qt, c);
    m_asciiIdentity = true;
    for (int b = 0; b < 0x80; ++b)
        if (m_single[b] != b || m_encode[size_t(b)] != (0x100 | b))
            m_asciiIdentity = false;
}

void CodePageTables::readSingleBytes(Converters &qt)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        m_single[b] = qt.decodeAlone(QByteArrayView(&byte, 1));
    }
}

void CodePageTables::readPairs(Converters &qt)
{
    // A byte that decodes alone is no lead byte: a lead alone is a sequence cut off.
    for (int lead = 0x80; lead < 256; ++lead) {
        if (m_single[lead] >= 0)
            continue;
        for (int trail = 0; trail < 256; ++trail) {
            const char bytes[2] = {char(lead), char(trail)};
            const int c = qt.decodeAlone(QByteArrayView(bytes, 2));
            if (c > 0)
                m_pair[size_t(lead - 0x80) * 256 + size_t(trail)] = char16_t(c);
        }
    }
}

void CodePageTables::learnEncoding(Converters &qt, char16_t c)
{
    if (m_encode[c] != 0)
        return;
    QByteArray bytes;
    if (!qt.encode(c, bytes))
        return;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    if (bytes.size() == 1 && m_single[b[0]] == c)
        m_encode[c] = quint16(0x100 | b[0]);
    else if (bytes.size() == 2 && b[0] >= 0x80 && m_single[b[0]] < 0 &&
             m_pair[size_t(b[0] - 0x80) * 256 + b[1]] == c)
        m_encode[c] = quint16(b[0] << 8 | b[1]);
}

std::shared_ptr<const CodePageTables> CodePageTables::forCodePage(const QByteArray &name)
{
    // The last answer of this thread first: every conversion asks.
    thread_local QByteArray lastName;
    thread_local bool asked = false;
    thread_local std::shared_ptr<const CodePageTables> last;
    if (asked && lastName == name)
        return last;

    static QMutex mutex;
    static QHash<QByteArray, std::shared_ptr<const CodePageTables>> made;
    QMutexLocker lock(&mutex);
    auto it = made.constFind(name);
    if (it == made.constEnd()) {
        std::shared_ptr<const CodePageTables> tables;
        if (statelessCodePage(name)) {
            std::shared_ptr<const CodePageTables> built(new CodePageTables(name));
            if (built->m_asciiIdentity)
                tables = std::move(built);
        }
        it = made.insert(name, tables);
    }
    lastName = name;
    last = *it;
    asked = true;
    return last;
}

bool CodePageTables::decode(QByteArrayView bytes, QString &text) const
{
    const auto *in = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = begin;
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time: most of a server file is ASCII.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, in + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                o[k] = in[i + k];
            o += 8;
            i += 8;
        }
        if (i >= n)
            break;
        const uchar b = in[i];
        if (m_single[b] >= 0) {
            *o++ = char16_t(m_single[b]);
            ++i;
            continue;
        }
        // Bytes below 0x80 are single (the tables are only made so).
        if (i + 1 >= n)
            return false;
        const char16_t c = m_pair[size_t(b - 0x80) * 256 + in[i + 1]];
        if (c == 0)
            return false;
        *o++ = c;
        i += 2;
    }
    out.truncate(o - begin);
    text = std::move(out);
    return true;
}

bool CodePageTables::encode(QStringView text, QByteArray &bytes) const
{
    const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    QByteArray out(n * 2, Qt::Uninitialized);
    uchar *const begin = reinterpret_cast<uchar *>(out.data());
    uchar *o = begin;
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII four characters at a time.
        while (i + 4 <= n) {
            quint64 word;
            std::memcpy(&word, in + i, 8);
            if (word & 0xFF80FF80FF80FF80ULL)
                break;
            for (int k = 0; k < 4; ++k)
                o[k] = uchar(in[i + k]);
            o += 4;
            i += 4;
        }
        if (i >= n)
            break;
        const char16_t c = in[i++];
        if (c < 0x80) {
            *o++ = uchar(c);
            continue;
        }
        const quint16 e = m_encode[c];
        if (e == 0)
            return false;
        if (e < 0x200) {
            *o++ = uchar(e);
        } else {
            *o++ = uchar(e >> 8);
            *o++ = uchar(e);
        }
    }
    out.truncate(o - begin);
    bytes = std::move(out);
    return true;
}

qsizetype CodePageTables::encodedSize(QStringView text) const
{
    qsizetype size = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            ++size;
            continue;
        }
        const quint16 e = m_encode[c];
        if (e == 0)
            return -1;
        size += e < 0x200 ? 1 : 2;
    }
    return size;
}

int CodePageTables::decodeOne(QByteArrayView bytes) const
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    if (bytes.size() == 1)
        return m_single[b[0]];
    if (bytes.size() != 2 || b[0] < 0x80 || m_single[b[0]] >= 0)
        return -1;
    const char16_t c = m_pair[size_t(b[0] - 0x80) * 256 + b[1]];
    return c == 0 ? -1 : c;
}

QByteArray CodePageTables::encodeOne(char16_t c) const
{
    QByteArray bytes;
    if (!encode(QStringView(&c, 1), bytes))
        return QByteArray();
    return bytes;
}
