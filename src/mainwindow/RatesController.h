#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// Counts events (camera frames, received pictures) and once a second shows their rate per second in a
// text field, followed by a label ("14.5 fps"). Main thread only.
class RatesController : public QObject {
    Q_OBJECT
public:
    // The clock in ticks of 1/60 s; tests replace it.
    using TickSource = std::function<quint32()>;
    static quint32 systemTickCount();

    explicit RatesController(QObject *parent = nullptr, TickSource ticks = systemTickCount);
    ~RatesController() override;

    // Takes the field (none: nothing is shown) and writes the rate 0 into it at once.
    void setTextField(QLabel *textField);
    QLabel *textField() const { return textField_; }
    void setLabel(const QString &label) { label_ = label; }
    void setDecimalPlaces(qint16 decimalPlaces) { decimalPlaces_ = decimalPlaces; }
    void setUnitSize(quint32 unitSize) { unitSize_ = unitSize; }
    void increment(quint32 n) { count_ += n; } // wraps at 2^32
    void shutdownTimers();

    // The once-a-second tick.
    void idleTimer();
    double rate() const { return rate_; }
    bool isRunning() const { return timer_ != nullptr; }

private:
    void showRate();

    QPointer<QLabel> textField_;
    qint16 decimalPlaces_ = 1;
    quint32 unitSize_ = 1;
    QString label_ = QStringLiteral("");
    quint32 count_ = 0;
    double lastRate_ = 0;
    double rate_ = 0;
    TickSource ticks_;
    quint32 lastTicks_ = 0;
    std::unique_ptr<QTimer> timer_;
};
