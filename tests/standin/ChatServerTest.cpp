// The stand-in's chat server (ngircd behind the property relay) in-process: it goes down cleanly with
// members in a room, and a port it cannot take is named in its error, as is what the server said when it
// ended; it goes with a stand-in killed outright, also when run as root, where it also starts with a
// temporary folder that only root may enter; and the service's side speaks, kicks and errs there as asked.
#include "standin/ChatServer.h"
#include "standin/AccountBook.h"
#include "standin/RequestLog.h"
#include "support/PlainIRCClient.h"
#include "support/StandInProcess.h"
#include "support/WebScripts.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

struct QuietLog {
    QuietLog() {
        EXPECT_TRUE(log.openFile(folder.filePath(QStringLiteral("log"))));
        EXPECT_FALSE(accounts.addArgument(QStringLiteral("anna:pw:11")));
        EXPECT_FALSE(accounts.addArgument(QStringLiteral("ben:pw:12")));
    }
    QTemporaryDir folder;
    RequestLog log;
    AccountBook accounts;
};

// "pid (name) state parent ..." of /proc/<pid>/stat.
struct ProcessStatus {
    QByteArray name;
    char state = 0;
    qint64 parent = 0;
};

std::optional<ProcessStatus> statusOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = file.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open) return std::nullopt;
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2 || rest[0].isEmpty()) return std::nullopt;
    return ProcessStatus{line.mid(open + 1, close - open - 1), rest[0][0], rest[1].toLongLong()};
}

// The ngircd the process started, if any.
std::optional<qint64> ngircdOf(qint64 parent) {
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) continue;
        const std::optional<ProcessStatus> status = statusOf(pid);
        if (status && status->name == "ngircd" && status->parent == parent) return pid;
    }
    return std::nullopt;
}

// Still running: neither gone nor a zombie nobody has reaped (a container's first process may reap none).
bool running(qint64 pid) {
    const std::optional<ProcessStatus> status = statusOf(pid);
    return status && status->name == "ngircd" && status->state != 'Z';
}

} // namespace

// Run as root (as CI runs the suite) ngircd would change its user as it starts, which clears the signal
// that ends it with its parent.
TEST(StandInChatServer, GoesWithAStandInKilledOutright) {
    StandInProcess standIn(
        {{QStringLiteral("anna"), QStringLiteral("secret"), 11, QStringLiteral("Anna"), {}}});
    ASSERT_TRUE(standIn.start()) << standIn.diagnostics().toStdString();
    const qint64 standInPid = standIn.processId();
    std::optional<qint64> ngircd;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ngircd = ngircdOf(standInPid)).has_value(); }, kEventWaitMs));
    ASSERT_EQ(::kill(pid_t(standInPid), SIGKILL), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running(*ngircd); }, kEventWaitMs))
        << "ngircd " << *ngircd << " outlived the stand-in";
    if (running(*ngircd)) ::kill(pid_t(*ngircd), SIGKILL); // leaves nothing behind for the next test
}

TEST(StandInChatServer, GoesDownWithMembersInARoom) {
    QuietLog quiet;
    auto chat = std::make_unique<ChatServer>(quiet.accounts, quiet.log);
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
    ChatServer chat(quiet.accounts, quiet.log);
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
    ChatServer chat(quiet.accounts, quiet.log);
    const std::optional<QString> error = chat.start(holder.serverPort());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QString::number(holder.serverPort()))) << error->toStdString();
}

