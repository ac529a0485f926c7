#include "tableexport.h"

#include "dataset.h"
#include "errors.h"
#include "serverpaths.h"
#include "textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString exportSeparator(int outType) { return outType == 1 ? QStringLiteral(",") : QStringLiteral(";"); }

QString exportExtension(int outType) { return outType == 1 ? QStringLiteral(".CSV") : QStringLiteral(".TXT"); }

QString exportFileName(const ExportOptions &o) {
    QString name = tableInfo(o.table).baseFileName;
    if (o.outMode == 1)
        name += QStringLiteral("_名字");
    return name + exportExtension(o.outType);
}

QString exportPath(const ExportOptions &o) {
    if (o.folder.isEmpty())
        return ServerPaths::reportFolder() + exportFileName(o);
    return ServerPaths::join(o.folder, QStringLiteral("\\") + exportFileName(o));
}

QString buildExportText(Dataset &view, const ExportOptions &o) {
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
        const CellText cell = [&](int c) { return view.textAt(row, c); };
        for (; row < rows; ++row) {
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

void writeExportFile(const QString &path, const QString &text) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw AppError(QStringLiteral("无法创建文件夹“%1”").arg(QDir::toNativeSeparators(folder)));
    // Encoded before the file is touched, so an unencodable name leaves it as it was.
    const QByteArray bytes = TextFile::encodeCodePage(text);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法写入文件“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("无法写入文件“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString ExportTable(Dataset &view, const ExportOptions &o) {
    const QString text = buildExportText(view, o);
    const QString path = exportPath(o);
    writeExportFile(path, text);
    return path;
}
