#include "changerate.h"

#include "dropfile.h"
#include "errors.h"
#include "filestamp.h"
#include "helpers.h"
#include "runjournal.h"
#include "serverpaths.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int kMinRate = 1;
constexpr int kMaxRate = 1000000;
// Longer texts are not split at all (the shared SplitFirst rule).
constexpr qsizetype kSplitLimit = 20479;

// A piece of a line. The hot loop works on plain pointers: it runs once per
// line of every drop file of a server and must stay cheap in any build.
struct Span {
    const char16_t *b = nullptr;
    const char16_t *e = nullptr;
    qsizetype size() const { return e - b; }
    bool empty() const { return b == e; }
    QStringView view() const { return QStringView(b, e); }
};

Span spanOf(QStringView s)
{
    const char16_t *b = reinterpret_cast<const char16_t *>(s.data());
    return {b, b + s.size()};
}

inline bool isSeparator(char16_t c)
{
    return c == u'/' || c == u' ' || c == u'\t';
}

// SplitFirst with the separators "/", blank and TAB, without copying: the
// token, and the rest after the one separator that ended it.
void splitFirst(Span s, Span &token, Span &rest)
{
    token = rest = Span {};
    if (s.empty() || s.size() >= kSplitLimit)
        return;
    const char16_t *p = s.b;
    while (p != s.e && isSeparator(*p))
        ++p;
    if (p == s.e)
        return;
    const char16_t *q = p;
    while (q != s.e && !isSeparator(*q))
        ++q;
    token = {p, q};
    if (q != s.e)
        rest = {q + 1, s.e};
}

// An optional sign and decimal digits that fit in 32 bits.
bool parseInt32(Span s, int &value)
{
    const char16_t *p = s.b;
    bool negative = false;
    if (p != s.e && (*p == u'+' || *p == u'-')) {
        negative = *p == u'-';
        ++p;
    }
    if (p == s.e)
        return false;
    qint64 acc = 0;
    for (; p != s.e; ++p) {
        const char16_t c = *p;
        if (c < u'0' || c > u'9')
            return false;
        acc = acc * 10 + (c - u'0');
        if (acc > qint64(2147483648LL))
            return false;
    }
    if (negative)
        acc = -acc;
    if (acc > 2147483647LL)
        return false;
    value = int(acc);
    return true;
}

// A decimal number with "." as the separator and an optional exponent; no
// infinities, no NaN, nothing that overflows a double.
bool parseReal(Span s, double &value)
{
    char buf[64];
    if (s.empty() || s.size() >= qsizetype(sizeof buf))
        return false;
    const char16_t *p = s.b;
    if (*p == u'+') {
        if (s.size() == 1 || p[1] == u'+' || p[1] == u'-')
            return false;
        ++p;
    }
    int len = 0;
    for (; p != s.e; ++p) {
        const char16_t c = *p;
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'-' ||
              c == u'+'))
            return false;
        buf[len++] = char(c);
    }
    const auto res = std::from_chars(buf, buf + len, value, std::chars_format::general);
    return res.ec == std::errc() && res.ptr == buf + len && std::isfinite(value);
}

// Plain integers are by far the common case; only other texts go through the
// general parser.
bool parseNumber(Span s, double &value)
{
    int i = 0;
    if (parseInt32(s, i)) {
        value = i;
        return true;
    }
    return parseReal(s, value);
}

bool isMarker(Span d)
{
    static constexpr char16_t kMarker[] = u"9999999";
    if (d.size() != 8 || (d.b[7] != u'8' && d.b[7] != u'9'))
        return false;
    return std::equal(d.b, d.b + 7, kMarker);
}

// Only blanks and control characters.
bool isBlank(Span s)
{
    for (const char16_t *p = s.b; p != s.e; ++p) {
        if (*p > u' ')
            return false;
    }
    return true;
}

