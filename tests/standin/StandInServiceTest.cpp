// The stand-in service in-process, met on raw sockets: its member accounts, its web host's answers to
// what is no script call, and its presence server's rules.
#include "standin/StandInService.h"
#include "standin/AccountBook.h"
#include "standin/ControlInput.h"
#include "standin/DirectoryServer.h"
#include "standin/PresenceMessage.h"
#include "standin/RequestLog.h"
#include "support/EventWait.h"
#include "support/WebScripts.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// One member's connection to the presence server, leaving from the given address.
class PresenceLine {
public:
    // Binding to the given loopback address before connecting makes the server see that source
    // address, which tests later read back as sIP.
    PresenceLine(quint16 port, const QString &from) {
        socket_.bind(QHostAddress(from), 0);
        socket_.connectToHost(QHostAddress::LocalHost, port);
        // Splits the stream on the <ET> terminator. Each complete message is parsed into received
        // and removed together with its 4-byte terminator, and a trailing partial message waits in
        // input_ for the next read.
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            input_ += socket_.readAll();
            for (qsizetype end = input_.indexOf("<ET>"); end >= 0; end = input_.indexOf("<ET>")) {
                received << PresenceMessage::parse(input_.left(end));
                input_.remove(0, end + 4);
            }
        });
    }
    bool connected() {
        // Returns at once when already connected; otherwise waits up to kEventWaitMs.
        return socket_.state() == QAbstractSocket::ConnectedState || socket_.waitForConnected(kEventWaitMs);
    }
    void send(const QByteArray &text) {
        // flush pushes the bytes out without waiting for the event loop.
        socket_.write(text);
        socket_.flush();
    }
    // The first message of that command received since the last take, taken off the list.
    std::optional<PresenceMessage> take(const char *command, int timeoutMs = 30000) {
        std::optional<PresenceMessage> found;
        const bool arrived = QTest::qWaitFor(
            [&] {
                for (qsizetype i = 0; i < received.size(); ++i)
                    if (received[i].is(command)) {
                        // Earlier messages of other commands stay in received for later takes.
                        found = received.takeAt(i);
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return arrived ? found : std::nullopt;
    }
    // True once the server has closed the connection, within 30 s.
    bool waitForClose() {
        return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                               30000);
    }
    QList<PresenceMessage> received;

private:
    QTcpSocket socket_;
    QByteArray input_;
};

QByteArray loginMessage(qint32 userID, const QString &session, int state = 'e') {
    return "LGN\r\nlngAccountID:" + QByteArray::number(userID) +
           "\r\nlngBasePort:4000\r\nintOnlineStatus:" + QByteArray::number(state) +
           "\r\nstrSessionID:" + QUrl::toPercentEncoding(session) +
           "\r\nintProtocolVer:2\r\nstrLocalIP:10.0.0.7<ET>";
}

class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // The fourth field of each entry lists pals: anna and ben list each other, and cleo lists
        // none.
        AccountBook accounts;
        ASSERT_FALSE(accounts.addArgument(QStringLiteral("anna:pw:11:ben")));
        ASSERT_FALSE(accounts.addArgument(QStringLiteral("ben:pw:12:anna")));
        ASSERT_FALSE(accounts.addArgument(QStringLiteral("cleo:pw:13")));
        // Sessions are opened before the book is moved into the service, so these web session IDs
        // exist without a web login.
        annaSession_ = accounts.openSession(11);
        benSession_ = accounts.openSession(12);
        ASSERT_TRUE(log_.openFile(folder_.filePath(QStringLiteral("log"))));
        service_ = std::make_unique<StandInService>(std::move(accounts), log_);
        // start returns an error text or nothing; the ports actually taken are read from ready()
        // instead of being fixed.
        ASSERT_FALSE(service_->start({}, false));
        presencePort_ = quint16(service_->ready().value(QLatin1String("presence")).toInt());
        webPort_ = quint16(service_->ready().value(QLatin1String("web")).toInt());
    }
    // Connects from the given address, logs in, and expects intReturnValue 0. A failed login is
    // only reported as a test failure, and the line is still returned.
    std::unique_ptr<PresenceLine> logIn(qint32 userID, const QString &session, const QString &from) {
        auto line = std::make_unique<PresenceLine>(presencePort_, from);
        EXPECT_TRUE(line->connected());
        line->send(loginMessage(userID, session));
        const auto reply = line->take("LGN");
        EXPECT_TRUE(reply && reply->value(QStringLiteral("intReturnValue")) == "0");
        return line;
    }

    QTemporaryDir folder_;
    RequestLog log_;
    std::unique_ptr<StandInService> service_;
    QString annaSession_, benSession_;
    quint16 presencePort_ = 0, webPort_ = 0;
};

} // namespace

