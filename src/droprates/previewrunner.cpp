/*
 * PreviewRunner runs the preview work on its own QThread while a window-modal progress dialog with
 * a cancel button stays on the GUI thread. The worker stores its progress in two atomics, which a
 * 50 ms timer reads to update the dialog. The work gets a pointer to m_cancel. When the thread
 * finishes, ended() runs on the GUI thread: it closes the dialog, schedules the runner's own
 * deletion, and then reports an error or passes the preview to done unless the run was cancelled.
 */
#include "previewrunner.h"

#include "errors.h"
#include "guard.h"

#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

PreviewRunner::PreviewRunner(QWidget *parent, Done done) : QObject(parent), m_done(std::move(done))
{
}

PreviewRunner *PreviewRunner::start(QWidget *parent, const QString &label, Work work, Done done)
{
    auto *runner = new PreviewRunner(parent, std::move(done));
    // A 0 to 0 range shows a busy bar until showProgress learns the first total.
    runner->m_progress = new QProgressDialog(label, QStringLiteral("取消"), 0, 0, parent);
    QProgressDialog *progress = runner->m_progress;
    progress->setObjectName(QStringLiteral("PreviewProgress"));
    progress->setWindowTitle(QStringLiteral("预览"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // A short preview is over before a window would flash up.
    progress->setMinimumDuration(300);
    // The work gets &m_cancel below, so it can see that the run should stop.
    connect(progress, &QProgressDialog::canceled, runner, [runner] { runner->cancel(); });

    runner->m_thread = QThread::create([runner, work = std::move(work)] {
        try {
            // m_preview is written on the worker thread and read in ended only after wait(), so no
            // lock guards it.
            runner->m_preview = work(
                [runner](int done, int total) {
                    // Relaxed stores are enough: the two counts are only shown, and no other data
                    // depends on them.
                    runner->m_entriesDone.store(done, std::memory_order_relaxed);
                    runner->m_entries.store(total, std::memory_order_relaxed);
                },
                &runner->m_cancel);
        } catch (const AppError &e) {
            // Exceptions are caught on the worker thread and kept as text, and ended() reports
            // them on the GUI thread.
            runner->m_error = e.text();
        } catch (const std::exception &e) {
            runner->m_error = QString::fromLocal8Bit(e.what());
        }
    });
    // runner lives on the GUI thread, so the finished signal is delivered to ended() there.
    connect(runner->m_thread, &QThread::finished, runner, [runner] { runner->ended(); });
    runner->m_timer = new QTimer(runner);
    runner->m_timer->setInterval(50);
    connect(runner->m_timer, &QTimer::timeout, runner, [runner] { runner->showProgress(); });
    runner->m_timer->start();
    runner->m_thread->start();
    return runner;
}

PreviewRunner::~PreviewRunner()
{
    // If the runner is destroyed before the work ends, for example along with its parent, it sets
    // the cancel flag and blocks until the thread returns.
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void PreviewRunner::showProgress()
{
    const int total = m_entries.load(std::memory_order_relaxed);
    // Nothing is shown until the work has reported a total.
    if (total <= 0)
        return;
    const int done = m_entriesDone.load(std::memory_order_relaxed);
    m_progress->setMaximum(total);
    // With done 100 of total 100, the bar shows 99, so it never reaches its maximum while the run
    // goes on.
    m_progress->setValue(qMin(done, total - 1));  // the window stays until the end
    m_progress->setLabelText(QStringLiteral("正在生成预览… %1 / %2").arg(done).arg(total));
}

void PreviewRunner::ended()
{
    m_timer->stop();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Closing the progress window says "canceled": it is no longer listened to.
    m_progress->disconnect(this);
    m_progress->close();
    m_progress->deleteLater();
    m_progress = nullptr;
    // deleteLater only schedules the deletion, so the members used below are still valid.
    deleteLater();
    if (!m_error.isEmpty()) {
        ErrorHook::report(m_error);
        return;
    }
    // A cancel from the window or from the work itself means done is never called.
    if (m_cancel || m_preview.cancelled)
        return;
    // The preview is moved into done, which runs through runGuarded like the panes' handlers.
    runGuarded([&] { m_done(std::move(m_preview)); });
}
