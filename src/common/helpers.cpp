/*
 * Provides small text, number and file helpers. GetExeVersion reads the Windows version resource,
 * or elsewhere searches the program file's bytes for the marker compiled into this binary and
 * parses four numbers after it. SplitFirst and SplitFirstAt share one length limit and one
 * separator rule; SplitFirstAt walks a view with a position the caller keeps, instead of copying
 * the rest. ReadScriptSection reads a file through TextFile and collects the lines of one
 * bracketed section.
 */
#include "helpers.h"

#include "errors.h"
#include "textfile.h"
#include "textrules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <vector>
#endif

#ifndef KORVEL_FILE_VERSION
// Without a version given at build time, the marker carries 0.0.0.0.
#define KORVEL_FILE_VERSION "0.0.0.0"
#endif

namespace {

// Off Windows there is no version resource: the version is carried in the
// binary as this text and read back from the program file's bytes.
#if defined(__GNUC__) || defined(__clang__)
[[gnu::used]]
#endif
const char kVersionMarker[] = "KORVEL_FILE_VERSION=" KORVEL_FILE_VERSION;

// A text this long or longer is not split: both split helpers then return an empty result.
constexpr qsizetype kSplitLimit = 20479;

// Only a to z are raised, so comparisons through it ignore case for ASCII letters and compare
// every other character exactly.
QChar asciiUpper(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - (u'a' - u'A'))) : c;
}

#ifndef Q_OS_WIN
// Parses "a.b.c.d" (each 0..65535) at the start of data; false when it is not there.
bool parseVersion(const char *data, qsizetype size, QString &version)
{
    QStringList parts;
    qsizetype i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= size || data[i] != '.')
                return false;
            ++i;
        }
        const qsizetype start = i;
        unsigned value = 0;
        // At most five digits per part. A sixth digit is then met where a '.' is required, so
        // "123456.1.1.1" fails, while "70000" passes the loop and fails the 0xFFFF check.
        while (i < size && data[i] >= '0' && data[i] <= '9' && i - start < 5) {
            value = value * 10 + unsigned(data[i] - '0');
            ++i;
        }
        if (i == start || value > 0xFFFF)
            return false;
        parts.append(QString::number(value));
    }
    version = parts.join(u'.');
    return true;
}

QString versionFromBytes(const char *data, qsizetype size)
{
    // The text up to the '=' is the marker; the search text is kept as that
    // prefix of the marker itself, so a copy of the search text alone (without
    // numbers after it) is skipped like any other near miss.
    const QByteArrayView prefix(kVersionMarker,
                                qsizetype(std::strchr(kVersionMarker, '=') - kVersionMarker) + 1);
    const QByteArrayView haystack(data, size);
    // The first occurrence that parses wins; when none does, the result is empty, which
    // GetExeVersion reports as a file without a version.
    for (qsizetype at = haystack.indexOf(prefix); at >= 0; at = haystack.indexOf(prefix, at + 1)) {
        QString version;
        const qsizetype from = at + prefix.size();
        if (parseVersion(data + from, size - from, version))
            return version;
    }
    return QString();
}
#endif

}  // namespace

