#include "QBSTestLists.h"

#include "protocols/QBSMessageReader.h"

#include <QList>
#include <gtest/gtest.h>

using qbstest::compressed;

namespace {
const QByteArray kListText = qbstest::user(7, "Ann", "101") + qbstest::user(8, "Bo <ET> Li", "102", "a<ET>b");

// Every message the reader finds in the bytes, given all at once or one byte at a time.
QList<QBSMessage> readAll(const QByteArray &bytes, bool byteByByte) {
    QBSMessageReader reader;
    QByteArray buffer;
    QList<QBSMessage> messages;
    const qsizetype step = byteByByte ? 1 : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        buffer.append(bytes.mid(at, step));
        while (auto message = reader.next(buffer))
            messages.append(*message);
    }
    return messages;
}
} // namespace

TEST(QBSMessageReaderTest, ListWhoseCompressedBytesHoldTheTerminatorIsReadWhole) {
    const QByteArray stream = compressed(kListText, 0);
    ASSERT_TRUE(stream.contains("<ET>"));
    const QByteArray bytes = "LSC;12;34;" + stream + "<ET>PNG;<ET>";
    for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE(byteByByte ? "byte by byte" : "at once");
        const QList<QBSMessage> messages = readAll(bytes, byteByByte);
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(messages[0].isList);
        EXPECT_EQ(messages[0].command, "LSC");
        EXPECT_EQ(messages[0].onlineCount, 12);
        EXPECT_EQ(messages[0].listedCount, 34);
        EXPECT_EQ(messages[0].listText, kListText);
        EXPECT_EQ(messages[1].command, "PNG");
        EXPECT_FALSE(messages[1].isList);
    }
}

// Whatever goes wrong with a list or a frame, the message after it is read.
TEST(QBSMessageReaderTest, BadListsAndFramesAreDroppedAndTheStreamStaysInStep) {
    QByteArray damaged = compressed(kListText);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    damaged[3] = char(0xff);
    const struct {
        const char *name;
        QByteArray bytes;
        int lists;     // list messages read before the "MSG"
        bool listText; // the list came out inflated
        int onlineCount;
    } cases[] = {
        {"damaged stream", "LSA;3;4;" + damaged + "<ET>MSG;x;<ET>", 1, false, 3},
        {"no stream", "LSC;5;6;<ET>MSG;x;<ET>", 1, false, 5},
        {"counts without separators", "LSC;56<ET>MSG;x;<ET>", 1, false, 56},
        {"bytes between stream and terminator", "LSC;1;2;" + compressed("a;b;") + "junk<ET>MSG;x;<ET>", 1,
         true, 1},
        {"more than the bound inflated",
         "LSC;9;9;" + compressed(QByteArray(QBSMessageReader::kMaxListBytes + 10, 'a')) + "<ET>MSG;x;<ET>", 1,
         false, 9},
        {"frames shorter than a command", "<ET>AB<ET>ABC<ET>MSG;x;<ET>", 0, false, 0},
        {"oversized message",
         "VCL;" + QByteArray(QBSMessageReader::kMaxMessageBytes + 10, 'v') + "<ET>MSG;x;<ET>", 0, false, 0},
    };
    for (const auto &c : cases) {
        for (const bool byteByByte : {false, true}) {
            if (byteByByte && c.bytes.size() > 100000) continue;
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ""));
            const QList<QBSMessage> messages = readAll(c.bytes, byteByByte);
            ASSERT_EQ(messages.size(), c.lists + 1);
            EXPECT_EQ(messages.last().command, "MSG");
            EXPECT_EQ(messages.last().data, "x;");
            if (c.lists == 0) continue;
            EXPECT_TRUE(messages[0].isList);
            EXPECT_EQ(messages[0].listText.has_value(), c.listText);
            EXPECT_EQ(messages[0].onlineCount, c.onlineCount);
        }
    }
}

TEST(QBSMessageReaderTest, ListStartedOnAnEarlierConnectionIsForgottenOnReset) {
    QBSMessageReader reader;
    const QByteArray stream = compressed(kListText);
    QByteArray buffer = "LSC;1;1;" + stream.left(5);
    EXPECT_FALSE(reader.next(buffer));
    reader.reset();
    buffer = "INT;Welcome;<ET>";
    const auto message = reader.next(buffer);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->command, "INT");
    EXPECT_EQ(message->data, "Welcome;");
}