// The operation on the denominator text; false when it does not parse.
bool applyOperation(Span d, const RateAdjustment &adj, double &x)
{
    const double v = adj.operand;
    switch (adj.op) {
    case RateOp::Add:
    case RateOp::Subtract: {
        int di = 0;
        if (!parseInt32(d, di))
            return false;
        x = adj.op == RateOp::Add ? double(di) + v : double(di) - v;
        return true;
    }
    case RateOp::Multiply:
    case RateOp::Divide: {
        double dr = 0;
        if (!parseNumber(d, dr))
            return false;
        x = adj.op == RateOp::Multiply ? dr * v : dr / v;
        return true;
    }
    case RateOp::Set: {
        // The rate itself is replaced, but a token that is no rate at all is
        // text of the line and must not vanish.
        double dr = 0;
        if (!parseNumber(d, dr))
            return false;
        x = v;
        return true;
    }
    }
    return false;
}

QString fileFailure(const QString &label, const QString &path, const QString &why)
{
    return label + QStringLiteral(": 文件读写失败  ") + why + QStringLiteral("  所在路径：") + path;
}

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A line as the error report quotes it: a very long one is cut (and says so),
// so one broken line cannot bury the rest of the report.
QString reportedLine(const QString &line)
{
    if (line.size() <= kReportedLineLimit)
        return line;
    qsizetype cut = kReportedLineLimit;
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + u'\u2026';
}

// Whether two paths name one file (links resolved; letter case as the file
// system treats it).
bool isSameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a);
    return fa.isFile() && fa == QFileInfo(b);
}

RateLineOutcome appendRateLine(QStringView line, const RateAdjustment &adj, QString &dest);

// A path as the journal names it: relative to the drop-rate folder, one
// spelling per file ("[\\common.txt]" and "[common.txt]" name the same one).
QString journalName(const QString &folder, const QString &path)
{
    if (path.startsWith(folder)) {
        // A main file is a plain name in the folder: nothing to clean.
        const QStringView name = QStringView(path).sliced(folder.size());
        if (!name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
            !name.contains(u'\\'))
            return name.toString();
    }
    QString rel = QDir::cleanPath(
        QDir::fromNativeSeparators(path.startsWith(folder) ? path.mid(folder.size()) : path));
    while (rel.startsWith(u'/'))
        rel.remove(0, 1);
    return rel;
}

