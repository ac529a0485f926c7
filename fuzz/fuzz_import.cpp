// The import tokenizer and row builders: splitting a line never invents text
// (every token's characters come from the line, in order), the tokens written
// back as the export writes values read back as the same tokens in one record,
// and building a row of each table from the tokens never crashes, whatever the
// line holds.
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

    // One token that is empty is written as nothing, which reads as no token.
    if ((delimiter == u';' || delimiter == u',') && !(tokens.size() == 1 && tokens[0].isEmpty())) {
        const QString sep(delimiter);
        QString written;
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            if (i > 0)
                written += sep;
            appendExportValue(written, tokens[i], sep);
        }
        RecordReader reader(written, delimiter);
        TextRecord record;
        if (tokens.isEmpty()) {
            FUZZ_CHECK(!reader.next(record));
        } else {
            FUZZ_CHECK(reader.next(record));
            FUZZ_CHECK(record.tokens == tokens);
            FUZZ_CHECK(!record.heading);
            FUZZ_CHECK(reader.atEnd());
            if (delimiter == u';')
                FUZZ_CHECK(ImportDelimiter(written) == u';');
        }
    }

    (void)IsHeadingLine(line, delimiter);
    CheckingSink sink;
    (void)BDEStrToStdItemsDB(1, line, sink);
    (void)BDEStrToMonsterDB(1, line, sink);
    (void)BDEStrToMagicDB(1, line, sink);
    fillSQLiteRow(1, QStringLiteral("Item_"), tokens, 40, -1, sink);
    return 0;
}
