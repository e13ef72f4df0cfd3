/*
 * Tests NetDiagnosticMessageReader on its own. Bytes go in through append() in any split, and
 * next() hands back each finished frame's command and payload. overflowed() turns true once
 * kMaxPendingBytes are held with no terminator. The static payload readers return an empty
 * optional for malformed input.
 */
#include "protocols/NetDiagnosticMessageReader.h"

#include <QList>
#include <gtest/gtest.h>

namespace {
using Pair = std::pair<QByteArray, QByteArray>; // command, payload

// Every message the reader finds in the bytes, given all at once or one byte at a time.
QList<Pair> readAll(const QByteArray &bytes, bool byteByByte) {
    NetDiagnosticMessageReader reader;
    QList<Pair> messages;
    const qsizetype step = byteByByte ? 1 : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        reader.append(bytes.mid(at, step));
        // next() yields nothing until a frame's "\r\n\r\n" has arrived, so a split input can fill
        // several frames in one append or none in many.
        while (auto message = reader.next())
            messages.append({message->command, message->payload});
    }
    return messages;
}
} // namespace

TEST(NetDiagnosticMessageReaderTest, FramesMessagesWhereverTheReadsSplitThem) {
    const struct {
        const char *name;
        QByteArray bytes;
        QList<Pair> expected;
    } cases[] = {
        {"payload", "PTS;2001\r\n\r\n", {{"PTS", "2001"}}},
        {"no payload", "LTR\r\n\r\n", {{"LTR", ""}}},
        // The terminator begins under four bytes in: no separator and no payload.
        {"command only", "PTT\r\n\r\nPTS;7\r\n\r\n", {{"PTT", ""}, {"PTS", "7"}}},
        {"short frames dropped", "\r\n\r\nAB\r\n\r\nPTF;9\r\n\r\n", {{"PTF", "9"}}},
        {"empty payload", "BSY;\r\n\r\n", {{"BSY", ""}}},
        {"unfinished", "PTS;2001\r\n\r", {}},
    };
    // Each case is run both at once and byte by byte. In "unfinished", the last '\n' is missing,
    // so no message comes out either way.
    for (const auto &c : cases) {
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", at once"));
            EXPECT_EQ(readAll(c.bytes, byteByByte), c.expected);
        }
    }
}

TEST(NetDiagnosticMessageReaderTest, OverflowsWithoutATerminator) {
    NetDiagnosticMessageReader reader;
    // One byte short of kMaxPendingBytes is still a valid partial frame, and the single 'x' that
    // follows reaches the limit.
    reader.append(QByteArray(NetDiagnosticMessageReader::kMaxPendingBytes - 1, 'x'));
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.overflowed());
    reader.append("x");
    EXPECT_TRUE(reader.overflowed());
}

TEST(NetDiagnosticMessageReaderTest, ReadsThePayloads) {
    using R = NetDiagnosticMessageReader;
    // The first field counts the ports that follow and the address comes after them: count 2 puts
    // the address at field 3, and count 0 puts it at field 1.
    EXPECT_EQ(R::readPortsToTest("2;2001;2020;203.0.113.5"), QStringLiteral("203.0.113.5"));
    EXPECT_EQ(R::readPortsToTest("0;10.0.0.1"), QStringLiteral("10.0.0.1"));
    // A count that points past the fields, or is no count, drops the message.
    for (const QByteArray &payload : {QByteArray("3;2001;2020;203.0.113.5"), QByteArray("2;2001;2020"),
                                      QByteArray("-1;1.2.3.4"), QByteArray("x;1.2.3.4"), QByteArray("")}) {
        SCOPED_TRACE(payload.toStdString());
        EXPECT_FALSE(R::readPortsToTest(payload));
    }
    const auto busy = R::readBusy("10.1.1.2;8021");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->address, QStringLiteral("10.1.1.2"));
    EXPECT_EQ(busy->port, 8021);
    EXPECT_FALSE(R::readBusy("10.1.1.2"));
    // 70000 does not fit the 16-bit port that readBusy returns (at most 65535), so the whole reply
    // is rejected.
    EXPECT_FALSE(R::readBusy("10.1.1.2;70000"));
    EXPECT_EQ(R::readPort("2001"), quint16(2001));
    EXPECT_FALSE(R::readPort("port"));
    EXPECT_FALSE(R::readPort(""));
}
