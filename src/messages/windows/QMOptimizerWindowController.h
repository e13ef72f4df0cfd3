#pragma once

#include "messages/QMOptimizerProgress.h"

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QWidget;

// The message-store optimiser's window: Start compacts the member's inbox and outbox on a worker thread,
// which reports each step to this controller by queued calls; the window shows the steps, the sizes
// before and after and the total saving. Start is enabled again once the last report arrived.
class QMOptimizerWindowController : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How long the worker waits after each report, so every step is seen.
        std::chrono::milliseconds reportPause{400};
    };
    static inline const QString kInterfaceName = QStringLiteral("QMOptimizerWindow");

    QMOptimizerWindowController();
    explicit QMOptimizerWindowController(Options options);
    // Stops a run between two files and waits for the worker.
    ~QMOptimizerWindowController() override;
    QMOptimizerWindowController(const QMOptimizerWindowController &) = delete;
    QMOptimizerWindowController &operator=(const QMOptimizerWindowController &) = delete;

    QWidget *window() const { return window_.get(); }
    void showWindow();
    // Start: runs the optimiser when a session is running, else explains why not in a sheet.
    void startQMOptimization();
    // A report from the worker, on the main thread.
    void handleProgress(const QMOptimizerProgress &progress);
    bool isRunning() const { return running_; }

    QAbstractButton *startButton() const { return qmStart_; }
    QProgressBar *progressIndicator() const { return qmProgressIndicator_; }
    QLabel *progressText() const { return qmProgressText_; }
    QLabel *inboxText() const { return qmInbox_; }
    QLabel *outboxText() const { return qmOutbox_; }
    QLabel *totalText() const { return qmTotal_; }

signals:
    // After each report was shown.
    void progressShown(const QMOptimizerProgress &progress);

private:
    void loadWindow();
    void sendProgressToMainThread(const QMOptimizerProgress &progress);
    void stopWorker();

    Options options_;
    std::unique_ptr<QWidget> window_;
    QPointer<QAbstractButton> qmStart_;
    QPointer<QProgressBar> qmProgressIndicator_;
    QPointer<QLabel> qmProgressText_;
    QPointer<QLabel> qmInbox_;
    QPointer<QLabel> qmOutbox_;
    QPointer<QLabel> qmTotal_;
    bool running_ = false;
    std::thread worker_;
    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
    std::atomic<bool> stopping_{false};
};
