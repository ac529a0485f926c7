#include "suitini.h"

#include "errors.h"
#include "textfile.h"
#include "textrules.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

// Numbers below this are looked up in a table as long as the highest of them
// (4 MB at most, for a file with one such section).
constexpr qsizetype kNumberedLimit = qsizetype(1) << 20;

// The number a section name stands for when it is a plain decimal below
// kNumberedLimit; -1 for any other name. Such names have no case, so their
// number identifies them.
qsizetype plainNumber(QStringView name)
{
    qint64 n = 0;
    return plainDecimal(name, n) && n < kNumberedLimit ? qsizetype(n) : -1;
}

// The case folding a case-insensitive compare applies to each character. In
// ASCII it only lowers A-Z, which needs no Unicode tables and, for a name
// already in lower case, no new string.
QString foldedName(const QString &name)
{
    bool upper = false;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return name.toCaseFolded();
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper)
        return name;
    QString folded = name;
    for (QChar &c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
}

// UTF-16 saved without a byte-order mark: the ASCII characters a suit list
// is mostly made of (brackets, keys, digits, commas, line breaks) each put a
// zero byte beside their own, on the side the byte order gives, while text in
// the code page holds no zero bytes at all. A few zeros in a code page file
// (a stray NUL) are far too few to count. A CR byte right before an LF byte
// is a line break of the code page: UTF-16 puts a zero byte between them, and
// every file the writer makes has its CR LF, so what it wrote (zero bytes of
// a code page file included) is never read back as UTF-16.
bool unmarkedUtf16(const QByteArray &bytes, TextFile::Encoding &encoding)
{
    TextFile::Encoding marked;
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || TextFile::byteOrderMark(bytes, marked) > 0 ||
        bytes.contains("\r\n"))
        return false;
    qsizetype zeros[2] = {0, 0};
    for (qsizetype i = 0; i < bytes.size(); ++i)
        zeros[i % 2] += bytes[i] == '\0';
    const qsizetype pairs = bytes.size() / 2;
    for (int side : {1, 0}) {
        const qsizetype here = zeros[side], there = zeros[1 - side];
        if (here > 0 && here >= pairs / 4 && there * 8 < here) {
            encoding = side == 1 ? TextFile::Encoding::Utf16LE : TextFile::Encoding::Utf16BE;
            return true;
        }
    }
    return false;
}

// The text of a suit list: by its byte-order mark, else UTF-16 told by its
// zero bytes, else the code page. Throws AppError as TextFile does.
QString decodeSuitList(const QByteArray &bytes, const QString &path, TextFile::Encoding &encoding,
                       bool &guessed)
{
    guessed = false;
    TextFile::Encoding utf16 = TextFile::Encoding::CodePage;
    if (unmarkedUtf16(bytes, utf16)) {
        const QByteArray mark = utf16 == TextFile::Encoding::Utf16LE ? QByteArray("\xFF\xFE", 2)
                                                                     : QByteArray("\xFE\xFF", 2);
        try {
            const QString text = TextFile::decodeText(mark + bytes, encoding, path);
            guessed = true;
            return text;
        } catch (const AppError &) {
            // Not UTF-16 after all (a lone surrogate): the code page decides.
        }
    }
    return TextFile::decodeText(bytes, encoding, path);
}

}  // namespace

QString SuitIni::encodingText() const
{
    switch (m_encoding) {
    case TextFile::Encoding::Utf8Bom: return QStringLiteral("UTF-8");
    case TextFile::Encoding::Utf16LE:
    case TextFile::Encoding::Utf16BE: {
        const QString name = m_encoding == TextFile::Encoding::Utf16LE ? QStringLiteral("UTF-16LE")
                                                                       : QStringLiteral("UTF-16BE");
        return m_encodingGuessed ? name + QStringLiteral("（没有字节顺序标记，由零字节判断）")
                                 : name;
    }
    case TextFile::Encoding::CodePage: break;
    }
    return QString::fromLatin1(TextFile::codePageName());
}

QStringView iniTrimmed(QStringView text)
{
    return trimControl(text);
}

bool parseIniNumber(QStringView text, qint64 &out)
{
    const QStringView t = iniTrimmed(text);
    // The number reader trims every kind of space itself: one left at either
    // end is text here, and text is not a number.
    if (t.isEmpty() || t.front().isSpace() || t.back().isSpace())
        return false;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    out = v;
    return true;
}