// In a member's name (Ben's, whom the service makes an operator), the service's side says a line in every
// room Anna is in and kicks her out of them, each as the server relays it, and the server tells her of an
// error; a text longer than a chat line, or a member in no room, is refused.
TEST(StandInChatServer, TheServicesSideSpeaksKicksAndErrsAsAsked) {
    QuietLog quiet;
    ChatServer chat(quiet.accounts, quiet.log);
    const std::optional<QString> error = chat.start(0);
    ASSERT_FALSE(error) << error->toStdString();
    PlainIRCClient anna;
    ASSERT_TRUE(anna.logIn(chat.port(), chat.token().toUtf8(), "RE60_11"));
    EXPECT_TRUE(chat.control({{"say", "hi"}, {"as", "ben"}, {"to", "anna"}})) << "she is in no room";
    anna.send("JOIN #room");
    ASSERT_TRUE(anna.waitForSuffix(" JOIN :#room"));

    const QString line = QStringLiteral("hi \u202E\u0007 a\u0301");
    ASSERT_FALSE(chat.control({{"say", line}, {"as", "ben"}, {"to", "anna"}}));
    ASSERT_TRUE(anna.waitForSuffix(" PRIVMSG #room :" + line.toUtf8())) << anna.lines.join('|').toStdString();
    const auto firstIndex = [&](const QByteArray &part) {
        for (qsizetype i = 0; i < anna.lines.size(); ++i)
            if (anna.lines[i].contains(part)) return i;
        return qsizetype(-1);
    };
    EXPECT_GE(firstIndex(" 357 RE60_12 DisplayName :ben"), 0);
    EXPECT_LT(firstIndex(" 357 RE60_12 DisplayName :ben"), firstIndex(" PRIVMSG #room :"))
        << "his name comes before his line";
    EXPECT_TRUE(chat.control({{"say", QString(600, u'x')}, {"as", "ben"}, {"to", "anna"}}));
    EXPECT_TRUE(chat.control({{"say", "two\nlines"}, {"as", "ben"}, {"to", "anna"}}));

    ASSERT_FALSE(chat.control({{"kick", "anna"}, {"as", "ben"}, {"reason", "out"}}));
    EXPECT_TRUE(anna.waitFor([](const QByteArray &l) {
        return l.startsWith(":RE60_12!") && l.endsWith(" KICK #room RE60_11 :out");
    })) << anna.lines.join('|').toStdString();

    ASSERT_FALSE(chat.control({{"error", QJsonObject{{"text", "a\u0301"}, {"times", 3}}}, {"to", "anna"}}));
    EXPECT_TRUE(anna.waitFor(
        [](const QByteArray &l) { return l == QStringLiteral("ERROR :a\u0301a\u0301a\u0301").toUtf8(); }));
    EXPECT_TRUE(chat.control({{"error", "x"}, {"to", "nobody"}}));
}

// A member whose leavings are held hears its PART come back only once it asks for its next room, and
// before that room's join is answered, even when that join went on to the server before the server
// answered the leaving.
TEST(StandInChatServer, AHeldLeavingComesBackRightBeforeTheNextJoin) {
    QuietLog quiet;
    ChatServer chat(quiet.accounts, quiet.log);
    const std::optional<QString> error = chat.start(0);
    ASSERT_FALSE(error) << error->toStdString();
    PlainIRCClient anna;
    ASSERT_TRUE(anna.logIn(chat.port(), chat.token().toUtf8(), "RE60_11"));
    EXPECT_TRUE(chat.control({{"holdLeavings", "nobody"}}));
    EXPECT_TRUE(chat.control({{"holdLeavings", "ben"}})) << "not connected";
    ASSERT_FALSE(chat.control({{"holdLeavings", "anna"}}));
    anna.send("JOIN #a");
    ASSERT_TRUE(anna.waitForSuffix(" JOIN :#a"));
    const auto indexOf = [&](const QByteArray &part) {
        for (qsizetype i = 0; i < anna.lines.size(); ++i)
            if (anna.lines[i].contains(part)) return i;
        return qsizetype(-1);
    };
    anna.send("PART #a");
    // The server answers in order: once the PING after it is answered, so is the PART.
    anna.send("PING :after-part");
    ASSERT_TRUE(
        anna.waitFor([](const QByteArray &l) { return l.contains("PONG") && l.endsWith("after-part"); }));
    EXPECT_EQ(indexOf(" PART #a"), -1) << anna.lines.join('|').toStdString();
    anna.send("JOIN #b");
    ASSERT_TRUE(anna.waitForSuffix(" JOIN :#b"));
    EXPECT_GE(indexOf(" PART #a"), 0);
    EXPECT_LT(indexOf(" PART #a"), indexOf(" JOIN :#b")) << anna.lines.join('|').toStdString();

    // Both in one write: the join passes on before the server has answered the leaving.
    anna.send("PART #b\r\nJOIN #c");
    ASSERT_TRUE(anna.waitForSuffix(" JOIN :#c"));
    EXPECT_GE(indexOf(" PART #b"), 0) << "held for the join after: " << anna.lines.join('|').toStdString();
    EXPECT_LT(indexOf(" PART #b"), indexOf(" JOIN :#c")) << anna.lines.join('|').toStdString();
}

