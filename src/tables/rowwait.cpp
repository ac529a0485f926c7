/*
 * Runs the background reads of the given views to the end under one window-modal progress dialog,
 * one view after another. It reports whether every read completed.
 */
#include "rowwait.h"

#include "dataset.h"

#include <QProgressDialog>

bool waitForEveryRow(QWidget *parent, const QList<Dataset *> &views)
{
    QList<Dataset *> loading;
    for (Dataset *view : views)
        if (view && view->loading())
            loading << view;
    if (loading.isEmpty())
        return true;
    QProgressDialog progress(QStringLiteral("正在读取表中其余的行，读完后继续……"),
                             QStringLiteral("取消"), 0, 100, parent);
    progress.setObjectName(QStringLiteral("LoadProgress"));
    progress.setWindowTitle(QStringLiteral("读取数据"));
    // The window keeps painting while the rows come, but takes no other click.
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.show();
    for (Dataset *view : loading) {
        const bool complete = view->fetchAll([&progress](int done, int total) {
            // qMax keeps the maximum at least 1, so a total of 0 still gives a valid range. Once
            // cancel is pressed, the callback returns false, which stops the read.
            progress.setMaximum(qMax(total, 1));
            progress.setValue(qMin(done, qMax(total, 1)));
            return !progress.wasCanceled();
        });
        if (!complete)
            return false;
    }
    return true;
}
