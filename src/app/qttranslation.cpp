#include "qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

QStringList qtTranslationFolders()
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

QTranslator *installQtTranslation(const QStringList &folders)
{
    const QString name = QStringLiteral("qtbase_zh_CN");
    for (const QString &folder : folders) {
        // Checked first: QTranslator::load() would also try other names and
        // suffixes, and a missing file is the normal case on a bare system.
        if (folder.isEmpty() || !QFileInfo(QDir(folder).filePath(name + ".qm")).isFile())
            continue;
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator))
            return translator;
        delete translator;
    }
    return nullptr;
}
