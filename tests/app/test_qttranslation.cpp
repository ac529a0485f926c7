// Qt's own texts in Chinese: the standard buttons of a box speak Chinese once
// Qt's translation is installed, and a system without the file starts in
// English without a word.
#include "qttranslation.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {
// The texts a question box shows on its buttons, as the operator reads them.
QStringList buttonTexts()
{
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok |
                           QMessageBox::Cancel);
    QStringList texts;
    for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
        texts.append(box.button(b)->text().remove(u'&'));
    return texts;
}
}  // namespace

class TestQtTranslation : public QObject {
    Q_OBJECT
private slots:
    void missingFileStaysEnglishSilently();
    void installedFileMakesTheButtonsChinese();
};

void TestQtTranslation::missingFileStaysEnglishSilently()
{
    QTemporaryDir empty;
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(installQtTranslation({empty.path(), QString(), empty.path() + "/missing"}), nullptr);
    QCOMPARE(buttonTexts(), (QStringList {"Yes", "No", "OK", "Cancel"}));
}

void TestQtTranslation::installedFileMakesTheButtonsChinese()
{
    // run.sh installs Qt's translations (Debian qt6-translations-l10n); without
    // them the operator sees English buttons, so their absence is a failure here.
    const QStringList folders = qtTranslationFolders();
    QVERIFY2(QFileInfo(QDir(folders.first()).filePath("qtbase_zh_CN.qm")).isFile(),
             qPrintable("no qtbase_zh_CN.qm in " + folders.first()));
    // A folder without the file before it does not stop the search.
    QTemporaryDir empty;
    QTranslator *t = installQtTranslation(QStringList {empty.path()} + folders);
    QVERIFY(t);
    QCOMPARE(buttonTexts(), (QStringList {"是(Y)", "否(N)", "确定", "取消"}));
    delete t;  // uninstalls it
    QCOMPARE(buttonTexts().first(), QStringLiteral("Yes"));
}

QTEST_MAIN(TestQtTranslation)
#include "test_qttranslation.moc"