namespace {

// TMPDIR set for the scope, as a shell's `export TMPDIR=...` does for what it starts.
struct ScopedTemporaryFolder {
    explicit ScopedTemporaryFolder(const QString &path)
        : old(qgetenv("TMPDIR"))
        , had(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~ScopedTemporaryFolder() {
        if (had)
            qputenv("TMPDIR", old);
        else
            qunsetenv("TMPDIR");
    }
    QByteArray old;
    bool had;
};

// A member's token for the chat server, as the service's chat script hands it out.
QByteArray chatToken(const StandInProcess &standIn, const QString &login, const QString &password) {
    const auto session = webscripts::call(standIn.webHost(), QStringLiteral("authenticateUser"),
                                          webscripts::loginFields(login, password));
    const auto access =
        webscripts::call(standIn.webHost(), QStringLiteral("authenticateDirectoryChat"),
                         {{QStringLiteral("uidSessionID"), session.value(QStringLiteral("uidSessionID"))},
                          {QStringLiteral("lngUserID"), session.value(QStringLiteral("lngUserID"))},
                          {QStringLiteral("strDirServerHostname"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("lngDirServerPort"), QStringLiteral("5000")},
                          {QStringLiteral("roomDisplayName"), QStringLiteral("Lobby")}});
    return access.value(QStringLiteral("strServerToken")).toUtf8();
}

} // namespace

// As root with TMPDIR a folder only root may enter (what `mktemp -d` makes), the chat server, which runs
// as another user, still reads its configuration: the stand-in becomes ready and two members meet in a
// room.
TEST(StandInChatServer, StartsAsRootWithAPrivateTemporaryFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root starts the chat server as another user";
    QTemporaryDir privateFolder;
    ASSERT_TRUE(privateFolder.isValid());
    ASSERT_TRUE(QFile::setPermissions(privateFolder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner));
    const ScopedTemporaryFolder temporary(privateFolder.path());
    StandInProcess standIn(
        {{QStringLiteral("anna"), QStringLiteral("secret"), 11, QStringLiteral("Anna"), {}},
         {QStringLiteral("ben"), QStringLiteral("secret"), 12, QStringLiteral("Ben"), {}}});
    ASSERT_TRUE(standIn.start()) << standIn.diagnostics().toStdString();
    const QByteArray annaToken = chatToken(standIn, QStringLiteral("anna"), QStringLiteral("secret"));
    const QByteArray benToken = chatToken(standIn, QStringLiteral("ben"), QStringLiteral("secret"));
    ASSERT_FALSE(annaToken.isEmpty()) << standIn.logText().toStdString();
    PlainIRCClient anna, ben;
    ASSERT_TRUE(anna.logIn(standIn.chatPort(), annaToken, "RE60_11"));
    ASSERT_TRUE(ben.logIn(standIn.chatPort(), benToken, "RE60_12"));
    anna.send("JOIN #Lobby open");
    ben.send("JOIN #Lobby open");
    EXPECT_TRUE(anna.waitFor([](const QByteArray &line) { return line.startsWith(":RE60_12!"); }))
        << anna.lines.join('|').toStdString();
    ben.send("PRIVMSG #Lobby :hello Anna");
    EXPECT_TRUE(anna.waitForSuffix(" PRIVMSG #Lobby :hello Anna")) << anna.lines.join('|').toStdString();
}

// A chat server that ends before it listens leaves its own last words in the stand-in's error, not only
// in its log.
TEST(StandInChatServer, SaysWhatTheChatServerSaidWhenItEndedBeforeListening) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Reachable by the user the server runs as, when that is another.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                         QFileDevice::ExeOther));
    const QString program = folder.filePath(QStringLiteral("chat-server"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "echo \"Can't read configuration \\\"$3\\\": Permission denied\" >&2\n"
                 "exit 1\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther));
    QuietLog quiet;
    ChatServer chat(quiet.accounts, quiet.log);
    chat.setProgram(program);
    const std::optional<QString> error = chat.start(0);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QLatin1String("Permission denied"))) << error->toStdString();
}