// The shared body of ChangeRate (root given: includes are followed) and
// ChangeCallRate (root null: include lines stay as they are). With a slot, each
// write is journaled; the journal's own failure ends the run (it is not a
// failure of the file).
void adjustFile(const QString *root, const QString &label, const QString &path,
                const RateAdjustment &adj, AdjustResult &result, JournalSlot *slot)
{
    if (path.isEmpty())
        return;
    QString text;
    TextFile::Encoding encoding = TextFile::Encoding::CodePage;
    // Another program (the game server's tools, a text editor) may write the
    // file while the run reads and rewrites it: its change is not written over.
    // The stamp is the open file's own, and its size is what is read: a file
    // that grows or shrinks meanwhile no longer matches the stamp.
    FileStamp before;
    try {
        Platform::WholeFile in = Platform::readWholeFile(path);
        switch (in.outcome) {
        case Platform::WholeFile::Outcome::NotOpened:
            // Asked only now: a monster without a file is the exception.
            if (!isFile(path))
                return;
            throw AppError(QStringLiteral("无法打开文件：%1（%2）")
                               .arg(QDir::toNativeSeparators(path), in.error));
        case Platform::WholeFile::Outcome::NotAFile: return;  // a folder
        case Platform::WholeFile::Outcome::ReadFailed:
            throw AppError(QStringLiteral("无法读取文件：%1（%2）")
                               .arg(QDir::toNativeSeparators(path), in.error));
        case Platform::WholeFile::Outcome::Read: break;
        }
        before = FileStamp::fromStat(in.stat);
        text = TextFile::decodeText(in.bytes, encoding, path);
    } catch (const AppError &e) {
        result.errors.append(fileFailure(label, path, e.text()));
        ++result.filesFailed;
        return;
    }
    const QString kind =
        root ? QStringLiteral("行 爆率错误  ") : QStringLiteral("行 Call爆率错误  ");
    auto report = [&](int lineNo, QStringView line, const QString &what) {
        result.errors.append(label + QStringLiteral(": 第") + QString::number(lineNo) + what +
                             reportedLine(line.toString()) + QStringLiteral("  所在路径：") + path);
    };

    // The lines as the text files split them (at CR LF, CR or LF), each
    // written back with CR LF, the last one too; the new text is built as the
    // lines are walked, without a list of lines.
    QString out;
    out.reserve(text.size() + text.size() / 8 + 16);
    const qsizetype n = text.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    int lineNo = 0;
    for (qsizetype pos = 0; pos < n;) {
        qsizetype end = pos;
        while (end < n && chars[end] != u'\r' && chars[end] != u'\n')
            ++end;
        const QStringView line(chars + pos, end - pos);
        pos = end + ((end + 1 < n && chars[end] == u'\r' && chars[end + 1] == u'\n') ? 2 : 1);
        ++lineNo;
        const Span span = spanOf(line);
        bool kept = true;
        if (isBlank(span) || *span.b == u';') {
        } else if (*span.b == u'#' && DropFile::isIncludeLine(line)) {
            if (root && adj.includeCalls) {
                const QString whole = line.toString();
                const QString inc = DropFile::includePath(whole);
                const QString resolved = DropFile::resolveInclude(*root, inc);
                if (!inc.isEmpty() && isSameFile(resolved, path))
                    // Followed, it would be adjusted twice: once here and once
                    // more by the rewrite of this very file below.
                    report(lineNo, line, QStringLiteral("行 Call引用自身，未调整  "));
                else if (DropFile::isInsideDropFolder(*root, resolved)) {
                    if (slot && !slot->doneIncludes.isEmpty() &&
                        slot->doneIncludes.front() == journalName(slot->folder, resolved))
                        // Written before the run was interrupted.
                        slot->doneIncludes.removeFirst();
                    else
                        adjustFile(nullptr, DropFile::includeCaption(inc), resolved, adj, result,
                                   slot);
                } else if (!inc.isEmpty())
                    report(lineNo, line, QStringLiteral("行 Call路径超出爆率目录  "));
            }
        } else {
            const qsizetype at = out.size();
            switch (appendRateLine(line, adj, out)) {
            case RateLineOutcome::Rewritten: kept = false; break;
            case RateLineOutcome::Kept: break;
            case RateLineOutcome::Error: report(lineNo, line, kind); break;
            }
            if (kept)
                out.truncate(at);
        }
        if (kept)
            out.append(line);
        out.append(u"\r\n");
    }

    if (!before.sameAs(FileStamp::quick(path))) {
        result.errors.append(fileFailure(label, path, QString::fromUtf16(kChangedDuringRun)));
        ++result.filesFailed;
        return;
    }
    QByteArray bytes;
    try {
        bytes = TextFile::encodeText(out, encoding);
    } catch (const AppError &e) {
        result.errors.append(fileFailure(label, path, e.text()));
        ++result.filesFailed;
        return;
    }
    // The main file is written last: its write ends the entry in the journal,
    // with every report line of the entry.
    const bool entryFile = root != nullptr;
    if (slot && slot->journal)
        slot->journal->beginWrite(slot->unit, journalName(slot->folder, path), bytes, entryFile,
                                  entryFile ? result.errors.mid(slot->errorsFrom) : QStringList());
    QStringList failure;
    try {
        TextFile::writeBytes(path, bytes);
        ++result.filesWritten;
    } catch (const AppError &e) {
        failure.append(fileFailure(label, path, e.text()));
        result.errors += failure;
        ++result.filesFailed;
    }
    if (slot && slot->journal) {
        slot->journal->endWrite(failure.isEmpty(), failure);
        slot->ended = entryFile;
    }
}

}  // namespace

void CheckAdjustmentRun(const QString &root, const RateAdjustment &adj)
{
    if (!(adj.operand > 0) || !std::isfinite(adj.operand))
        throw AppError(QStringLiteral("调整爆率为0，无法进行调整"));
    const QString folder = ServerPaths::monItemsFolder(root);
    if (!QFileInfo(folder).isDir())
        throw AppError(QStringLiteral("爆率目录不存在：") + folder);
}

