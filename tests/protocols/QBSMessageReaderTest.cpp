#include "QBSTestLists.h"

#include "protocols/QBSMessageReader.h"

#include <QList>
#include <gtest/gtest.h>

using qbstest::compressed;

namespace {
const QByteArray kListText = qbstest::user(7, "Ann", "101") + qbstest::user(8, "Bo", "102", "a:b");

// Every message the reader finds in the bytes, given all at once or one byte at a time.
QList<QBSMessage> readAll(const QByteArray &bytes, bool byteByByte) {
    QBSMessageReader reader;
    QList<QBSMessage> messages;
    const qsizetype step = byteByByte ? 1 : bytes.size();
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        reader.append(bytes.mid(at, step));
        while (auto message = reader.next())
            messages.append(*message);
    }
    return messages;
}
} // namespace

TEST(QBSMessageReaderTest, ListIsReadToItsTerminatorThenInflated) {
    const QByteArray bytes = "LSC;12;34;" + compressed(kListText) + "<ET>PNG;<ET>";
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

// Whatever goes wrong with a list or a frame, the list is empty (its counts still read) and the message
// after it is read at once.
TEST(QBSMessageReaderTest, BadListsAndFramesCostOnlyThemselves) {
    QByteArray damaged = compressed(kListText);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    damaged[3] = char(0xff);
    const QByteArray withTerminator = compressed(qbstest::user(9, "Cy <ET> Li", "101"), 0);
    ASSERT_TRUE(withTerminator.contains("<ET>"));
    const QByteArray atTheBound(QBSMessageReader::kMaxListText, ';');
    const struct {
        const char *name;
        QByteArray bytes;
        int lists;      // list messages read before the "MSG"
        int textLength; // of the list's text; -1: no text, the list is empty
        int onlineCount;
        int others = 0; // messages read between the list and the "MSG"
    } cases[] = {
        {"damaged stream", "LSA;3;4;" + damaged + "<ET>MSG;x;<ET>", 1, -1, 3},
        {"stream that never ends", "LSC;3;4;" + compressed(kListText).chopped(6) + "<ET>MSG;x;<ET>", 1, -1,
         3},
        // Cut at the "<ET>" in its compressed bytes; the rest is read as a message of its own.
        {"terminator inside the stream", "LSC;2;2;" + withTerminator + "<ET>MSG;x;<ET>", 1, -1, 2, 1},
        {"no stream", "LSC;5;6;<ET>MSG;x;<ET>", 1, -1, 5},
        {"counts without separators", "LSC;56<ET>MSG;x;<ET>", 1, -1, 56},
        {"bytes between stream and terminator", "LSC;1;2;" + compressed("a;b;") + "junk<ET>MSG;x;<ET>", 1, 4,
         1},
        {"text at the bound", "LSC;9;9;" + compressed(atTheBound) + "<ET>MSG;x;<ET>", 1,
         int(QBSMessageReader::kMaxListText), 9},
        {"text one byte past the bound", "LSC;9;9;" + compressed(atTheBound + ';') + "<ET>MSG;x;<ET>", 1, -1,
         9},
        {"text of 4 MB", "LSC;9;9;" + compressed(QByteArray(4 << 20, ';')) + "<ET>MSG;x;<ET>", 1, -1, 9},
        {"frames shorter than a command", "<ET>AB<ET>ABC<ET>MSG;x;<ET>", 0, -1, 0},
        {"oversized message",
         "VCL;" + QByteArray(QBSMessageReader::kMaxMessageBytes + 10, 'v') + "<ET>MSG;x;<ET>", 0, -1, 0},
    };
    for (const auto &c : cases) {
        for (const bool byteByByte : {false, true}) {
            if (byteByByte && c.bytes.size() > 100000) continue;
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ""));
            const QList<QBSMessage> messages = readAll(c.bytes, byteByByte);
            ASSERT_EQ(messages.size(), c.lists + c.others + 1);
            EXPECT_EQ(messages.last().command, "MSG");
            EXPECT_EQ(messages.last().data, "x;");
            if (c.lists == 0) continue;
            EXPECT_TRUE(messages[0].isList);
            EXPECT_EQ(messages[0].listText ? int(messages[0].listText->size()) : -1, c.textLength);
            EXPECT_EQ(messages[0].onlineCount, c.onlineCount);
        }
    }
}

TEST(QBSMessageReaderTest, ListStartedOnAnEarlierConnectionIsForgottenOnReset) {
    QBSMessageReader reader;
    reader.append("LSC;1;1;" + compressed(kListText).left(5));
    EXPECT_FALSE(reader.next());
    reader.reset();
    reader.append("INT;Welcome;<ET>");
    const auto message = reader.next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->command, "INT");
    EXPECT_EQ(message->data, "Welcome;");
}
