#pragma once
// Makes the preview of a bulk drop-rate run on a thread of its own: the run
// reads every file, which for a whole server takes a while. Meanwhile a
// window-modal progress window with a cancel button stands over the window,
// which keeps painting and answering; no event loop is run by hand.
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "runpreview.h"

class QProgressDialog;
class QThread;
class QTimer;
class QWidget;

class PreviewRunner : public QObject {
    Q_OBJECT
public:
    using Work = std::function<RunPreview(const PreviewProgress &, const std::atomic<bool> *)>;
    using Done = std::function<void(RunPreview &&)>;

    // Starts work for parent (which owns the runner). done runs on the
    // window's thread with the preview when work ends; not when the operator
    // cancels. An error work throws is reported through the error hook.
    static PreviewRunner *start(QWidget *parent, const QString &label, Work work, Done done);
    // A runner whose window goes stops its work and waits for it.
    ~PreviewRunner() override;

    void cancel() { m_cancel = true; }

private:
    PreviewRunner(QWidget *parent, Done done);
    void ended();
    void showProgress();

    Done m_done;
    QThread *m_thread = nullptr;
    QTimer *m_timer = nullptr;
    QProgressDialog *m_progress = nullptr;
    std::atomic<bool> m_cancel {false};
    std::atomic<int> m_entriesDone {0};
    std::atomic<int> m_entries {0};
    RunPreview m_preview;  // written by the thread, read after it ended
    QString m_error;
};
