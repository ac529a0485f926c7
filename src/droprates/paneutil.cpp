#include "paneutil.h"

#include "errors.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

namespace {
const QString kPreviewKey = QStringLiteral("DropPreview");
// Below this many entries a run is over before a progress window would show.
constexpr int kProgressFrom = 200;
}  // namespace

namespace DropRatePanes {

bool previewRuns()
{
    const QString key = SettingsStore::keyPath();
    if (!SettingsStore::valueExists(key, kPreviewKey))
        return true;
    try {
        return SettingsStore::RegReadBool(key, kPreviewKey, true);
    } catch (const AppError &) {
        return true;  // a value that does not read as a flag: the safe side
    }
}

void setPreviewRuns(bool on)
{
    if (on == previewRuns() && SettingsStore::valueExists(SettingsStore::keyPath(), kPreviewKey))
        return;
    SettingsStore::RegWriteBool(SettingsStore::keyPath(), kPreviewKey, on);
    emit PreviewChoice::instance()->changed(on);
}

PreviewChoice *PreviewChoice::instance()
{
    static PreviewChoice choice;
    return &choice;
}

void withProgress(QWidget *parent, const QString &label, qsizetype count,
                  const std::function<void(const std::function<void(int, int)> &)> &run)
{
    if (count < kProgressFrom) {
        run({});
        return;
    }
    // The files are written on this thread; the window is kept painted
    // between files, and the modal progress window keeps the user's clicks away.
    QProgressDialog progress(label, QString(), 0, int(count), parent);
    progress.setObjectName(QStringLiteral("AdjustProgress"));
    progress.setWindowTitle(QStringLiteral("爆率调整"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setValue(0);
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    run([&](int done, int total) {
        if (done != total && sinceUpdate.elapsed() < 50)
            return;
        sinceUpdate.restart();
        progress.setLabelText(QStringLiteral("%1 %2 / %3").arg(label).arg(done).arg(total));
        progress.setValue(done);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

}  // namespace DropRatePanes
