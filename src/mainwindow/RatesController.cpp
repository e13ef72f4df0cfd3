/*
 * Turns counted events into a smoothed rate per second. A one-second QTimer calls idleTimer, which
 * divides the count by the ticks passed since its last run and averages that with the previous raw
 * rate. showRate then writes the result into the text field. shutdownTimers destroys the timer,
 * which ends the updates.
 */
#include "mainwindow/RatesController.h"

#include <QElapsedTimer>

quint32 RatesController::systemTickCount() {
    // The clock starts on the first call, so ticks count from then; the cast to quint32 wraps the
    // tick count.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return quint32(clock.elapsed() * 60 / 1000);
}

// ticks_ is declared before lastTicks_, so it is already set when it is called in the initializer
// list.
RatesController::RatesController(QObject *parent, TickSource ticks)
    : QObject(parent)
    , ticks_(std::move(ticks))
    , lastTicks_(ticks_())
    , timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(1000);
    connect(timer_.get(), &QTimer::timeout, this, &RatesController::idleTimer);
    timer_->start();
}

RatesController::~RatesController() = default;

void RatesController::setTextField(QLabel *textField) {
    textField_ = textField;
    if (!textField_) return;
    textField_->setTextFormat(Qt::PlainText);
    textField_->setText(QString::asprintf("%.*f", int(decimalPlaces_), 0.0) + label_);
}

void RatesController::shutdownTimers() {
    timer_.reset();
}

void RatesController::idleTimer() {
    const quint32 now = ticks_();
    // Unsigned subtraction keeps elapsed correct across a wrap of the tick count.
    const quint32 elapsed = now - lastTicks_;
    // Two ticks inside one 1/60 s: keep counting until time has passed.
    if (elapsed == 0) return;
    lastTicks_ = now;
    const double raw = double(count_) * 60.0 / double(elapsed);
    count_ = 0;
    // For example, 30 events over 60 ticks give a raw rate of 30; after a previous raw rate of 20,
    // the rate becomes 25.
    const double newRate = (lastRate_ + raw) / 2;
    lastRate_ = raw;
    if (newRate == rate_) return;
    rate_ = newRate;
    showRate();
}

void RatesController::showRate() {
    if (!textField_) return;
    // A unit size of 0 is taken as 1, so there is no division by zero.
    const double shown = rate_ / double(unitSize_ ? unitSize_ : 1);
    textField_->setText(QString::asprintf("%.*f", int(decimalPlaces_), shown) + label_);
}