bool parseIniInteger(const QString &text, int &out)
{
    qint64 v = 0;
    if (!parseIniNumber(text, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

bool plainDecimal(QStringView text, qint64 &out, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits || (text.size() > 1 && text[0] == u'0'))
        return false;
    qint64 v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    out = v;
    return true;
}

QString SuitIni::Entry::line() const
{
    switch (kind) {
    case Value: return key + u'=' + value;
    case Bare:
    case Comment: break;
    }
    return key;
}

SuitIni::Entry SuitIni::Entry::fromLine(QStringView line)
{
    Entry e;
    if (line.startsWith(u';')) {
        e.kind = Comment;
        e.key = line.toString();
        return e;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) {
        e.kind = Bare;
        e.key = line.toString();
        return e;
    }
    e.key = iniTrimmed(line.left(eq)).toString();
    e.value = iniTrimmed(line.sliced(eq + 1)).toString();
    return e;
}

const SuitIni::Entry *SuitIni::Section::find(const QString &key) const
{
    for (const Entry &e : entries)
        if (e.kind != Entry::Comment && sameName(e.key, key))
            return &e;
    return nullptr;
}

SuitIni::Entry *SuitIni::Section::find(const QString &key)
{
    // Through the non-const entries, so that a shared copy is detached first.
    for (Entry &e : entries)
        if (e.kind != Entry::Comment && sameName(e.key, key))
            return &e;
    return nullptr;
}

QString SuitIni::Section::value(const QString &key, const QString &def) const
{
    const Entry *e = find(key);
    return e ? e->value : def;
}

QString SuitShortNumbers::text(QStringView text)
{
    if (text.isEmpty() || text.size() > 3)
        return text.toString();
    // "7", "07" and "007" apart: slots 0-9, 10-109 and 110-1109.
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return text.toString();
        value = value * 10 + (c.unicode() - u'0');
    }
    const size_t at = size_t(value) + (text.size() == 1 ? 0 : text.size() == 2 ? 10 : 110);
    if (m_texts.empty())
        m_texts.resize(1110);
    QString &shared = m_texts[at];
    if (shared.isNull())
        shared = text.toString();
    return shared;
}

QString SuitIni::SharedTexts::key(QStringView text)
{
    // From the key after the last one found: usually the first compare hits.
    for (size_t k = 0; k < keys.size(); ++k) {
        const size_t at = (lastKey + 1 + k) % keys.size();
        if (keys[at].size() == text.size() && QStringView(keys[at]) == text) {
            lastKey = at;
            return keys[at];
        }
    }
    QString s = text.toString();
    if (keys.size() < 32) {
        keys.push_back(s);
        lastKey = keys.size() - 1;
    }
    return s;
}

void SuitIni::parseLine(QStringView raw, Section *&current, SharedTexts &shared)
{
    const QStringView line = iniTrimmed(raw);
    if (line.isEmpty())
        return;
    m_hasText = true;
    const qsizetype close = line.startsWith(u'[') ? line.indexOf(u']', 1) : -1;
    if (close > 0) {
        const QString name = iniTrimmed(line.sliced(1, close - 1)).toString();
        const QStringView rest = line.sliced(close + 1);
        const bool continued = !rest.isEmpty() && indexOf(name) >= 0;
        current = &ensureSection(name);
        if (rest.isEmpty())
            return;
        if (!continued) {
            current->comment = rest.toString();
            return;
        }
        // The header of a continued section is not written again: its comment
        // stays as a comment line at this place.
        Entry e;
        e.kind = Entry::Comment;
        e.key = iniTrimmed(rest).toString();
        if (!e.key.startsWith(u';'))
            e.key.prepend(u';');
        current->entries.append(std::move(e));
        return;
    }
    // Lines before the first section belong to nothing.
    if (!current)
        return;
    // As Entry::fromLine reads it.
    Entry e;
    const qsizetype eq = line.startsWith(u';') ? -1 : line.indexOf(u'=');
    if (eq < 0) {
        e = Entry::fromLine(line);
    } else {
        e.key = shared.key(iniTrimmed(line.left(eq)));
        e.value = shared.numbers.text(iniTrimmed(line.sliced(eq + 1)));
    }
    // A suit has about ten entries: room for them at the first, instead of
    // growing step by step.
    if (current->entries.isEmpty())
        current->entries.reserve(12);
    current->entries.append(std::move(e));
}

void SuitIni::parse(const QStringList &lines)
{
    Section *current = nullptr;
    SharedTexts shared;
    for (const QString &raw : lines)
        parseLine(raw, current, shared);
}

SuitIni SuitIni::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开文件：%1（%2）")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    SuitIni ini;
    const QString text =
        decodeSuitList(file.readAll(), path, ini.m_encoding, ini.m_encodingGuessed);
    // The lines of the text file (ended by CR LF, CR or LF) read in place: a
    // suit list has tens of thousands of them.
    Section *current = nullptr;
    SharedTexts shared;
    forEachLine(text, [&](QStringView line) { ini.parseLine(line, current, shared); });
    return ini;
}

qsizetype SuitIni::indexOf(const QString &name) const
{
    const qsizetype n = plainNumber(name);
    if (n >= 0)
        return size_t(n) < m_numbered.size() ? qsizetype(m_numbered[size_t(n)]) - 1 : -1;
    const auto at = m_index.constFind(foldedName(name));
    return at == m_index.constEnd() ? -1 : *at - 1;
}

const SuitIni::Section *SuitIni::section(const QString &name) const
{
    const qsizetype at = indexOf(name);
    return at < 0 ? nullptr : &m_sections[at];
}

