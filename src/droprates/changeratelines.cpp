// The rate line: its fields, the operation on its denominator and its
// rewritten form.
#include "changerate.h"
#include "changerate_p.h"
#include "helpers.h"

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

}  // namespace

namespace RateLines {

bool isIgnorable(QStringView line)
{
    const Span span = spanOf(line);
    return isBlank(span) || *span.b == u';';
}

RateLineOutcome append(QStringView line, const RateAdjustment &adj, QString &dest)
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

bool rate(QStringView line, double &numerator, double &denominator)
{
    if (line.isEmpty() || isIgnorable(line))
        return false;
    Span num, rest, den, itemPart;
    splitFirst(spanOf(line), num, rest);
    splitFirst(rest, den, itemPart);
    return parseNumber(num, numerator) && parseNumber(den, denominator);
}

}  // namespace RateLines

RateLineOutcome AdjustRateLine(QStringView line, const RateAdjustment &adj, QString &out)
{
    out.clear();
    return RateLines::append(line, adj, out);
}
