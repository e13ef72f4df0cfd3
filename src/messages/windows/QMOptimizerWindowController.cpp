/*
 * Runs the message-store optimiser from a window. startQMOptimization checks the session, then
 * starts one worker thread holding shared pointers to both boxes; the worker reports each step
 * through queued calls to handleProgress, which updates the labels and, at progress 1.0 or more,
 * enables Start again. Between reports the worker waits up to reportPause on a condition variable
 * that stopWorker, run by the destructor, cuts short before joining the thread.
 */
#include "messages/windows/QMOptimizerWindowController.h"

#include "application/AlertPresenter.h"
#include "application/AppController.h"
#include "messages/QMManager.h"
#include "messages/QMOptimizer.h"
#include "platform/windows/InterfaceForm.h"
#include "platform/windows/WindowActivation.h"
#include "session/LoginSession.h"
#include "ui/FrameAutosave.h"
#include "ui_QMOptimizerWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <cmath>

QMOptimizerWindowController::QMOptimizerWindowController()
    : QMOptimizerWindowController(Options{}) {}

QMOptimizerWindowController::QMOptimizerWindowController(Options options)
    : options_(options) {
    loadWindow();
}

QMOptimizerWindowController::~QMOptimizerWindowController() {
    stopWorker();
}

void QMOptimizerWindowController::loadWindow() {
    window_ = std::make_unique<QWidget>();
    Ui::QMOptimizerWindow form;
    // The widget pointers are copied out of the form so they stay reachable after this local form
    // goes; as QPointers they turn null if the window deletes those widgets.
    InterfaceForm::setUp(form, window_.get());
    window_->setObjectName(kInterfaceName);
    qmStart_ = form.qmStart;
    qmProgressIndicator_ = form.qmProgressIndicator;
    qmProgressText_ = form.qmProgressText;
    qmInbox_ = form.qmInbox;
    qmOutbox_ = form.qmOutbox;
    qmTotal_ = form.qmTotal;
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window_.get());
    frameautosave::setFrameAutosaveName(window_.get(), kInterfaceName);
    connect(qmStart_, &QAbstractButton::clicked, this, [this] { startQMOptimization(); });
}

void QMOptimizerWindowController::showWindow() {
    windowactivation::bringForward(window_.get());
}

void QMOptimizerWindowController::startQMOptimization() {
    // A second click while a run is going does nothing; Start is also disabled for the run.
    if (running_) return;
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || session->loginState() != LoginSession::Running) {
        AlertPresenter::openSheet(
            window_.get(), tr("Login Required for Optimization"),
            tr("The QM Optimization tool requires that you be logged into an account."));
        return;
    }
    // The last run has sent its final report; its thread is done or about to be.
    if (worker_.joinable()) worker_.join();
    running_ = true;
    qmStart_->setEnabled(false);
    // Cleared before the new thread starts, so a stop flag left set does not end this run at once.
    stopping_ = false;
    // The worker holds both boxes for its whole run; a session that ends meanwhile closes them under it,
    // which stops the run at once.
    std::shared_ptr<QMManager> inbox = session->inbox();
    std::shared_ptr<QMManager> outbox = session->outbox();
    worker_ = std::thread([this, inbox = std::move(inbox), outbox = std::move(outbox)]() mutable {
        const bool finished = QMOptimizer::run(
            inbox, outbox,
            [this](const QMOptimizerProgress &progress) { sendProgressToMainThread(progress); },
            [this] { return stopping_.load(); });
        // A run that returns unfinished without a stop request is taken as the session ending; its
        // report carries progress 1.0 so handleProgress enables Start again.
        if (!finished && !stopping_) {
            // The session ended: the window says so and is ready for the next one.
            QMOptimizerProgress ended;
            ended.progress = 1.0;
            ended.text = tr("Optimization stopped: you are no longer logged in.");
            QMetaObject::invokeMethod(
                this, [this, ended] { handleProgress(ended); }, Qt::QueuedConnection);
        }
        // The boxes are freed on the main thread, where the session made them.
        QMetaObject::invokeMethod(
            this,
            [kept = std::make_shared<std::pair<std::shared_ptr<QMManager>, std::shared_ptr<QMManager>>>(
                 std::move(inbox), std::move(outbox))] {
                kept->first.reset();
                kept->second.reset();
            },
            Qt::QueuedConnection);
    });
}

void QMOptimizerWindowController::sendProgressToMainThread(const QMOptimizerProgress &progress) {
    // Queued on this object: a call still on its way when the controller goes is dropped with it.
    QMetaObject::invokeMethod(
        this, [this, progress] { handleProgress(progress); }, Qt::QueuedConnection);
    std::unique_lock lock(pauseLock_);
    // After posting, the worker sleeps up to reportPause; the predicate wakes it at once when
    // stopWorker sets stopping_ and guards against spurious wake-ups.
    pauseWake_.wait_for(lock, options_.reportPause, [this] { return stopping_.load(); });
}

void QMOptimizerWindowController::handleProgress(const QMOptimizerProgress &progress) {
    // Progress runs from 0 to 1 and is scaled to the bar: 0.25 on a bar with maximum 100 gives 25.
    qmProgressIndicator_->setValue(int(std::lround(progress.progress * qmProgressIndicator_->maximum())));
    qmProgressText_->setText(progress.text);
    qmInbox_->setText(progress.inboxText);
    qmOutbox_->setText(progress.outboxText);
    qmTotal_->setText(progress.totalText);
    if (progress.progress >= 1.0) {
        running_ = false;
        qmStart_->setEnabled(true);
        // The bar is emptied after the final report, ready for the next run.
        qmProgressIndicator_->setValue(0);
    }
    emit progressShown(progress);
}

void QMOptimizerWindowController::stopWorker() {
    {
        // stopping_ is set under the lock the waiter uses, so the notify cannot fall between the
        // waiter's check and its sleep.
        std::lock_guard lock(pauseLock_);
        stopping_ = true;
    }
    pauseWake_.notify_all();
    if (worker_.joinable()) worker_.join();
}
