// The include resolver: whatever a "#CALL" line names, a path that the
// resolver accepts as inside the drop-rate folder really is inside it once
// "..", "." and doubled separators are taken out.
#include "dropfile.h"
#include "fuzzsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir root;
    static const QString folder = [] {
        const QString f = QDir::cleanPath(DropFile::resolveInclude(root.path(), QString()));
        QDir().mkpath(f);
        return QFileInfo(f).canonicalFilePath();
    }();

    const QString line = QStringLiteral("#CALL [") + fuzzText(data, size) + QStringLiteral("] @x");
    FUZZ_CHECK(DropFile::isIncludeLine(line));
    const QString path = DropFile::includePath(line);
    const QString resolved = DropFile::resolveInclude(root.path(), path);
    if (!DropFile::isInsideDropFolder(root.path(), resolved))
        return 0;
    const QString clean = QDir::cleanPath(QFileInfo(resolved).absoluteFilePath());
    FUZZ_CHECK(clean == folder || clean.startsWith(folder + QLatin1Char('/')));
    return 0;
}