namespace {

// AdjustRateLine's work, with the rewritten line appended to dest (a whole
// file's text is built in one string).
RateLineOutcome appendRateLine(QStringView line, const RateAdjustment &adj, QString &dest)
{
    Span numerator, rest, d, itemPart;
    splitFirst(spanOf(line), numerator, rest);
    splitFirst(rest, d, itemPart);
    if (isMarker(d))
        return RateLineOutcome::Kept;

    // The numerator is rewritten as 1; a first token that is no number is not a
    // numerator, and dropping it (or an empty item part) would lose the line's text.
    double num = 0;
    if (!parseNumber(numerator, num) || isBlank(itemPart))
        return RateLineOutcome::Error;
    // "0/100" is a drop switched off and "1/0" or "1/-5" no rate at all: scaling
    // would turn them into drops that happen, so they stay as written.
    double den = 0;
    if (!(num > 0) || (parseNumber(d, den) && !(den > 0)))
        return RateLineOutcome::Error;

    int newRate = 0;
    if (adj.rangeOnly) {
        int di = 0;
        if (!parseInt32(d, di))
            return RateLineOutcome::Error;
        if (di >= adj.lower && di <= adj.upper) {
            double x = 0;
            if (!applyOperation(d, adj, x))
                return RateLineOutcome::Error;
            newRate = RoundClamp(x, kMinRate, kMaxRate);
        } else {
            newRate = di;
        }
    } else {
        double x = 0;
        if (!applyOperation(d, adj, x))
            return RateLineOutcome::Error;
        newRate = RoundClamp(x, kMinRate, kMaxRate);
    }

    // "1/" + D' + TAB + item part, built in one allocation.
    char16_t digits[12];
    int n = 0;
    unsigned magnitude = newRate < 0 ? 0u - unsigned(newRate) : unsigned(newRate);
    do {
        digits[n++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (newRate < 0)
        digits[n++] = u'-';
    const qsizetype at = dest.size();
    dest.resize(at + 2 + n + 1 + itemPart.size());
    QChar *p = dest.data() + at;
    *p++ = u'1';
    *p++ = u'/';
    while (n)
        *p++ = digits[--n];
    *p++ = u'\t';
    std::copy(itemPart.b, itemPart.e, reinterpret_cast<char16_t *>(p));
    return RateLineOutcome::Rewritten;
}

}  // namespace

RateLineOutcome AdjustRateLine(QStringView line, const RateAdjustment &adj, QString &out)
{
    out.clear();
    return appendRateLine(line, adj, out);
}

void ChangeRate(const QString &root, const QString &label, const QString &path,
                const RateAdjustment &adj, AdjustResult &result, JournalSlot *slot)
{
    if (slot && slot->folder.isEmpty())
        slot->folder = ServerPaths::monItemsFolder(root);
    adjustFile(&root, label, path, adj, result, slot);
}

void ChangeCallRate(const QString &label, const QString &path, const RateAdjustment &adj,
                    AdjustResult &result)
{
    adjustFile(nullptr, label, path, adj, result, nullptr);
}

AdjustResult AdjustDropFiles(const QString &root, const QStringList &monsterNames,
                             const RateAdjustment &adj, const AdjustProgress &progress)
{
    CheckAdjustmentRun(root, adj);
    AdjustResult result;
    const int total = int(monsterNames.size());
    for (int i = 0; i < total; ++i) {
        const QString &name = monsterNames.at(i);
        if (DropFile::hasControlCharacter(name)) {
            // The system would open a file under part of the name.
            result.errors.append(DropFile::visibleName(DropFile::mainFileName(name)) +
                                 QStringLiteral(": 怪物名字含有控制字符，未调整"));
        } else {
            ChangeRate(root, DropFile::mainFileName(name), DropFile::mainFilePath(root, name), adj,
                       result);
        }
        if (progress)
            progress(i + 1, total);
    }
    return result;
}

AdjustResult AdjustAllFiles(const QString &root, const RateAdjustment &adj,
                            const AdjustProgress &progress)
{
    CheckAdjustmentRun(root, adj);
    const QString folder = ServerPaths::monItemsFolder(root);
    QStringList names;
    ListFileNames(names, folder, QStringLiteral("*.txt"), 1);
    AdjustResult result;
    const int total = int(names.size());
    for (int i = 0; i < total; ++i) {
        ChangeRate(root, names.at(i), folder + names.at(i), adj, result);
        if (progress)
            progress(i + 1, total);
    }
    return result;
}
