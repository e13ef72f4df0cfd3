/*
 * These tests cover how PeerMessageFramer cuts a byte stream into messages at the terminator, and
 * how its size cap behaves. frameAll appends each chunk to one shared buffer and calls next until
 * it consumes nothing. Each step gives a consumed count, an optional message with command and
 * data, or an overflow, and the caller removes the consumed bytes itself. The cap tests split the
 * same bytes at every position, including inside the terminator, to show the result does not
 * depend on where a read ends. The file also checks that VM4Codec puts a little-endian 32-bit user
 * ID between the command and the frame bytes.
 */
#include "videochat/PeerMessageFramer.h"
#include "videochat/VM4Codec.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
// Feeds the chunks one after the other and collects "CMD|data" for every message, "-" for a dropped piece.
QStringList frameAll(const QList<QByteArray> &chunks, PeerMessageFramer &framer, QByteArray &buffer) {
    QStringList out;
    for (const QByteArray &chunk : chunks) {
        buffer += chunk;
        for (;;) {
            // A zero consumed count means the buffer holds only an unfinished message, which stays
            // put for the next chunk.
            const auto step = framer.next(buffer);
            if (step.overflow) {
                out << QStringLiteral("overflow");
                // An overflow ends the walk at once and leaves the buffer untouched.
                return out;
            }
            if (step.consumed == 0) break;
            buffer.remove(0, step.consumed);
            // A step that consumed bytes without a message, such as "AB" being shorter than a
            // three-byte command, is shown as "-".
            out << (step.message ? QString::fromLatin1(step.message->command + '|' + step.message->data)
                                 : QStringLiteral("-"));
        }
    }
    return out;
}
} // namespace

TEST(PeerMessageFramer, CutsMessagesAtTheFirstTerminator) {
    const struct {
        const char *name;
        QList<QByteArray> chunks;
        QStringList messages;
        QByteArray left;
    } cases[] = {
        {"two and a half in one read",
         {"TXT;1;a;hi<E>SSY;b;2;<E>REM;x"},
         {"TXT|1;a;hi", "SSY|b;2;"},
         "REM;x"},
        {"split over reads", {"TXT;1;a;h", "i<", "E>"}, {"TXT|1;a;hi"}, ""},
        {"terminator split over reads", {"KCK;n;r;1<", "E", ">VID"}, {"KCK|n;r;1"}, "VID"},
        {"command and terminator only", {"KCK<E>ESY;n;1;<E>"}, {"KCK|", "ESY|n;1;"}, ""},
        {"piece shorter than a command is dropped", {"AB<E>SSY;a;1;<E>"}, {"-", "SSY|a;1;"}, ""},
        {"binary commands keep the byte after the command",
         {"VM4\x01\x02\x03\x04z<E>"},
         {"VM4|\x01\x02\x03\x04z"},
         ""},
        {"a text holding the terminator is cut there", {"TXT;1;a;x<E>y<E>"}, {"TXT|1;a;x", "-"}, ""},
        {"the rest of a cut text that names a command", {"TXT;1;a;x<E>KCK;<E>"}, {"TXT|1;a;x", "KCK|"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PeerMessageFramer framer;
        QByteArray buffer;
        // Text commands lose the ';' after the command while VM4 keeps the byte that follows it.
        // "KCK<E>" yields the command with empty data, and "y" after a text cut at its terminator
        // is dropped as too short.
        EXPECT_EQ(frameAll(c.chunks, framer, buffer), c.messages);
        EXPECT_EQ(buffer, c.left);
    }
}

TEST(PeerMessageFramer, AMessageBeyondTheCapOverflows) {
    PeerMessageFramer framer(16);
    QByteArray buffer;
    // "TXT;1;a;012345" plus "67" is 16 bytes with no terminator yet. That is exactly the cap of
    // 16, so nothing comes out and nothing overflows.
    EXPECT_EQ(frameAll({"TXT;1;a;012345", "67"}, framer, buffer), QStringList{}); // exactly the cap
    // The buffer now holds 17 bytes, one past the cap, and no terminator has arrived, so the
    // framer reports an overflow.
    EXPECT_EQ(frameAll({"8"}, framer, buffer), QStringList{"overflow"});

    PeerMessageFramer oneRead(16); // a long message with its terminator in one read is refused too
    QByteArray whole = QByteArray(40, 'x') + "<E>";
    // 40 bytes run past the cap of 16 even though the terminator is already present, so the
    // message is refused rather than returned.
    EXPECT_TRUE(oneRead.next(whole).overflow);
}

// A message up to the cap arrives however the reads split it, also when a read ends inside the
// terminator; one beyond the cap overflows however it is split.
TEST(PeerMessageFramer, TheCapHoldsWhereverAReadEnds) {
    constexpr qsizetype kCap = 64;
    // Lengths 62 to 66 surround the cap of 64. The message is "TXT;" plus length - 4 bytes, so its
    // size equals length, and only sizes up to 64 are expected to come through.
    for (const qsizetype length : {kCap - 2, kCap - 1, kCap, kCap + 1, kCap + 2}) {
        const QByteArray message = "TXT;" + QByteArray(length - 4, 'x');
        const QByteArray bytes = message + PeerMessageFramer::kTerminator;
        for (qsizetype split = 1; split < bytes.size(); ++split) {
            SCOPED_TRACE(std::to_string(length) + " bytes split at " + std::to_string(split));
            PeerMessageFramer framer(kCap);
            QByteArray buffer;
            const QStringList expected = length <= kCap
                                             ? QStringList{QString::fromLatin1("TXT|" + message.mid(4))}
                                             : QStringList{"overflow"};
            EXPECT_EQ(frameAll({bytes.left(split), bytes.mid(split)}, framer, buffer), expected);
        }
    }
}

TEST(PeerMessageFramer, TheDefaultCapIsOneMebibyte) {
    PeerMessageFramer framer;
    // 3 + 1048573 = 1048576 bytes, exactly one mebibyte without a terminator, which is still
    // allowed; the one byte more appended next overflows.
    QByteArray buffer = "VM4" + QByteArray(1024 * 1024 - 3, 'x');
    EXPECT_FALSE(framer.next(buffer).overflow);
    buffer += "y";
    EXPECT_TRUE(framer.next(buffer).overflow);
}

TEST(VM4Codec, CarriesALittleEndianUserIDBeforeTheFrame) {
    // -2 as a little-endian 32-bit two's complement value is FE FF FF FF. With "VM4", "ab" and the
    // terminator, the message is 3 + 4 + 2 + 3 = 12 bytes.
    const QByteArray message = VM4Codec::encode(-2, "ab");
    EXPECT_EQ(message, QByteArray("VM4\xfe\xff\xff\xff"
                                  "ab<E>",
                                  12));
    // 0x39 0x30 0x00 0x00 read little-endian is 0x3039 = 12345, and the remaining "z" is the
    // frame.
    const auto frame = VM4Codec::decode(QByteArray("\x39\x30\x00\x00z", 5));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->userID, 12345);
    EXPECT_EQ(frame->frame, "z");
    // Four ID bytes with no frame bytes after them decode to nothing.
    EXPECT_FALSE(VM4Codec::decode(QByteArray("\x39\x30\x00\x00", 4)));
}