QString GetExeVersion(const QString &programFile)
{
#ifdef Q_OS_WIN
    const std::wstring name = QDir::toNativeSeparators(programFile).toStdWString();
    // A path that is no file cannot be read, so it gives "-1" rather than an empty text.
    if (!QFileInfo(programFile).isFile())
        return QStringLiteral("-1");
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    // A size of 0 is only "no version" when the resource is absent; any other failure gives "-1".
    if (size == 0) {
        const DWORD error = GetLastError();
        return (error == ERROR_RESOURCE_TYPE_NOT_FOUND || error == ERROR_RESOURCE_DATA_NOT_FOUND)
                   ? QString()
                   : QStringLiteral("-1");
    }
    std::vector<char> buffer(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, buffer.data()))
        return QStringLiteral("-1");
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    // A resource without fixed file info counts as no version, so it gives an empty text.
    if (!VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void **>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(HIWORD(info->dwFileVersionMS))
        .arg(LOWORD(info->dwFileVersionMS))
        .arg(HIWORD(info->dwFileVersionLS))
        .arg(LOWORD(info->dwFileVersionLS));
#else
    QFile file(programFile);
    if (!QFileInfo(programFile).isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("-1");
    // An empty file has no version, so it gives an empty text before mapping is tried.
    if (file.size() == 0)
        return QString();
    // Mapping avoids copying the whole program. When it fails, readAll is the fallback, and a read
    // error there gives "-1".
    if (const uchar *mapped = file.map(0, file.size())) {
        const QString version =
            versionFromBytes(reinterpret_cast<const char *>(mapped), file.size());
        // The version already holds its own characters, so the mapping can be released before
        // returning it.
        file.unmap(const_cast<uchar *>(mapped));
        return version;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("-1");
    return versionFromBytes(bytes.constData(), bytes.size());
#endif
}

// Only the one separator after the token is dropped: with "," as the separator, ",,ab,,cd" gives
// ("ab", ",cd"). A token at the end gives an empty rest, and a text of separators only gives two
// empty texts.
std::pair<QString, QString> SplitFirst(const QString &s, const QString &separators)
{
    if (s.size() >= kSplitLimit || s.isEmpty())
        return {};
    qsizetype begin = 0;
    while (begin < s.size() && separators.contains(s.at(begin)))
        ++begin;
    if (begin == s.size())
        return {};
    qsizetype end = begin;
    while (end < s.size() && !separators.contains(s.at(end)))
        ++end;
    const QString token = s.mid(begin, end - begin);
    const QString rest = end < s.size() ? s.mid(end + 1) : QString();
    return {token, rest};
}

QStringView SplitFirstAt(QStringView s, qsizetype &pos, QStringView separators)
{
    // The min keeps sliced in range when pos already lies past the end of an exhausted walk.
    const QStringView rest = s.sliced(std::min(pos, s.size()));
    // pos goes to the end first, so every early return also ends the walk. Example with " ": on "a
    // b" from 0, the call returns "a" with pos 2, then "b" with pos 3, then empty.
    pos = s.size();
    if (rest.size() >= kSplitLimit || rest.isEmpty())
        return {};
    // A plain loop over the few separators: a search call per character costs
    // more than the compare.
    auto isSeparator = [&](QChar c) {
        for (const QChar sep : separators)
            if (c == sep)
                return true;
        return false;
    };
    qsizetype begin = 0;
    while (begin < rest.size() && isSeparator(rest.at(begin)))
        ++begin;
    if (begin == rest.size())
        return {};
    qsizetype end = begin;
    while (end < rest.size() && !isSeparator(rest.at(end)))
        ++end;
    if (end < rest.size())
        pos = s.size() - rest.size() + end + 1;
    return rest.sliced(begin, end - begin);
}

// Text before the first open is dropped: "x[ab]y" gives ("ab", "y"). An open without a close gives
// ("", "[ab") for "x[ab". No open at all gives two empty texts.
std::pair<QString, QString> ExtractBracketed(const QString &s, QChar open, QChar close)
{
    if (s.isEmpty())
        return {};
    if (s.size() == 1)
        return {QString(), s.at(0) == open ? s : QString()};
    const qsizetype openAt = s.indexOf(open);
    if (openAt < 0)
        return {};
    const QString after = s.mid(openAt + 1);
    const qsizetype closeAt = after.indexOf(close);
    if (closeAt < 0)
        return {QString(), QString(open) + after};
    return {after.left(closeAt), after.mid(closeAt + 1)};
}

// False when n is not positive or either text is shorter than n; "Abc" and "aBd" agree for n 2.
bool SameLeadingText(const QString &a, const QString &b, int n)
{
    if (n <= 0 || a.size() < n || b.size() < n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (asciiUpper(a.at(i)) != asciiUpper(b.at(i)))
            return false;
    }
    return true;
}

// lo equal to hi gives lo; otherwise values below lo go up to lo and values above hi come down to
// hi, so (5, 0, 3) gives 3.
int ClampInt(int v, int lo, int hi)
{
    if (lo == hi || v < lo)
        return lo;
    return v < hi ? v : hi;
}

// The lo == hi check comes before the NaN check, so a NaN with lo equal to hi returns lo.
// Infinities clamp. Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0,
// because fmod(-1, 2) is -1.
int RoundClamp(double x, int lo, int hi)
{
    if (lo == hi)
        return lo;
    if (std::isnan(x))
        throw AppError(QStringLiteral("无效的数值"));
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    // Ties go to the even neighbour, independent of the floating-point mode.
    const double floorX = std::floor(x);
    const double diff = x - floorX;
    double r;
    if (diff < 0.5)
        r = floorX;
    else if (diff > 0.5)
        r = floorX + 1.0;
    else
        r = std::fmod(floorX, 2.0) == 0.0 ? floorX : floorX + 1.0;
    return int(r);
}

// A mode other than 0 or 1 leaves the list untouched and returns its present count. Hidden and
// system files are matched too.
int ListFileNames(QStringList &list, const QString &folder, const QString &pattern, int mode)
{
    if (mode != 0 && mode != 1)
        return int(list.count());
    const QDirIterator::IteratorFlags flags =
        mode == 0 ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
    // Windows matches names without regard to case; so does the server's folder.
    QDirIterator it(folder, QStringList {pattern}, QDir::Files | QDir::Hidden | QDir::System,
                    flags);
    while (it.hasNext()) {
        it.next();
        // Only the name is appended, without its folder, so names found in different subfolders in
        // mode 0 can repeat.
        list.append(it.fileName());
    }
    return int(list.count());
}

// Appends the header line itself, then each later non-empty line that does not start with '{',
// until a line starting with '}' or "[@" ends the section with true. A missing file or header
// gives false with the list unchanged; reaching the end of the file without an end line gives
// false, but the lines already appended stay in the list.
bool ReadScriptSection(const QString &fileName, const QString &section, QStringList &list)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    const QStringList lines = TextFile::read(fileName).lines;
    const QString header = QStringLiteral("[") + section + QStringLiteral("]");
    qsizetype i = 0;
    while (i < lines.size() && trimControl(lines.at(i)).compare(header, Qt::CaseInsensitive) != 0)
        ++i;
    if (i == lines.size())
        return false;
    list.append(trimControl(lines.at(i)).toString());
    for (++i; i < lines.size(); ++i) {
        const QString line = trimControl(lines.at(i)).toString();
        if (line.startsWith(u'}') || line.startsWith(QStringLiteral("[@")))
            return true;
        if (!line.isEmpty() && !line.startsWith(u'{'))
            list.append(line);
    }
    return false;
}

// Only an empty text becomes "0"; any other text, even one of spaces, is returned as it is.
QString EmptyToZero(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QString EmptyToDefault(const QString &text, const QString &def)
{
    return text.isEmpty() ? def : text;
}
