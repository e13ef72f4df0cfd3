#include "messages/windows/ComposeSendRow.h"

#include <QHBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A control that is gone counts as disabled or hidden, so a missing one fails the check.
bool isEnabled(const QWidget *widget) {
    return widget && widget->isEnabled();
}

bool isVisible(const QWidget *widget) {
    return widget && widget->isVisible();
}

// Send waits for the message on its way and for a delayed snapshot alike, whichever ends first.
TEST(ComposeSendRow, SendWaitsUntilNeitherAMessageNorACountdownIsUnderWay) {
    QWidget window;
    ComposeSendRow row(&window);
    window.setLayout(row.layout());
    row.setSending(false);
    window.show();
    const auto *spinner = window.findChild<QWidget *>(QStringLiteral("progressIndicator"));
    QLabel *progress = row.progressTextField();
    ASSERT_TRUE(spinner && progress);

    enum Step { StartSending, StopSending, StartCountdown, StopCountdown };
    const struct {
        Step step;
        bool canSend;
        bool spinning;
    } steps[] = {
        {StartCountdown, false, false}, {StopCountdown, true, false},  {StartSending, false, true},
        {StartCountdown, false, true},  {StopSending, false, false},   {StopCountdown, true, false},
        {StartSending, false, true},    {StartCountdown, false, true}, {StopCountdown, false, true},
        {StopSending, true, false},
    };
    int index = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(index++);
        if (s.step == StartSending) progress->setText(QStringLiteral("Sending message..."));
        if (s.step == StartSending || s.step == StopSending) row.setSending(s.step == StartSending);
        if (s.step == StartCountdown || s.step == StopCountdown)
            row.setCountingDown(s.step == StartCountdown);
        EXPECT_EQ(row.canSend(), s.canSend);
        EXPECT_EQ(isEnabled(row.sendButton()), s.canSend);
        EXPECT_EQ(isVisible(spinner), s.spinning);
        // The progress text goes with the end of the send.
        if (s.step == StopSending) {
            EXPECT_TRUE(progress->text().isEmpty());
        }
    }
    EXPECT_TRUE(isEnabled(row.cancelButton()));
}

} // namespace
