// The text-file decoder: whatever bytes a server file holds, reading either
// refuses them or yields lines that write back and read again to the same
// lines, in the same encoding (no text lost, none invented).
#include "errors.h"
#include "fuzzsupport.h"
#include "textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TextFile file;
    try {
        file = TextFile::fromBytes(fuzzBytes(data, size));
    } catch (const AppError &) {
        return 0;  // refused: a lossy decode is an error, never a silent change
    }
    QByteArray written;
    try {
        written = file.toBytes();
    } catch (const AppError &) {
        FUZZ_CHECK(!"text that was read could not be written back");
    }
    const TextFile again = TextFile::fromBytes(written);
    FUZZ_CHECK(again.encoding == file.encoding);
    FUZZ_CHECK(again.lines == file.lines);
    FUZZ_CHECK(again.finalLineBreak == file.finalLineBreak);
    FUZZ_CHECK(again.toBytes() == written);
    return 0;
}