TEST(AccountBook, RefusesEntriesThatCannotBeMembers) {
    const struct {
        const char *entry;
        const char *refusal; // part of the reason; empty: accepted
    } cases[] = {
        {"anna:pw:11:ben,cleo", ""},      {"anna:pw:12", "listed twice"}, {"dora:pw:11", "listed twice"},
        {"dora::14", "no password"},      {"dora:pw:x", "not a number"},  {"dora:pw:-4", "positive"},
        {"do ra:pw:14", "no login name"}, {"dora:pw", "login:password"},
    };
    AccountBook accounts;
    // One book takes every case in order. Once anna (11) is in, anna:pw:12 is refused because the
    // login is taken, and dora:pw:11 because the user ID is taken.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const auto refusal = accounts.addArgument(QString::fromLatin1(c.entry));
        // An empty refusal string marks an entry that must be accepted.
        if (*c.refusal == 0)
            EXPECT_FALSE(refusal);
        else
            EXPECT_TRUE(refusal && refusal->contains(QLatin1String(c.refusal)))
                << refusal.value_or("").toStdString();
    }
    // Pal lists are checked only on request; anna's list names ben, who was never added.
    EXPECT_TRUE(accounts.checkPals().value_or("").contains("ben, who is no member"));
    ASSERT_FALSE(accounts.addArgument(QStringLiteral("ben:pw:12")));
    // With ben added, cleo's naming of itself is what checkPals now reports.
    ASSERT_FALSE(accounts.addArgument(QStringLiteral("cleo:pw:13:cleo")));
    EXPECT_TRUE(accounts.checkPals().value_or("").contains("cleo lists itself"));

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("members.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The same duplicate rule applies to entries read from a members file.
    file.write(
        R"({"members": [{"login": "anna", "password": "pw", "userID": 11}, {"login": "anna", "password": "pw", "userID": 12}]})");
    file.close();
    EXPECT_TRUE(AccountBook().loadFile(file.fileName()).value_or("").contains("listed twice"));
    // A missing file also yields an error.
    EXPECT_TRUE(AccountBook().loadFile(folder.filePath(QStringLiteral("none.json"))).has_value());
}

// Watchers are the members whose pal lists name a member (in any case, once each), in the order the
// members were added; one added later is a watcher from then on.
TEST(AccountBook, WatchersAreTheMembersWhosePalListsNameOne) {
    AccountBook accounts;
    // CLEO and the repeated Anna/anna test that names match regardless of case and count once.
    for (const char *entry : {"anna:pw:11:ben,CLEO", "ben:pw:12:anna", "cleo:pw:13:anna,Anna,ben"})
        ASSERT_FALSE(accounts.addArgument(QString::fromLatin1(entry))) << entry;
    const auto logins = [&accounts](const char *login) {
        QStringList names;
        for (const MemberAccount *watcher : accounts.watchersOf(*accounts.byLoginName(QLatin1String(login))))
            names << watcher->loginName;
        return names;
    };
    // anna is named by ben and cleo, and cleo only once despite listing her twice; the order is
    // the order the members were added.
    EXPECT_EQ(logins("anna"), (QStringList{"ben", "cleo"}));
    EXPECT_EQ(logins("ben"), (QStringList{"anna", "cleo"}));
    EXPECT_EQ(logins("cleo"), QStringList{"anna"});
    ASSERT_FALSE(accounts.addArgument(QStringLiteral("dora:pw:14:anna")));
    EXPECT_EQ(logins("anna"), (QStringList{"ben", "cleo", "dora"}));
    // Login names are looked up regardless of case.
    EXPECT_EQ(accounts.byUserID(14), accounts.byLoginName(QStringLiteral("DORA")));
}

