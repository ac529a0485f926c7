// makedemo <root> [--scale S] [--settings FILE] [--settings-only]
// Writes a demo server tree under <root> and, with --settings, a settings file
// whose server root is <root>, so the editor opens the demo on its first start.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "sampletree.h"
#include "settingsstore.h"

namespace {

int scaled(int value, double scale)
{
    return std::max(1, int(std::lround(value * scale)));
}

// Prints the error with the tool's prefix on standard error only; each caller picks its own exit
// code, 2 for bad arguments and 1 for a write that failed.
void fail(const QString &text)
{
    std::fprintf(stderr, "makedemo: %s\n", qPrintable(text));
}

}  // namespace

// Every argument is checked before anything touches the disk; then the tree is written unless
// --settings-only is given, then the settings file when --settings is given, so with both options
// the tree already exists when its root is recorded.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a demo game-server tree for the Korvel editor."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("root"),
                                 QStringLiteral("folder of the demo server tree"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("multiplies the number of items, monsters, skills and suits"),
        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("settings file to write with the tree as server root"),
        QStringLiteral("FILE"));
    const QCommandLineOption settingsOnlyOption(
        QStringLiteral("settings-only"),
        QStringLiteral("write only the settings file (the tree exists)"));
    parser.addOption(scaleOption);
    parser.addOption(settingsOption);
    parser.addOption(settingsOnlyOption);
    // process() handles --help and unknown options itself, printing and exiting before any of the
    // checks below run.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        fail(QStringLiteral("give exactly one root folder"));
        return 2;
    }
    bool ok = false;
    const double scale = parser.value(scaleOption).toDouble(&ok);
    if (!ok || !(scale > 0) || scale > 1000) {
        fail(QStringLiteral("--scale wants a number above 0"));
        return 2;
    }
    // --settings-only without a settings file would write nothing at all, so it is refused rather
    // than ending with success.
    if (parser.isSet(settingsOnlyOption) && !parser.isSet(settingsOption)) {
        fail(QStringLiteral("--settings-only needs --settings FILE"));
        return 2;
    }
    // The root is made absolute with native separators once, and this same string is printed,
    // written into the settings file and compared on the read-back below.
    const QString root = QDir::toNativeSeparators(QDir(positional.front()).absolutePath());

    try {
        if (!parser.isSet(settingsOnlyOption)) {
            // The options start from their defaults; only these four counts are scaled, and every
            // other option is left as it is.
            SampleTreeOptions options;
            options.items = scaled(options.items, scale);
            options.monsters = scaled(options.monsters, scale);
            options.skills = scaled(options.skills, scale);
            options.suits = scaled(options.suits, scale);
            SampleTree::write(root, options);
            std::printf("demo tree: %s (%d items, %d monsters, %d skills, %d suits)\n",
                        qPrintable(root), options.items, options.monsters, options.skills,
                        options.suits);
        }
        if (parser.isSet(settingsOption)) {
            const QString file = QFileInfo(parser.value(settingsOption)).absoluteFilePath();
            // mkpath also returns true when the folder already exists, so only a folder that
            // cannot be made stops the run here.
            if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
                fail(QStringLiteral("cannot create the folder of ") + file);
                return 1;
            }
            // The store writes to the file KORVEL_SETTINGS names, exactly as the editor reads it.
            qputenv("KORVEL_SETTINGS", QFile::encodeName(file));
            // The environment variable must be set before this call, since it decides which file
            // the store writes.
            SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), root);
            // The store skips a write it cannot do; read it back so a failure is not reported as
            // success.
            if (SettingsStore::RegReadString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                             QString()) != root) {
                fail(QStringLiteral("cannot write the server root into ") + file);
                return 1;
            }
            std::printf("settings: %s\n", qPrintable(file));
        }
    } catch (const std::exception &error) {
        // A std::exception thrown while writing the tree or the settings, such as the sample
        // database code refusing a file that exists, is printed and becomes exit code 1.
        fail(QString::fromUtf8(error.what()));
        return 1;
    }
    return 0;
}
