// The stand-in's chat server (ngircd behind the property relay) in-process: it goes down cleanly with
// members in a room, and a port it cannot take is named in its error.
#include "standin/ChatServer.h"
#include "standin/RequestLog.h"
#include "support/PlainIRCClient.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct QuietLog {
    QuietLog() { EXPECT_TRUE(log.openFile(folder.filePath(QStringLiteral("log")))); }
    QTemporaryDir folder;
    RequestLog log;
};

} // namespace

TEST(StandInChatServer, GoesDownWithMembersInARoom) {
    QuietLog quiet;
    auto chat = std::make_unique<ChatServer>(quiet.log);
    const std::optional<QString> error = chat->start(0);
    ASSERT_FALSE(error) << error->toStdString();
    PlainIRCClient anna, ben;
    ASSERT_TRUE(anna.logIn(chat->port(), chat->token().toUtf8(), "RE60_11"));
    ASSERT_TRUE(ben.logIn(chat->port(), chat->token().toUtf8(), "RE60_12"));
    anna.send("SET RE60_11 DisplayName Anna");
    anna.send("JOIN #room");
    ben.send("JOIN #room");
    ASSERT_TRUE(anna.waitFor([](const QByteArray &line) { return line.startsWith(":RE60_12!"); }));
    chat.reset(); // its links go while their sockets still report
}

// A member whose token the server refuses hears why before the connection closes, as from the service's
// chat servers.
TEST(StandInChatServer, ARefusedLoginHearsWhyBeforeTheClose) {
    QuietLog quiet;
    ChatServer chat(quiet.log);
    const std::optional<QString> error = chat.start(0);
    ASSERT_FALSE(error) << error->toStdString();
    PlainIRCClient member;
    EXPECT_FALSE(member.logIn(chat.port(), "stale", "RE60_11"));
    EXPECT_TRUE(member.waitFor([](const QByteArray &line) { return line.startsWith("ERROR "); }))
        << member.lines.join('|').toStdString();
}

TEST(StandInChatServer, NamesAPortItCannotTake) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    QuietLog quiet;
    ChatServer chat(quiet.log);
    const std::optional<QString> error = chat.start(holder.serverPort());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QString::number(holder.serverPort()))) << error->toStdString();
}
