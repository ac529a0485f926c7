// The filter expression parser: any text either parses or is refused with
// AppError (never a crash, never a silent "match all" for a non-empty text
// that says nothing), and a parsed expression evaluates on rows with NULLs,
// numbers and texts.
#include "errors.h"
#include "filterexpression.h"
#include "fuzzsupport.h"

namespace {

struct FuzzRow : FilterExpression::Row {
    int variant = 0;
    bool isNull(int c) const override { return (c + variant) % 4 == 0; }
    double number(int c) const override { return variant * 7.0 - c; }
    QString text(int c) const override { return QStringLiteral("物品_%1").arg(c + variant); }
};

FilterExpression::ColumnInfo resolve(const QString &name)
{
    static const char *const names[] = {"Name", "StdMode", "Shape", "Price", "Desc", "ClassID"};
    for (int i = 0; i < 6; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return {i, i == 1 || i == 2 || i == 3 || i == 5};
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    try {
        const FilterExpression e = FilterExpression::parse(text, resolve);
        if (e.isEmpty())
            FUZZ_CHECK(text.trimmed().isEmpty());
        for (int v = 0; v < 4; ++v) {
            FuzzRow row;
            row.variant = v;
            (void)e.matches(row);
        }
    } catch (const AppError &) {
    }
    return 0;
}