TEST_F(StandIn, TheWebHostAnswersWhatIsNoScriptCallWithAnHTTPError) {
    const struct {
        QByteArray request;
        QByteArray status;
    } cases[] = {
        {"POST /videochat9/flyAway.asp HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "404"},
        {"GET /videochat9/authenticateUser.asp HTTP/1.1\r\n\r\n", "405"},
        {"POST /index.html HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "404"},
        {"POST /videochat9/authenticateUser.asp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "400"},
        {"NONSENSE\r\n\r\n", "400"},
        // A body that waits for leave gets it, then its answer.
        {"POST /videochat9/authenticateUser.asp HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: "
         "14\r\n\r\n"
         "strLoginName=x",
         "100 Continue\r\n\r\nHTTP/1.1 200"},
    };
    // Each case uses a fresh connection and waits for the server to close it, so the whole reply
    // is collected, including any interim 100 Continue.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, webPort_);
        ASSERT_TRUE(socket.waitForConnected(kEventWaitMs));
        socket.write(c.request);
        QByteArray reply;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                reply += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            30000));
        // Only the prefix is checked; in the Expect case the reply begins with the 100 Continue
        // line and then the 200.
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 " + c.status)) << reply.toStdString();
    }
}

TEST_F(StandIn, LoginNeedsTheWebSessionAndNothingElseComesFirst) {
    PresenceLine early(presencePort_, QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(early.connected());
    early.send("CHK\r\nintCount:1\r\nlID1:12<ET>");
    EXPECT_EQ(early.take("CHK").value_or(PresenceMessage()).value(QStringLiteral("intReturnValue")), "101");
    // Logging in as 11 with ben's session ID is refused with 101 because the session must match
    // the account, and the server then closes the connection.
    early.send(loginMessage(11, benSession_));
    EXPECT_EQ(early.take("LGN").value_or(PresenceMessage()).value(QStringLiteral("intReturnValue")), "101");
    EXPECT_TRUE(early.waitForClose());

    // A message that never ends is cut off rather than kept.
    PresenceLine flood(presencePort_, QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(flood.connected());
    // kMaxMessageBytes plus 10 bytes with no <ET> ends the connection.
    flood.send(QByteArray(PresenceServer::kMaxMessageBytes + 10, 'x'));
    EXPECT_TRUE(flood.waitForClose());

    const auto anna = logIn(11, annaSession_, QStringLiteral("127.0.0.2"));
    anna->send("GMT<ET>");
    // GMT replies with dteSystemDateTime, which must parse as month/day/year with a 24-hour time.
    const QString time =
        anna->take("GMT").value_or(PresenceMessage()).value(QStringLiteral("dteSystemDateTime"));
    EXPECT_TRUE(QDateTime::fromString(time, QStringLiteral("MM/dd/yyyy HH:mm:ss")).isValid())
        << time.toStdString();
}

TEST_F(StandIn, PalsHearOfEachOthersLoginStatesAndLogoff) {
    // ben logs in after anna, and because they are pals anna gets a PSU for him.
    const auto anna = logIn(11, annaSession_, QStringLiteral("127.0.0.2"));
    auto ben = logIn(12, benSession_, QStringLiteral("127.0.0.3"));
    const auto login = anna->take("PSU");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->value(QStringLiteral("lID")), "12");
    EXPECT_EQ(login->value(QStringLiteral("sIP")), "127.0.0.3") << "the address the connection comes from";
    EXPECT_EQ(login->value(QStringLiteral("sLIP")), "10.0.0.7");
    EXPECT_EQ(login->value(QStringLiteral("iST")), "101");

    // Asked about, whatever count the question claims; a member not logged in is offline.
    anna->send("CHK\r\nintCount:5\r\nlID1:12\r\nlID2:13<ET>");
    const auto states = anna->take("CHK");
    ASSERT_TRUE(states);
    // intCount claims 5 but only lID1 and lID2 are given, so the reply counts 2. The fields follow
    // the order asked: ben (1) is 101 with base port 4000 from his login, and cleo (2) is 98.
    EXPECT_EQ(states->value(QStringLiteral("intUserCount")), "2");
    EXPECT_EQ(states->value(QStringLiteral("iST1")), "101");
    EXPECT_EQ(states->value(QStringLiteral("lBP1")), "4000");
    EXPECT_EQ(states->value(QStringLiteral("iST2")), "98");

    // The change is acknowledged to ben with 0 and relayed to anna as a PSU carrying the new
    // state.
    ben->send("CNG\r\nintOnlineState:102\r\nstrLocalIP:10.0.0.7<ET>");
    EXPECT_EQ(ben->take("CNG").value_or(PresenceMessage()).value(QStringLiteral("intReturnValue")), "0");
    EXPECT_EQ(anna->take("PSU").value_or(PresenceMessage()).value(QStringLiteral("iST")), "102");
    // Invisible shows as offline, without addresses.
    ben->send("CNG\r\nintOnlineState:103\r\nstrLocalIP:10.0.0.7<ET>");
    const auto invisible = anna->take("PSU");
    ASSERT_TRUE(invisible);
    EXPECT_EQ(invisible->value(QStringLiteral("iST")), "98");
    EXPECT_FALSE(invisible->has(QStringLiteral("sIP")));
    // COS asks for one member's state directly and also gets 98 for him while he is invisible.
    anna->send("COS\r\nlngAccountID:12\r\n<ET>");
    EXPECT_EQ(anna->take("COS").value_or(PresenceMessage()).value(QStringLiteral("intStatus")), "98");

    ben->send("CNG\r\nintOnlineState:101\r\nstrLocalIP:10.0.0.7<ET>");
    EXPECT_EQ(anna->take("PSU").value_or(PresenceMessage()).value(QStringLiteral("iST")), "101");
    // Closing ben's socket counts as his log-off, and anna gets a PSU with 98.
    ben.reset(); // the connection closes
    const auto gone = anna->take("PSU");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->value(QStringLiteral("iST")), "98");
}

