#include "tableexport.h"

#include "columnstore.h"
#include "errors.h"
#include "serverpaths.h"
#include "tablestore.h"
#include "textfile.h"
#include "textrules.h"
#include "treeguard.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringEncoder>
#include <algorithm>
#include <limits>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace {

// The code page bytes of the text, a block at a time. Every distinct character
// is checked once with the text file's own lossless rule; the code pages are
// stateless, so when each character survives the round trip the whole text
// does, and one plain encoding pass replaces the encode-decode-compare of each
// block. Blocks hold whole lines, so no character is split between two.
class ExportEncoder {
public:
    ExportEncoder() : m_encoder(TextFile::codePageName().constData()) { }

    // The bytes of the next block in out (replacing what it held).
    void encode(const QString &text, QByteArray &out)
    {
        const int firstLine = m_line;
        if (!checkNewCharacters(text) || !m_encoder.isValid()) {
            // The full check: it refuses with the offending character and its line.
            out = TextFile::encodeCodePage(text, firstLine);
            return;
        }
        out.resize(m_encoder.requiredSpace(text.size()));
        char *end = m_encoder.appendToBuffer(out.data(), text);
        if (m_encoder.hasError()) {
            m_encoder.resetState();
            out = TextFile::encodeCodePage(text, firstLine);
            return;
        }
        out.truncate(end - out.data());
    }

private:
    // Notes the block's characters not seen before and its line breaks (as the
    // refusal counts them); false when one of the new characters has no form.
    bool checkNewCharacters(const QString &text)
    {
        QString distinct;
        const QChar *p = text.constData();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = p[i].unicode();
            if (endsLineBreak(text, i))
                ++m_line;
            if (QChar::isHighSurrogate(u) && i + 1 < n &&
                QChar::isLowSurrogate(p[i + 1].unicode())) {
                const char32_t cp = QChar::surrogateToUcs4(u, p[i + 1].unicode());
                if (!m_seenOther.contains(cp)) {
                    m_seenOther.insert(cp);
                    distinct += QStringView(p + i, 2);
                }
                ++i;
                continue;
            }
            quint64 &word = m_seenBmp[u >> 6];
            const quint64 bit = quint64(1) << (u & 63);
            if (!(word & bit)) {
                word |= bit;
                distinct += QChar(u);
            }
        }
        if (distinct.isEmpty())
            return true;
        try {
            TextFile::encodeCodePage(distinct);
        } catch (const AppError &) {
            return false;
        }
        return true;
    }

    QStringEncoder m_encoder;
    std::vector<quint64> m_seenBmp = std::vector<quint64>(65536 / 64, 0);  // basic plane
    QSet<char32_t> m_seenOther;  // the rest (surrogate pairs)
    int m_line = 1;  // of the next block's first character
};

[[noreturn]] void throwCannotWrite(const QString &path, const QString &why)
{
    throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), why));
}

// Hands each written block to the disk while the next one is built. Otherwise
// a large export leaves the whole file as dirty pages and the commit's flush
// waits for all of it at once. Only a start: the commit still flushes (and
// reports any write error) and renames, so the save stays atomic.
void startWriteback(QSaveFile &file, qint64 offset, qint64 size)
{
#ifdef Q_OS_LINUX
    if (file.handle() >= 0 && size > 0)
        ::sync_file_range(file.handle(), offset, size, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file);
    Q_UNUSED(offset);
    Q_UNUSED(size);
#endif
}

void makeFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw AppError(QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(folder)));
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

ExportRows::ExportRows(const TableStore &table, std::vector<int> rows, const ExportOptions &o)
    : m_table(table), m_stored(std::move(rows)), m_o(o), m_sep(exportSeparator(o.outType)),
      m_head((o.addMode == 1 || o.addMode == 3) ? o.head : QString()),
      m_tail((o.addMode == 2 || o.addMode == 3) ? o.tail : QString()),
      m_columns(table.columnCount())
{
    // Never over part of the table: the caller waits for rows still read in the background.
    if (table.loading())
        throw AppError(QStringLiteral("数据表尚未读完，无法导出"));
    for (int p : m_stored)
        if (p < 0 || p >= table.rowCount())
            throw AppError(QStringLiteral("数据表没有第 %1 条记录，无法导出").arg(p + 1));
    if (o.dbc) {
        // The layout names fixed columns; a table without them cannot be written as DBC.
        for (int c : dbcExportLayout(o.table))
            if (c >= m_columns)
                throw AppError(QStringLiteral("数据表没有第 %1 列，无法导出DBC数据").arg(c));
    }
    QStringList names;
    for (int c = 0; c < m_columns; ++c)
        names << table.column(c).name;
    m_nameColumn = nameColumnOf(names);
    m_rows = int(m_stored.size());
}

ExportRows::~ExportRows() = default;

bool ExportRows::next(QString &out, qsizetype minChars)
{
    if (m_row >= m_rows)
        return false;
    const bool nameList = m_o.outMode == 1 && !m_o.dbc;
    const auto cell = [&](int c) {
        return m_table.cells(c).displayView(m_stored[size_t(m_row)], m_scratch);
    };
    const qsizetype start = out.size();
    // Where out stands in the whole text (the caller may empty it between blocks).
    const qsizetype textBefore = m_emitted - start;
    do {
        if (m_row > 0)
            out += QLatin1String("\r\n");
        if (m_o.dbc)
            appendDbcLine(out, m_o.table, cell, m_sep, textBefore);
        else if (nameList)
            appendNameLine(out, m_nameColumn, cell, m_head, m_tail);
        else
            appendSQLiteLine(out, m_columns, cell, m_sep, textBefore);
        ++m_row;
        if (m_row == 1 && out.capacity() < minChars) {
            // The first line tells roughly how large a block (or the text) gets.
            const qsizetype line = std::max<qsizetype>(out.size() - start, 1);
            const qsizetype lines = std::min<qsizetype>(m_rows, minChars / line + 1);
            out.reserve(start + (line + 2) * (lines + lines / 8 + 1));
        }
    } while (m_row < m_rows && out.size() < minChars);
    m_emitted += out.size() - start;
    return true;
}

QString buildExportText(const TableStore &table, std::vector<int> rows, const ExportOptions &o)
{
    ExportRows lines(table, std::move(rows), o);
    QString out;
    lines.next(out, std::numeric_limits<qsizetype>::max());
    return out;
}

void writeExportFile(const QString &path, ExportRows &rows, qsizetype blockChars)
{
    // Before a folder is made: through a link it would be made outside.
    TreeGuard::require(rows.options().serverRoot, path);
    makeFolderOf(path);
    QSaveFile file(path);
    // Unbuffered: each block's bytes go to the temporary file in one write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throwCannotWrite(path, file.errorString());
    ExportEncoder encoder;
    qint64 written = 0;
    QString text;
    QByteArray bytes;
    // A refused block throws before the commit: the save file is dropped and
    // the file is left as it was.
    while (rows.next(text, blockChars)) {
        encoder.encode(text, bytes);
        if (file.write(bytes) != bytes.size())
            throwCannotWrite(path, file.errorString());
        startWriteback(file, written, bytes.size());
        written += bytes.size();
        text.truncate(0);
    }
    if (!file.commit())
        throwCannotWrite(path, file.errorString());
}

QString ExportTable(const TableStore &table, std::vector<int> rows, const ExportOptions &o)
{
    ExportRows lines(table, std::move(rows), o);
    const QString path = exportPath(o);
    writeExportFile(path, lines);
    return path;
}
