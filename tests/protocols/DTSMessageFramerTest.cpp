/*
 * Checks that DTSMessageFramer cuts "<ET>"-terminated messages out of a byte buffer the caller
 * owns, leaving any incomplete tail in that buffer, however the deliveries are split. The second
 * test caps messages at 16 bytes. It checks that an over-long message is dropped while the buffer
 * stays within the cap, and that framing resumes after the next terminator.
 */
#include "protocols/DTSMessageFramer.h"

#include <QList>
#include <gtest/gtest.h>

namespace {
// Calls next until it yields nothing; each message handed back is removed, with its terminator,
// from the front of buffer.
QList<QByteArray> drain(DTSMessageFramer &framer, QByteArray &buffer) {
    QList<QByteArray> out;
    while (auto message = framer.next(buffer))
        out.append(*message);
    return out;
}
} // namespace

TEST(DTSMessageFramer, CutsCompleteMessagesAndKeepsTheRest) {
    const struct {
        const char *name;
        QList<QByteArray> deliveries;
        QList<QByteArray> messages;
        QByteArray left;
    } cases[] = {
        {"two in one delivery", {"HBT<ET>GMT<ET>"}, {"HBT", "GMT"}, ""},
        {"split over deliveries", {"PSU\r\nlI", "D:7<ET>"}, {"PSU\r\nlID:7"}, ""},
        {"ends inside the terminator", {"HBT<E", "T>"}, {"HBT"}, ""},
        {"partial tail stays buffered", {"HBT<ET>CN"}, {"HBT"}, "CN"},
        {"empty message", {"<ET><ET>"}, {"", ""}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DTSMessageFramer framer;
        QByteArray buffer;
        QList<QByteArray> messages;
        for (const QByteArray &delivery : c.deliveries) {
            // Each delivery is appended before draining, as socket reads would be, so the framer
            // only sees the bytes that have arrived so far.
            buffer += delivery;
            messages += drain(framer, buffer);
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(buffer, c.left);
    }
}

TEST(DTSMessageFramer, OversizedMessageIsSkippedWithoutHoldingItAndTheStreamStaysInStep) {
    DTSMessageFramer framer(16);
    QByteArray buffer = QByteArray(40, 'x');
    EXPECT_FALSE(framer.next(buffer));
    // 40 bytes with no terminator exceed the cap of 16, so the framer trims the buffer rather than
    // holding all of it.
    EXPECT_LE(buffer.size(), 16);
    EXPECT_TRUE(framer.isDiscarding());
    buffer += QByteArray(40, 'y') + "<E";
    EXPECT_FALSE(framer.next(buffer));
    EXPECT_LE(buffer.size(), 16);
    buffer += "T>HBT<ET>";
    // The "<E" left from the earlier delivery and this "T>" complete the skipped message's
    // terminator, so only "HBT" comes out.
    EXPECT_EQ(drain(framer, buffer), QList<QByteArray>{"HBT"});
    EXPECT_FALSE(framer.isDiscarding());

    // A complete message over the cap in one delivery is dropped as well.
    buffer = QByteArray(20, 'z') + "<ET>GMT<ET>";
    // 20 bytes exceed the cap even though the terminator arrives in the same delivery.
    EXPECT_EQ(drain(framer, buffer), QList<QByteArray>{"GMT"});
}