TEST_F(StandIn, RelaysReachOnlyMembersLoggedIn) {
    const auto anna = logIn(11, annaSession_, QStringLiteral("127.0.0.2"));
    const auto ben = logIn(12, benSession_, QStringLiteral("127.0.0.3"));
    // The payload holds ';', ':' and spaces, so it is percent-encoded for sending; RRD must give
    // it back equal to the original text, naming the sender 11.
    const QString payload = QStringLiteral("VCI;11;Anna: A;127.0.0.2;4000;2020");
    anna->send("SRD\r\nlngAccountID:12\r\nstrData:" + QUrl::toPercentEncoding(payload) + "<ET>");
    EXPECT_EQ(anna->take("SRD").value_or(PresenceMessage()).value(QStringLiteral("intReturnCode")), "0");
    const auto delivered = ben->take("RRD");
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->value(QStringLiteral("strData")), payload);
    EXPECT_EQ(delivered->value(QStringLiteral("lngAccountID")), "11");

    // cleo (13) is a member but is not logged in, so the relay returns a nonzero code.
    anna->send("SRD\r\nlngAccountID:13\r\nstrData:RIN%3BNO%3B%3B11<ET>");
    EXPECT_NE(anna->take("SRD").value_or(PresenceMessage()).value(QStringLiteral("intReturnCode")), "0")
        << "cleo is not logged in";

    QFile file(folder_.filePath(QStringLiteral("log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // The logged login shows the session field masked as ***.
    EXPECT_TRUE(log.contains(R"("strSessionID":"***")"));
    EXPECT_FALSE(log.contains(annaSession_.toUtf8())) << "session IDs stay out of the log";
}

TEST_F(StandIn, WhatTheScriptsStoredComesBackInTheNextLoginAndProfileReplies) {
    const QString webHost = QStringLiteral("127.0.0.1:%1").arg(webPort_);
    const auto logInOnTheWeb = [&] {
        return webscripts::call(webHost, QStringLiteral("authenticateUser"),
                                webscripts::loginFields(QStringLiteral("anna"), QStringLiteral("pw")));
    };
    const auto first = logInOnTheWeb();
    ASSERT_EQ(first.value(QStringLiteral("intReturnCode")), "0");
    EXPECT_EQ(first.value(QStringLiteral("strPalDisplayName1")), "ben");
    EXPECT_EQ(first.value(QStringLiteral("intAge")), "2") << "30 years old, as the code of the band 30-39";
    const QString session = first.value(QStringLiteral("uidSessionID"));
    // Every later script call carries the user ID and the session from the first web login.
    const auto call = [&](const QString &script, QList<QPair<QString, QString>> fields) {
        fields.prepend({QStringLiteral("uidSessionID"), session});
        fields.prepend({QStringLiteral("lngUserID"), QStringLiteral("11")});
        return webscripts::call(webHost, script, fields).value(QStringLiteral("intReturnCode"));
    };
    ASSERT_EQ(
        call(QStringLiteral("updatePal"), {{QStringLiteral("lngPalUserID"), QStringLiteral("12")},
                                           {QStringLiteral("strPalDisplayName"), QStringLiteral("Benny")},
                                           {QStringLiteral("blnHideFromPal"), QStringLiteral("0")}}),
        "0");
    // updateProfile replaces the age code 2 with 4.
    ASSERT_EQ(call(QStringLiteral("updateProfile"), {{QStringLiteral("intAge"), QStringLiteral("4")}}), "0");

    // A second web login reads back both changes, and its new session also serves
    // retrieveProfileData.
    const auto again = logInOnTheWeb();
    EXPECT_EQ(again.value(QStringLiteral("strPalDisplayName1")), "Benny") << "the rename stays";
    EXPECT_EQ(again.value(QStringLiteral("intAge")), "4");
    const QString newSession = again.value(QStringLiteral("uidSessionID"));
    const auto profile = webscripts::call(webHost, QStringLiteral("retrieveProfileData"),
                                          {{QStringLiteral("lngUserID"), QStringLiteral("11")},
                                           {QStringLiteral("uidSessionID"), newSession},
                                           {QStringLiteral("lngProfileUserID"), QStringLiteral("11")},
                                           {QStringLiteral("blnTextData"), QStringLiteral("1")}});
    EXPECT_EQ(profile.value(QStringLiteral("intAge")), "4");
}

// An account made through the createUser script keeps the address and home directory it was given, and
// carries over the pals and refusals of an earlier account once, naming members only.
TEST_F(StandIn, AnAccountMadeByScriptKeepsWhatItWasGivenAndCarriesOverItsListsOnce) {
    const QString webHost = QStringLiteral("127.0.0.1:%1").arg(webPort_);
    QList<QPair<QString, QString>> account =
        webscripts::loginFields(QStringLiteral("dora"), QStringLiteral("pw"));
    account << QPair<QString, QString>{QStringLiteral("strEmail"), QStringLiteral("dora@example.org")}
            << QPair<QString, QString>{QStringLiteral("strDisplayName"), QStringLiteral("Dora")}
            << QPair<QString, QString>{QStringLiteral("strHomeRoomHostname"), QStringLiteral("dir.example")}
            << QPair<QString, QString>{QStringLiteral("lngHomeRoomPort"), QStringLiteral("2040")}
            << QPair<QString, QString>{QStringLiteral("lngExistingUserID"), QStringLiteral("7")};
    const auto made = webscripts::call(webHost, QStringLiteral("createUser"), account);
    ASSERT_EQ(made.value(QStringLiteral("intReturnCode")), "0");
    const QString dora = made.value(QStringLiteral("lngUserID"));
    const auto import = [&](const QString &userID, const QString &script,
                            const QList<QPair<QString, QString>> &entries) {
        QList<QPair<QString, QString>> fields{{QStringLiteral("lngUserID"), userID}};
        fields << entries;
        return webscripts::call(webHost, script, fields).value(QStringLiteral("intReturnCode"));
    };
    // Of the four entries, 11 is a member, 999 is none, entry 3 has no ID and entry 4 has no name.
    // Only 11 and 12 are kept, so the login shows 2 pals: Annie and, for 12, the member's own name
    // ben.
    const QList<QPair<QString, QString>> pals{
        {"intPalCount", "4"},           {"lngPalUserID1", "11"},          {"strPalDisplayName1", "Annie"},
        {"lngPalUserID2", "999"},       {"strPalDisplayName2", "Nobody"}, // no member
        {"strPalDisplayName3", "NoID"}, {"lngPalUserID4", "12"}};
    EXPECT_EQ(import(dora, QStringLiteral("importPals"), pals), "0");
    // A second import for the same account is refused with 101.
    EXPECT_EQ(import(dora, QStringLiteral("importPals"), pals), "101") << "once";
    // anna (11) was not made by createUser, so its import is refused.
    EXPECT_EQ(import(QStringLiteral("11"), QStringLiteral("importPals"), pals), "101")
        << "only for an account made through the service";
    EXPECT_EQ(
        import(dora, QStringLiteral("importRefuses"),
               {{"intRefuseCount", "1"}, {"lngRefuseUserID1", "13"}, {"strRefuseUserDispName1", "Cleo"}}),
        "0");

    const auto login =
        webscripts::call(webHost, QStringLiteral("authenticateUser"),
                         webscripts::loginFields(QStringLiteral("dora"), QStringLiteral("pw")));
    ASSERT_EQ(login.value(QStringLiteral("intReturnCode")), "0");
    EXPECT_EQ(login.value(QStringLiteral("strEmail")), "dora@example.org");
    EXPECT_EQ(login.value(QStringLiteral("strHomeRoomHostname")), "dir.example");
    EXPECT_EQ(login.value(QStringLiteral("lngHomeRoomPort")), "2040");
    EXPECT_EQ(login.value(QStringLiteral("intPalCount")), "2");
    EXPECT_EQ(login.value(QStringLiteral("strPalDisplayName1")), "Annie");
    EXPECT_EQ(login.value(QStringLiteral("strPalDisplayName2")), "ben");
    EXPECT_EQ(login.value(QStringLiteral("lngRefuseCount")), "1");
    EXPECT_EQ(login.value(QStringLiteral("lngRefuseUserID1")), "13");
}

TEST_F(StandIn, APortAnotherProgramHoldsIsNamedInTheError) {
    RequestLog log;
    ASSERT_TRUE(log.openFile(folder_.filePath(QStringLiteral("second log"))));
    StandInService second(AccountBook(), log);
    // Asking for the presence port the fixture's service already holds makes start fail, and the
    // error names both the server and the port.
    const std::optional<QString> error = second.start({.presence = presencePort_}, false);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("presence server"))) << error->toStdString();
    EXPECT_TRUE(error->contains(QString::number(presencePort_))) << error->toStdString();
}

