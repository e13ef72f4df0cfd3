/*
 * Drives a RatesController from a hand-moved tick counter and checks what it writes to a QLabel.
 * Each interval adds events, advances the clock by some ticks, then runs idleTimer, where the
 * shown rate is recomputed. The cases cover the two-second mean, writing only on change, running
 * without a field, zero or wrapped intervals, and decimals, unit size and shutdown.
 */
#include "mainwindow/RatesController.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {
// A meter on a clock the test moves by hand.
struct Meter {
    quint32 now = 1000;
    QLabel field;
    // The lambda reads now each time it is called, so moving now by hand is what the controller
    // sees as time passing.
    RatesController rates{nullptr, [this] { return now; }};

    Meter() {
        rates.setLabel(QStringLiteral(" fps"));
        rates.setTextField(&field);
    }
    // Events are counted before the clock moves, so they fall in the interval that idleTimer then
    // closes.
    void interval(quint32 ticks, quint32 events) {
        rates.increment(events);
        now += ticks;
        rates.idleTimer();
    }
};
} // namespace

TEST(RatesController, ShowsTheMeanOfThisAndThePreviousSecond) {
    const struct {
        const char *name;
        QList<QPair<quint32, quint32>> intervals; // ticks, events
        const char *shown;
    } cases[] = {
        {"first tick shows half the raw rate", {{60, 30}}, "15.0 fps"},
        {"steady 30 a second", {{60, 30}, {60, 30}}, "30.0 fps"},
        {"an empty second after 30", {{60, 30}, {60, 30}, {60, 0}}, "15.0 fps"},
        {"two empty seconds", {{60, 30}, {60, 30}, {60, 0}, {60, 0}}, "0.0 fps"},
        {"a long interval", {{120, 30}, {120, 30}}, "15.0 fps"},
    };
    // Worked: 30 events in 60 ticks is 30 a second, and its mean with the empty second before is
    // 15.0. At 120 ticks the same 30 events are 15 a second in both halves.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Meter meter;
        EXPECT_EQ(meter.field.text(), QStringLiteral("0.0 fps"));
        for (const auto &[ticks, events] : c.intervals)
            meter.interval(ticks, events);
        EXPECT_EQ(meter.field.text(), QString::fromLatin1(c.shown));
    }
}

TEST(RatesController, WritesOnlyWhenTheRateChanges) {
    Meter meter;
    meter.interval(60, 30);
    meter.interval(60, 30);
    meter.field.setText(QStringLiteral("Paused"));
    meter.interval(60, 30); // still 30
    EXPECT_EQ(meter.field.text(), QStringLiteral("Paused"));
    // 60 events in 60 ticks is 60 a second, and its mean with the previous 30 is 45.
    meter.interval(60, 60);
    EXPECT_EQ(meter.field.text(), QStringLiteral("45.0 fps"));
}

TEST(RatesController, WithoutAFieldCountsButShowsNothing) {
    Meter meter;
    meter.rates.setTextField(nullptr);
    meter.field.setText(QStringLiteral("Active"));
    meter.interval(60, 30);
    EXPECT_EQ(meter.rates.rate(), 15.0);
    EXPECT_EQ(meter.field.text(), QStringLiteral("Active"));
}

TEST(RatesController, NeverDividesByZero) {
    Meter meter;
    meter.rates.setUnitSize(0);
    meter.interval(0, 30); // two ticks inside one 1/60 s: the events wait for the next one
    EXPECT_EQ(meter.field.text(), QStringLiteral("0.0 fps"));
    // The 30 waiting events are now counted over 60 ticks, 30 a second, and the mean with the
    // empty first reading gives 15.
    meter.interval(60, 0);
    EXPECT_EQ(meter.field.text(), QStringLiteral("15.0 fps"));
    meter.now = 0xFFFFFFF0u; // the tick counter wraps
    meter.interval(0x20, 0);
    EXPECT_TRUE(std::isfinite(meter.rates.rate()));
}

TEST(RatesController, DecimalsUnitAndShutdown) {
    Meter meter;
    meter.rates.setDecimalPlaces(2);
    meter.rates.setUnitSize(1000);
    meter.rates.setLabel(QStringLiteral(" kB/s"));
    // 20000 events over 60 ticks with a unit of 1000 is 20 a second, and the mean with the empty
    // previous second shows 10.00.
    meter.interval(60, 20000);
    EXPECT_EQ(meter.field.text(), QStringLiteral("10.00 kB/s"));
    EXPECT_TRUE(meter.rates.isRunning());
    meter.rates.shutdownTimers();
    EXPECT_FALSE(meter.rates.isRunning());
}