SuitIni::Section *SuitIni::section(const QString &name)
{
    // Not through the const lookup's result: a copy of the INI shares its
    // sections until one side changes them, and the non-const access detaches
    // this one first.
    const qsizetype at = indexOf(name);
    return at < 0 ? nullptr : &m_sections[at];
}

SuitIni::Section &SuitIni::ensureSection(const QString &name)
{
    // One look-up finds the section or the place its position goes.
    const qsizetype n = plainNumber(name);
    if (n >= 0 && size_t(n) >= m_numbered.size())
        m_numbered.resize(size_t(n) + 1);
    if (n >= 0) {
        quint32 &slot = m_numbered[size_t(n)];
        if (!slot) {
            m_sections.append(Section {name, {}, {}});
            slot = quint32(m_sections.size());
        }
        return m_sections[slot - 1];
    }
    qsizetype &slot = m_index[foldedName(name)];
    if (!slot) {
        m_sections.append(Section {name, {}, {}});
        slot = m_sections.size();
    }
    return m_sections[slot - 1];
}

void SuitIni::eraseSection(const QString &name)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (sameName(m_sections[i].name, name)) {
            m_sections.removeAt(i);
            reindex();
            return;
        }
    }
}

void SuitIni::reindex()
{
    m_numbered.clear();
    m_index.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const QString &name = m_sections[i].name;
        const qsizetype n = plainNumber(name);
        if (n < 0) {
            m_index.insert(foldedName(name), i + 1);
            continue;
        }
        if (size_t(n) >= m_numbered.size())
            m_numbered.resize(size_t(n) + 1);
        m_numbered[size_t(n)] = quint32(i + 1);
    }
}

QString SuitIni::readString(const QString &sectionName, const QString &key,
                            const QString &def) const
{
    const Section *s = section(sectionName);
    return s ? s->value(key, def) : def;
}

int SuitIni::readInteger(const QString &sectionName, const QString &key, int def) const
{
    const Section *s = section(sectionName);
    const Entry *e = s ? s->find(key) : nullptr;
    int v = def;
    if (!e || !parseIniInteger(e->value, v))
        return def;
    return v;
}

void SuitIni::writeString(const QString &sectionName, const QString &key, const QString &value)
{
    Section &s = ensureSection(sectionName);
    if (Entry *e = s.find(key)) {
        e->kind = Entry::Value;
        e->value = value;
        return;
    }
    Entry e;
    e.key = key;
    e.value = value;
    s.entries.append(e);
}

void SuitIni::writeInteger(const QString &sectionName, const QString &key, qint64 value)
{
    writeString(sectionName, key, QString::number(value));
}

QByteArray SuitIni::toBytes() const
{
    // One text, one encoding: the file is the lines, each ended by CR LF. The
    // size is known first, so the pieces are copied into place.
    qsizetype size = 0;
    qsizetype lines = 0;
    for (const Section &s : m_sections) {
        size += s.name.size() + s.comment.size() + 6;
        lines += 2 + s.entries.size();
        for (const Entry &e : s.entries)
            size += e.key.size() + (e.kind == Entry::Value ? e.value.size() + 1 : 0) + 2;
    }
    QString text(size, Qt::Uninitialized);
    QChar *at = text.data();
    auto put = [&at](QStringView piece) {
        std::copy(piece.begin(), piece.end(), at);
        at += piece.size();
    };
    for (const Section &s : m_sections) {
        put(u"[");
        put(s.name);
        put(u"]");
        put(s.comment);
        put(u"\r\n");
        for (const Entry &e : s.entries) {
            put(e.key);
            if (e.kind == Entry::Value) {
                put(u"=");
                put(e.value);
            }
            put(u"\r\n");
        }
        put(u"\r\n");
    }
    // A line break inside a name or value would end its line early and the
    // server would read the rest as a line of its own: such text never reaches
    // the file. Only the CR LF ending each line is expected; any more and the
    // names and values are looked at one by one to say which.
    qsizetype breaks = 0;
    for (const QChar c : std::as_const(text))
        breaks += c == u'\r' || c == u'\n';
    if (breaks != 2 * lines)
        requireNoLineBreak();
    return TextFile::encodeCodePage(text);
}

void SuitIni::requireNoLineBreak() const
{
    for (const Section &s : m_sections) {
        if (hasLineBreak(s.name) || hasLineBreak(s.comment))
            throw AppError(QStringLiteral("节名“%1”含有换行符，文件未写入")
                               .arg((s.name + s.comment).simplified()));
        for (const Entry &e : s.entries)
            if (hasLineBreak(e.key) || hasLineBreak(e.value))
                throw AppError(QStringLiteral("节[%1]的“%2”含有换行符，文件未写入")
                                   .arg(s.name, e.key.simplified()));
    }
}

void SuitIni::writeFile(const QString &path) const
{
    TextFile::writeBytes(path, toBytes());
}
