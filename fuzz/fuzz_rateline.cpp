// The rate-line adjuster: a rewritten line keeps its item part character for
// character and gets a denominator of at least 1; one the operation computed
// stays within the allowed range (outside a chosen range the denominator is
// only carried over).
#include "changerate.h"
#include "fuzzsupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    RateAdjustment adj;
    adj.op = static_cast<RateOp>(data[0] % 5);
    static const double operands[] = {0.5, 1, 2, 3, 10, 0.001, 1e6, 7.5};
    adj.operand = operands[data[1] % 8];
    adj.rangeOnly = data[1] & 0x80;
    adj.lower = 1;
    adj.upper = 500;
    const QString line = fuzzText(data + 2, size - 2);

    QString out = QStringLiteral("unchanged");
    const RateLineOutcome outcome = AdjustRateLine(line, adj, out);
    if (outcome != RateLineOutcome::Rewritten)
        return 0;

    // "1/" + D' + TAB + item part: the item part is the original's tail.
    FUZZ_CHECK(out.startsWith(QLatin1String("1/")));
    const qsizetype tab = out.indexOf(QLatin1Char('\t'));
    FUZZ_CHECK(tab > 2);
    bool ok = false;
    const qlonglong d = out.mid(2, tab - 2).toLongLong(&ok);
    FUZZ_CHECK(ok && d >= 1);
    FUZZ_CHECK(d <= 1000000 || adj.rangeOnly);
    const QString item = out.mid(tab + 1);
    FUZZ_CHECK(!item.isEmpty());
    FUZZ_CHECK(line.endsWith(item));
    return 0;
}
