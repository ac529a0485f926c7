#include "tableexport.h"

#include "dataset.h"
#include "errors.h"
#include "serverpaths.h"
#include "textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringEncoder>
#include <vector>

namespace {

// The code page bytes of the whole file. Every distinct character is checked
// once with the text file's own lossless rule; the code pages are stateless, so
// when each character survives the round trip the whole text does, and one plain
// encoding pass replaces the encode-decode-compare of a 40 MB text.
QByteArray encodeExportText(const QString &text)
{
    std::vector<quint64> seenBmp(65536 / 64, 0);  // one bit per character of the basic plane
    QSet<char32_t> seenOther;  // the rest (surrogate pairs)
    QString distinct;
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(u, p[i + 1].unicode());
            if (!seenOther.contains(cp)) {
                seenOther.insert(cp);
                distinct += QStringView(p + i, 2);
            }
            ++i;
            continue;
        }
        quint64 &word = seenBmp[u >> 6];
        const quint64 bit = quint64(1) << (u & 63);
        if (!(word & bit)) {
            word |= bit;
            distinct += QChar(u);
        }
    }
    bool eachCharacterFits = true;
    try {
        TextFile::encodeCodePage(distinct);
    } catch (const AppError &) {
        eachCharacterFits = false;
    }
    if (eachCharacterFits) {
        QStringEncoder encoder(TextFile::codePageName().constData());
        if (encoder.isValid()) {
            const QByteArray bytes = encoder.encode(text);
            if (!encoder.hasError())
                return bytes;
        }
    }
    // The full check: it refuses with the offending character and its line.
    return TextFile::encodeCodePage(text);
}

}  // namespace

QString exportSeparator(int outType)
{
    return outType == 1 ? QStringLiteral(",") : QStringLiteral(";");
}

QString exportExtension(int outType)
{
    return outType == 1 ? QStringLiteral(".CSV") : QStringLiteral(".TXT");
}

QString exportFileName(const ExportOptions &o)
{
    QString name = gameTable(o.table).exportBaseName;
    if (o.outMode == 1)
        name += QStringLiteral("_名字");
    return name + exportExtension(o.outType);
}

QString exportPath(const ExportOptions &o)
{
    if (o.folder.isEmpty())
        return ServerPaths::reportFolder() + exportFileName(o);
    return ServerPaths::join(o.folder, QStringLiteral("\\") + exportFileName(o));
}

QString buildExportText(Dataset &view, const ExportOptions &o)
{
    const QString sep = exportSeparator(o.outType);
    const bool nameList = o.outMode == 1 && !o.dbc;
    const QString head = (o.addMode == 1 || o.addMode == 3) ? o.head : QString();
    const QString tail = (o.addMode == 2 || o.addMode == 3) ? o.tail : QString();
    const int columns = view.columnCount();
    if (o.dbc) {
        // The layout names fixed columns; a table without them cannot be written as DBC.
        for (int c : dbcExportLayout(o.table))
            if (c >= columns)
                throw AppError(QStringLiteral("数据表没有第 %1 列，无法导出DBC数据").arg(c));
    }
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names << view.column(c).name;
    const int nameColumn = nameColumnOf(names);

    // A pending edit is written first, as moving through the rows would.
    view.checkBrowseMode();
    const Dataset::Bookmark current = view.bookmark();
    const bool liftSearch = o.outMode == 2;
    const QString search = view.searchText();
    view.disableControls();
    if (liftSearch && !search.isEmpty())
        view.setSearchText(QString());

    QString out;
    try {
        const int rows = view.recordCount();
        int row = 0;
        QString scratch;
        const auto cell = [&](int c) { return view.textViewAt(row, c, scratch); };
        for (; row < rows; ++row) {
            if (row == 1)  // the first line tells roughly how large the text gets
                out.reserve(out.size() * (qsizetype(rows) + rows / 8 + 1));
            if (row > 0)
                out += QLatin1String("\r\n");
            if (o.dbc)
                appendDbcLine(out, o.table, cell, sep);
            else if (nameList)
                appendNameLine(out, nameColumn, cell, head, tail);
            else
                appendSQLiteLine(out, columns, cell, sep);
        }
    } catch (...) {
        if (liftSearch && !search.isEmpty())
            view.setSearchText(search);
        view.gotoBookmark(current);
        view.enableControls();
        throw;
    }
    if (liftSearch && !search.isEmpty())
        view.setSearchText(search);
    if (current >= 0)
        view.gotoBookmark(current);
    view.enableControls();
    return out;
}

void writeExportFile(const QString &path, const QString &text)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw AppError(QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(folder)));
    // Encoded before the file is touched, so an unencodable name leaves it as it was.
    const QByteArray bytes = encodeExportText(text);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法写入文件“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("无法写入文件“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString ExportTable(Dataset &view, const ExportOptions &o)
{
    const QString text = buildExportText(view, o);
    const QString path = exportPath(o);
    writeExportFile(path, text);
    return path;
}
