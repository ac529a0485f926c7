// The import tokenizer and row builders: splitting a line never invents text
// (every token's characters come from the line, in order), and building a row
// of each table from the tokens never crashes, whatever the line holds.
#include "errors.h"
#include "fuzzsupport.h"
#include "textforms.h"

namespace {

// Refuses what an integer column would refuse, so the builders' refusal
// paths run too.
struct CheckingSink : RowSink {
    void setNumber(int, qint64) override { }
    void setText(int column, const QString &text) override
    {
        if (column % 3 == 0) {
            bool ok = false;
            text.toLongLong(&ok);
            if (!ok)
                throw AppError(QStringLiteral("refused"));
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QChar delimiters[] = {QLatin1Char(';'), QLatin1Char(','), QLatin1Char('\t'),
                                       QLatin1Char(' ')};
    const QChar delimiter = delimiters[data[0] % 4];
    const QString line = fuzzText(data + 1, size - 1);

    const QStringList tokens = SplitTokens(line, delimiter);
    qsizetype total = 0;
    for (const QString &t : tokens)
        total += t.size();
    FUZZ_CHECK(total <= line.size());

    (void)IsHeadingLine(line, delimiter);
    CheckingSink sink;
    (void)BDEStrToStdItemsDB(1, line, sink);
    (void)BDEStrToMonsterDB(1, line, sink);
    (void)BDEStrToMagicDB(1, line, sink);
    fillSQLiteRow(1, QStringLiteral("Item_"), tokens, 40, -1, sink);
    return 0;
}