TEST(ControlInput, ATextIsAStringAUnitRepeatedOrPiecesOfThese) {
    const struct {
        const char *what;
        QJsonValue value;
        std::optional<QString> text;
    } cases[] = {
        {"a string", QStringLiteral("Lobby"), QStringLiteral("Lobby")},
        {"a unit repeated", QJsonObject{{"text", "ab"}, {"times", 3}}, QStringLiteral("ababab")},
        {"pieces", QJsonArray{"x", QJsonObject{{"text", "ab"}, {"times", 2}}, "y"}, QStringLiteral("xababy")},
        {"pieces too long together",
         QJsonArray{QJsonObject{{"text", "a"}, {"times", ControlInput::kMaxTextLength}}, "b"}, std::nullopt},
        {"a list in a list", QJsonArray{QJsonValue(QJsonArray{"x"})}, std::nullopt},
        {"none of it", QJsonObject{{"text", "ab"}, {"times", 0}}, QString()},
        {"too long", QJsonObject{{"text", "ab"}, {"times", ControlInput::kMaxTextLength}}, std::nullopt},
        {"no times", QJsonObject{{"text", "ab"}}, std::nullopt},
        {"a number", 12, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // nullopt marks refused input; an empty QString (times 0) is an accepted empty text.
        EXPECT_EQ(ControlInput::textOf(c.value), c.text);
    }
}

// What the service's side says that no member sets: the home directory's name in the login replies, and
// the directory server's welcome and messages to the members logged in there.
TEST_F(StandIn, TheServicesOwnTextsAreWhatItsControlSays) {
    const QString webHost = QStringLiteral("127.0.0.1:%1").arg(webPort_);
    // A 1000-character name built by repetition reaches the login reply unchanged.
    ASSERT_FALSE(
        service_->control({{"cmd", "homeRoom"}, {"name", QJsonObject{{"text", "r"}, {"times", 1000}}}}));
    EXPECT_EQ(webscripts::call(webHost, QStringLiteral("authenticateUser"),
                               webscripts::loginFields(QStringLiteral("anna"), QStringLiteral("pw")))
                  .value(QStringLiteral("strHomeRoomName")),
              QString(1000, QLatin1Char('r')));

    // The ';' in the welcome comes back as ':' in the INT reply, because ';' separates the fields.
    ASSERT_FALSE(service_->control({{"cmd", "directory"}, {"welcome", "Hi; there"}}));
    QTcpSocket directory;
    directory.connectToHost(QHostAddress::LocalHost,
                            quint16(service_->ready().value(QLatin1String("directory")).toInt()));
    ASSERT_TRUE(directory.waitForConnected(kEventWaitMs));
    QByteArray received;
    const auto arrives = [&](const QByteArray &message) {
        return QTest::qWaitFor(
            [&] {
                received += directory.readAll();
                return received.contains(message);
            },
            kEventWaitMs);
    };
    // A directory login followed by INT asks for the welcome.
    directory.write("LGN;11;anna;a@b.c;Oslo;hello;1;NO;YES;1.0;YES;YES;1.2;4000;101;<ET>INT;<ET>");
    EXPECT_TRUE(arrives("INT;Hi: there;<ET>")) << received.toStdString();
    // Each send reaches the members logged in to the directory: MSG carries the note alone, CUI
    // adds anna's login, place and text before the note, and RDM adds this server's own address
    // and port.
    ASSERT_FALSE(service_->control({{"cmd", "directory"}, {"send", "MSG"}, {"note", "Closing"}}));
    ASSERT_FALSE(service_->control({{"cmd", "directory"}, {"send", "CUI"}, {"note", "Changed"}}));
    ASSERT_FALSE(service_->control({{"cmd", "directory"}, {"send", "RDM"}, {"note", "Moving"}}));
    EXPECT_TRUE(arrives("MSG;Closing;<ET>")) << received.toStdString();
    EXPECT_TRUE(arrives("CUI;anna;Oslo;hello;Changed;<ET>")) << received.toStdString();
    EXPECT_TRUE(
        arrives("RDM;Moving;127.0.0.1;" + QByteArray::number(directory.peerPort()) + ";Stand-in Lobby;<ET>"))
        << received.toStdString();
    // An unknown message kind is refused.
    EXPECT_TRUE(service_->control({{"cmd", "directory"}, {"send", "XYZ"}, {"note", "?"}}));

    // The directory servers it lists, each as three fields.
    const auto server = [](const char *address, int port, const char *description) {
        return QJsonObject{{"address", address}, {"port", port}, {"description", description}};
    };
    ASSERT_FALSE(service_->control({{"cmd", "directory"},
                                    {"servers", QJsonArray{server("127.0.0.1", 4100, "North; East"),
                                                           server("10.0.0.2", 4200, "South")}}}));
    // Each server goes out as an address;port;description triple, and ';' in a description again
    // becomes ':'.
    EXPECT_TRUE(arrives("VCL;127.0.0.1;4100;North: East;10.0.0.2;4200;South;<ET>")) << received.toStdString();
    QJsonArray tooMany;
    // n runs from 0 to kMaxServers inclusive, one server more than allowed.
    for (int n = 0; n <= DirectoryServer::kMaxServers; ++n)
        tooMany.append(server("127.0.0.1", 4100, "One"));
    // Each of these is refused: port 0, an empty address, no description, too many servers, and a
    // plain string instead of a list.
    for (const QJsonValue &servers :
         {QJsonValue(QJsonArray{server("127.0.0.1", 0, "No port")}),
          QJsonValue(QJsonArray{server("", 4100, "Nowhere")}),
          QJsonValue(QJsonArray{QJsonObject{{"address", "127.0.0.1"}, {"port", 4100}}}), QJsonValue(tooMany),
          QJsonValue("127.0.0.1")})
        EXPECT_TRUE(service_->control({{"cmd", "directory"}, {"servers", servers}}));
}

// The presence server's own log-off: the member hears why, in the field its client decodes once more,
// and the connection closes; its pals see it go.
TEST_F(StandIn, ALogOffOnTheServersSideCarriesItsNote) {
    const auto anna = logIn(11, annaSession_, QStringLiteral("127.0.0.2"));
    const auto ben = logIn(12, benSession_, QStringLiteral("127.0.0.3"));
    // Takes ben's login PSU first, so the next PSU anna takes is the one for his log-off.
    ASSERT_TRUE(anna->take("PSU"));
    const QString note = QStringLiteral("Gone: 100%\nfor now");
    ASSERT_FALSE(service_->control({{"cmd", "presence"}, {"send", "FLF"}, {"login", "ben"}, {"note", note}}));
    const auto logoff = ben->take("FLF");
    ASSERT_TRUE(logoff);
    // strMessage is percent-encoded once more, so it is decoded again before the compare; the %
    // and the newline in the note test that extra step.
    EXPECT_EQ(QUrl::fromPercentEncoding(logoff->value(QStringLiteral("strMessage")).toUtf8()), note);
    EXPECT_TRUE(ben->waitForClose());
    EXPECT_EQ(anna->take("PSU").value_or(PresenceMessage()).value(QStringLiteral("iST")), "98");
    // After the log-off ben is no longer logged in, so the same command is refused.
    EXPECT_TRUE(service_->control({{"cmd", "presence"}, {"send", "FLF"}, {"login", "ben"}, {"note", note}}))
        << "he is logged in no more";
    // An unknown presence message kind is refused.
    EXPECT_TRUE(service_->control({{"cmd", "presence"}, {"send", "XYZ"}, {"login", "anna"}, {"note", note}}));
}
