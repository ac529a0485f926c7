#include "suitini.h"

#include "errors.h"
#include "textfile.h"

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

}  // namespace

bool parseIniInteger(const QString &text, int &out)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

bool plainDecimal(QStringView text, qint64 &out)
{
    if (text.isEmpty() || text.size() > 9 || (text.size() > 1 && text[0] == u'0'))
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
    e.key = line.left(eq).trimmed().toString();
    e.value = line.sliced(eq + 1).trimmed().toString();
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
    const QStringView line = raw.trimmed();
    if (line.isEmpty())
        return;
    if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
        current = &ensureSection(line.sliced(1, line.size() - 2).trimmed().toString());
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
        e.key = shared.key(line.left(eq).trimmed());
        e.value = shared.numbers.text(line.sliced(eq + 1).trimmed());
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
    TextFile::Encoding encoding = TextFile::Encoding::CodePage;
    const QString text = TextFile::decodeText(file.readAll(), encoding, path);
    // The lines of the text file (ended by CR LF, CR or LF) read in place: a
    // suit list has tens of thousands of them.
    SuitIni ini;
    Section *current = nullptr;
    SharedTexts shared;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c != u'\r' && c != u'\n')
            continue;
        ini.parseLine(all.sliced(start, i - start), current, shared);
        if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < all.size())
        ini.parseLine(all.sliced(start), current, shared);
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
            m_sections.append(Section {name, {}});
            slot = quint32(m_sections.size());
        }
        return m_sections[slot - 1];
    }
    qsizetype &slot = m_index[foldedName(name)];
    if (!slot) {
        m_sections.append(Section {name, {}});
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
        size += s.name.size() + 6;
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
        put(u"]\r\n");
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
        if (hasLineBreak(s.name))
            throw AppError(
                QStringLiteral("节名“%1”含有换行符，文件未写入").arg(s.name.simplified()));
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
