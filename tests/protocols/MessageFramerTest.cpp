/*
 * Checks MessageFramer, which owns its buffer. append adds bytes read from a socket, next hands
 * back complete messages without their terminator, pendingBytes reports what is still held, and
 * discardedBytes counts bytes dropped for exceeding the cap. The first test runs fixed cases for
 * the "<ET>" and CR LF terminators, and the second follows over-long messages through discard mode
 * and clear. The third sweeps lengths around the cap with every split point near the terminator.
 */
#include "protocols/MessageFramer.h"

#include <QList>
#include <gtest/gtest.h>

namespace {
// Calls next until no complete message is left; unlike DTSMessageFramer, this framer keeps its own
// buffer.
QList<QByteArray> drain(MessageFramer &framer) {
    QList<QByteArray> out;
    while (auto message = framer.next())
        out.append(*message);
    return out;
}
} // namespace

// The presence server's "<ET>" and the chat server's CR LF, as the readers frame them.
TEST(MessageFramer, CutsCompleteMessagesAndKeepsTheRest) {
    const struct {
        const char *name;
        QByteArray terminator;
        QList<QByteArray> deliveries;
        QList<QByteArray> messages;
        // Bytes still held after the last delivery, e.g. 7 for the unterminated "PING :c".
        qsizetype left;
    } cases[] = {
        {"two in one delivery", "<ET>", {"HBT<ET>GMT<ET>"}, {"HBT", "GMT"}, 0},
        {"split over deliveries", "<ET>", {"PSU\r\nlI", "D:7<ET>"}, {"PSU\r\nlID:7"}, 0},
        {"ends inside the terminator", "<ET>", {"HBT<E", "T>"}, {"HBT"}, 0},
        {"partial tail stays buffered", "<ET>", {"HBT<ET>CN"}, {"HBT"}, 2},
        {"empty messages", "<ET>", {"<ET><ET>"}, {"", ""}, 0},
        {"two and a half lines", "\r\n", {"PING :a\r\nPING :b\r\nPING :c"}, {"PING :a", "PING :b"}, 7},
        {"CR LF split over reads", "\r\n", {"NOTICE x\r", "\nNOTICE y\r\n"}, {"NOTICE x", "NOTICE y"}, 0},
        {"a lone CR or LF ends nothing", "\r\n", {"a\nb\rc\r\nd\r\n"}, {"a\nb\rc", "d"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cap of 1024 is far above every case, so none of them discards.
        MessageFramer framer(c.terminator, 1024, QStringLiteral("[test]"));
        QList<QByteArray> messages;
        for (const QByteArray &delivery : c.deliveries) {
            framer.append(delivery);
            messages += drain(framer);
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(framer.pendingBytes(), c.left);
        EXPECT_EQ(framer.discardedBytes(), 0);
    }
}

TEST(MessageFramer, OversizedMessageIsSkippedWithoutHoldingItAndTheStreamStaysInStep) {
    MessageFramer framer("<ET>", 16, QStringLiteral("[test]"));
    // 40 bytes without a terminator already exceed the cap of 16, so the framer enters discard
    // mode and keeps at most 16 bytes.
    framer.append(QByteArray(40, 'x'));
    EXPECT_FALSE(framer.next());
    EXPECT_LE(framer.pendingBytes(), 16);
    EXPECT_TRUE(framer.isDiscarding());
    framer.append(QByteArray(40, 'y') + "<E");
    EXPECT_FALSE(framer.next());
    EXPECT_LE(framer.pendingBytes(), 16);
    // "T>" completes the terminator begun by "<E", which ends the discarded message.
    framer.append("T>HBT<ET>");
    EXPECT_EQ(drain(framer), QList<QByteArray>{"HBT"});
    EXPECT_FALSE(framer.isDiscarding());
    // 40 x + 40 y + the 4 terminator bytes = 84, all counted as discarded.
    EXPECT_EQ(framer.discardedBytes(), 84);

    // A complete message over the cap in one delivery is dropped as well.
    framer.append(QByteArray(20, 'z') + "<ET>GMT<ET>");
    EXPECT_EQ(drain(framer), QList<QByteArray>{"GMT"});

    // A new stream starts clean.
    framer.append(QByteArray(20, 'w'));
    // 20 bytes without a terminator are over the cap, which puts the framer in discard mode again.
    EXPECT_FALSE(framer.next());
    EXPECT_TRUE(framer.isDiscarding());
    // clear drops the held bytes and leaves discard mode, so the next append is framed from a
    // clean start.
    framer.clear();
    EXPECT_FALSE(framer.isDiscarding());
    EXPECT_EQ(framer.pendingBytes(), 0);
    framer.append("HBT<ET>");
    EXPECT_EQ(drain(framer), QList<QByteArray>{"HBT"});
}

// A message no longer than the cap arrives however the reads split it, also when a read ends inside its
// terminator; one longer is skipped and the next still arrives. Bodies that end in the terminator's first
// byte make the bytes held back for the terminator part of the message.
TEST(MessageFramer, AMessageUpToTheCapArrivesWhateverTheSplit) {
    constexpr qsizetype kCap = 64;
    // Lengths 61 to 65 are tried with both terminators, so the sweep covers bodies up to the cap
    // of 64 and one byte past it.
    for (const QByteArray &terminator : {QByteArray("\r\n"), QByteArray("<ET>")}) {
        for (qsizetype length = kCap - 3; length <= kCap + 1; ++length) {
            // For "<ET>" and length 64, the body ends in "<", so after a split at 64 the framer
            // cannot yet tell whether that "<" begins the terminator.
            for (const char last : {'x', terminator.front()}) {
                const QByteArray body = QByteArray(length - 1, 'x') + last;
                const QByteArray stream = body + terminator + "next" + terminator;
                // Splits fall inside the body, then at every point from the body's end through the
                // end of its terminator.
                QList<qsizetype> splits{1, length / 2, length - 1};
                for (qsizetype at = length; at <= length + terminator.size(); ++at)
                    splits << at;
                for (const qsizetype at : splits) {
                    SCOPED_TRACE(testing::Message()
                                 << (terminator == "\r\n" ? "CR LF" : "<ET>") << ", length " << length
                                 << ", last byte " << last << ", split at " << at);
                    MessageFramer framer(terminator, kCap, QStringLiteral("[test]"));
                    framer.append(stream.left(at));
                    QList<QByteArray> messages = drain(framer);
                    // While the terminator may still be incomplete, the framer can hold the cap
                    // plus one byte less than the terminator, e.g. 64 + 4 - 1 = 67 for "<ET>".
                    EXPECT_LE(framer.pendingBytes(), kCap + terminator.size() - 1);
                    framer.append(stream.mid(at));
                    messages += drain(framer);
                    const bool fits = length <= kCap;
                    const QList<QByteArray> expected =
                        fits ? QList<QByteArray>{body, "next"} : QList<QByteArray>{"next"};
                    EXPECT_EQ(messages, expected);
                    // A skipped body is counted with its terminator, e.g. length 65 with CR LF
                    // discards 67 bytes.
                    EXPECT_EQ(framer.discardedBytes(), fits ? 0 : length + terminator.size());
                    EXPECT_FALSE(framer.isDiscarding());
                    // After "next" and its terminator nothing is left, whichever split was used.
                    EXPECT_EQ(framer.pendingBytes(), 0);
                }
            }
        }
    }
}
