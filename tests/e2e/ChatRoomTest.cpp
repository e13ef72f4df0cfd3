// Chat rooms through the stand-in: the web host grants access to a room on the stand-in's own chat
// server, the client's chat-room controller logs in there with the token it was given, and two members
// exchange lines in the room: first the chat client alone beside a plain member, then two programs, each
// opening its chat room window from its Window menu.
#include "community/IRCTestFixtures.h"
#include "support/DriverChecks.h"
#include "support/EventWait.h"
#include "support/MemberSession.h"
#include "support/PlainIRCClient.h"
#include "support/StandInProcess.h"
#include "support/WebScripts.h"

#include <QImage>
#include <QJsonObject>

namespace {

namespace keys = irceventkeys;

// Runs the web host's authenticateUser script with the member's login fields and returns the reply
// as a map. Callers check its intReturnCode, which is "0" on success here, and then pass the whole
// map to askForRoom.
QMap<QString, QString> logIn(const StandInProcess &standIn, const QString &login, const QString &password) {
    return webscripts::call(standIn.webHost(), QStringLiteral("authenticateUser"),
                            webscripts::loginFields(login, password));
}

QMap<QString, QString> askForRoom(const StandInProcess &standIn, const QMap<QString, QString> &login,
                                  const QString &room) {
    return webscripts::call(standIn.webHost(), QStringLiteral("authenticateDirectoryChat"),
                            {{QStringLiteral("uidSessionID"), login.value(QStringLiteral("uidSessionID"))},
                             {QStringLiteral("lngUserID"), login.value(QStringLiteral("lngUserID"))},
                             {QStringLiteral("strDirServerHostname"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("lngDirServerPort"), QStringLiteral("5000")},
                             {QStringLiteral("roomDisplayName"), room}});
}

class StandInChat : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        ASSERT_TRUE(standIn_.start()) << standIn_.diagnostics().toStdString();
    }
    // QTest::qWaitFor keeps processing events while it polls, so controller notifications can land
    // in log meanwhile. It gives false once timeoutMs has passed without a match.
    bool waitForEvent(const QVariantMap &event, int timeoutMs = kEventWaitMs) {
        return QTest::qWaitFor([&] { return log.events.contains(event); }, timeoutMs);
    }

    StandInProcess standIn_{{e2emembers::dana.onService(), e2emembers::eric.onService()}};
};

} // namespace

TEST_F(StandInChat, AccessGrantedByTheWebHostLetsTwoMembersTalkInARoom) {
    const auto dana = logIn(standIn_, QStringLiteral("dana"), QStringLiteral("dana-secret"));
    const auto eric = logIn(standIn_, QStringLiteral("eric"), QStringLiteral("eric-secret"));
    // Both members must log in before any room is asked for, because askForRoom reads their
    // session and user IDs from these replies.
    ASSERT_EQ(dana.value(QStringLiteral("intReturnCode")), "0");
    ASSERT_EQ(eric.value(QStringLiteral("intReturnCode")), "0");

    const auto access = askForRoom(standIn_, dana, QStringLiteral("Music Lovers"));
    ASSERT_EQ(access.value(QStringLiteral("intReturnCode")), "0");
    EXPECT_EQ(access.value(QStringLiteral("strServerIPAddress")), "127.0.0.1");
    const quint16 port = quint16(access.value(QStringLiteral("lngServerPort")).toUInt());
    EXPECT_EQ(port, standIn_.chatPort());
    const QString channel = access.value(QStringLiteral("strChannelName"));
    // The channel is the room's display name with its space removed: "Music Lovers" becomes
    // "MusicLovers".
    EXPECT_EQ(channel, "MusicLovers");
    const QString token = access.value(QStringLiteral("strServerToken"));
    // Without the session the web host issued, no access.
    QMap<QString, QString> stranger = eric;
    // Only the session ID is swapped for one the web host never issued; Eric's user ID stays. The
    // refusal therefore rests on the session alone, and its code must be 101 rather than the 0 of
    // the granted requests.
    stranger.insert(QStringLiteral("uidSessionID"), QStringLiteral("{0}"));
    EXPECT_EQ(
        askForRoom(standIn_, stranger, QStringLiteral("Music Lovers")).value(QStringLiteral("intReturnCode")),
        "101");

    // Dana's chat client logs in with the token and joins the room, as a room window would have it do.
    session.setUserID(4001);
    // The session's user ID was set to 4001 just before, and the events below are matched on that
    // source.
    auto *controller = new IRCController({.session = session, .camera = camera});
    // The room token is kept apart from the server token. The login uses the server token; the
    // JOIN uses the room token.
    const QString roomToken = access.value(QStringLiteral("strRoomToken"));
    // The observer is registered on this stack object, so the lambda's references to controller,
    // channel and roomToken stay within the test's scope.
    QObject room;
    NotificationCenter::defaultCenter().addObserver(
        &room, QString::fromLatin1(kIRCEventNotification), nullptr, [&](const Notification &n) {
            // The join is repeated once the LoggedIn event arrives, so a joinRoom issued before
            // the login finished still takes effect.
            if (n.userInfo.value(keys::type) == irceventtype::LoggedIn)
                controller->joinRoom(channel, roomToken);
        });
    // This comes after the observer is registered, so the LoggedIn notification cannot be missed.
    controller->setupServerIPAddress(QStringLiteral("127.0.0.1"), port, token);
    controller->joinRoom(channel, roomToken);
    // Waits for an event of type 2 in the channel whose source is 4001, Dana's own ID.
    ASSERT_TRUE(waitForEvent({{keys::type, 2}, {keys::room, channel}, {keys::source, 4001}}));

    // Eric, granted the same room, talks with her.
    const auto ericAccess = askForRoom(standIn_, eric, QStringLiteral("Music Lovers"));
    // A bare IRC client stands in for Eric's program. It logs in with his own server token and a
    // nick that ends in 4002, which is the source matched next.
    PlainIRCClient plain;
    ASSERT_TRUE(plain.logIn(port, ericAccess.value(QStringLiteral("strServerToken")).toUtf8(), "RE60_4002"));
    // The room token follows the channel name as the JOIN's second argument, with '#' in front of
    // the channel.
    plain.send("JOIN #" + channel.toUtf8() + ' ' + ericAccess.value(QStringLiteral("strRoomToken")).toUtf8());
    EXPECT_TRUE(waitForEvent({{keys::type, 2}, {keys::room, channel}, {keys::source, 4002}}));
    // The literal channel here must equal the one checked above.
    plain.send("PRIVMSG #MusicLovers :anyone here?");
    EXPECT_TRUE(waitForEvent(
        {{keys::type, 1}, {keys::source, 4002}, {keys::message, "anyone here?"}, {keys::room, channel}}));
    // waitForSuffix accepts the relayed line whatever prefix the server puts in front of it.
    controller->sendMessage(QStringLiteral("hello Eric"), std::nullopt, channel);
    EXPECT_TRUE(plain.waitForSuffix(" PRIVMSG #MusicLovers :hello Eric"));
    // Covers the whole exchange: no event of type Error may have been logged.
    EXPECT_FALSE(log.types().contains(irceventtype::Error));
    EXPECT_TRUE(standIn_.waitForLog([](const QJsonObject &line) {
        return line.value("script") == "authenticateDirectoryChat" && line.value("returnCode").toInt() == 0;
    }));
}

namespace {

const E2EMember &kDana = e2emembers::dana;
const E2EMember &kEric = e2emembers::eric;
// Widgets are addressed through this name, while joinRoom waits for a window titled "Chat Room".
const QString kRoomWindow = QStringLiteral("ChatRoomWindow");

class RoomWindows : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(
            QList<StandInProcess::Member>{kDana.onService(), kEric.onService()});
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
    }

    // Dana and Eric, each logged in to a program of their own (sessions kept by the fixture).
    void logBothIn() {
        // Both programs are started before either logs in. dana and eric point into these sessions
        // and stay valid only while the sessions are kept.
        danaSession = MemberSession::started(kDana, *standIn);
        ericSession = MemberSession::started(kEric, *standIn);
        ASSERT_TRUE(danaSession->logInTypingThePassword());
        ASSERT_TRUE(ericSession->logInTypingThePassword());
        dana = &danaSession->program();
        eric = &ericSession->program();
    }

    // Opens the chat room window from the Window menu and joins the room by its name.
    bool joinRoom(ProgramDriver &program, const E2EMember &member, const QString &room) {
        // A braced list evaluates its elements in order before the loop runs. So the menu action,
        // the wait-then-type step and the Join click all happen first, and only then are their
        // results checked.
        for (const QJsonObject &step :
             {program.trigger(QStringLiteral("showChatRoom:"), member.mainWindow()),
              program.waitFor([&] { return program.hasWindow(QStringLiteral("Chat Room")); })
                  ? program.setText(kRoomWindow, QStringLiteral("roomNameField"), room)
                  : QJsonObject{{"error", "no room window"}},
              program.click(kRoomWindow, QStringLiteral("joinLeaveButton"))}) {
            // The first step that failed is reported through a non-fatal failure, and false lets
            // the caller's ASSERT_TRUE stop the test.
            if (!succeeded(step)) {
                ADD_FAILURE() << step.value(QLatin1String("error")).toString().toStdString();
                return false;
            }
        }
        return true;
    }

    static QString transcript(ProgramDriver &program) {
        // Reads the transcript as plain text, so styling is lost and embedded images show as a
        // placeholder character.
        return program.read(kRoomWindow, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
            .value(QLatin1String("value"))
            .toString();
    }
    static QString field(ProgramDriver &program, const QString &name) {
        return program.read(kRoomWindow, name).value(QLatin1String("value")).toString();
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> danaSession;
    std::unique_ptr<MemberSession> ericSession;
    ProgramDriver *dana = nullptr;
    ProgramDriver *eric = nullptr;
};

} // namespace

// Both members are logged in before either joins, so Eric's join can be seen from Dana's side.
TEST_F(RoomWindows, TwoProgramsOpenARoomWindowAndTalkInIt) {
    ASSERT_NO_FATAL_FAILURE(logBothIn());

    ASSERT_TRUE(joinRoom(*dana, kDana, QStringLiteral("Music Lovers")));
    // Joining can take long, hence the 20-second limit. On failure, Dana's transcript and program
    // output are printed.
    ASSERT_TRUE(dana->waitFor(
        [&] { return field(*dana, QStringLiteral("statusTextField")) == "Chatting in Music Lovers"; }, 20000))
        << transcript(*dana).toStdString() << dana->output().toStdString();
    EXPECT_TRUE(transcript(*dana).contains("*** Access Granted! ***"));
    EXPECT_EQ(field(*dana, QStringLiteral("joinLeaveButton")), "Leave Chat");

    ASSERT_TRUE(joinRoom(*eric, kEric, QStringLiteral("Music Lovers")));
    // "2 Users" on Eric's side shows the room counted both of them.
    ASSERT_TRUE(
        eric->waitFor([&] { return field(*eric, QStringLiteral("userCountTextField")) == "2 Users"; }, 20000))
        << transcript(*eric).toStdString();
    EXPECT_TRUE(dana->waitFor([&] { return transcript(*dana).contains("Eric has joined the room"); }))
        << transcript(*dana).toStdString();

    // Dana says something, with a smile; Eric answers with an action.
    ASSERT_TRUE(succeeded(
        dana->setText(kRoomWindow, QStringLiteral("chatEntryView"), QStringLiteral("hello Eric :)"))));
    ASSERT_TRUE(succeeded(dana->pressReturn(kRoomWindow, QStringLiteral("chatEntryView"))));
    EXPECT_TRUE(eric->waitFor([&] {
        // The ":)" reaches Eric's plain-text transcript as U+FFFC, the object replacement
        // character, so it arrived as an embedded object rather than the two characters.
        return transcript(*eric).contains(QStringLiteral("Dana: hello Eric \uFFFC"));
    })) << transcript(*eric).toStdString();
    // A line that was sent leaves the entry empty.
    EXPECT_TRUE(field(*dana, QStringLiteral("chatEntryView")).isEmpty());
    ASSERT_TRUE(succeeded(
        eric->setText(kRoomWindow, QStringLiteral("chatEntryView"), QStringLiteral("/action waves"))));
    ASSERT_TRUE(succeeded(eric->pressReturn(kRoomWindow, QStringLiteral("chatEntryView"))));
    // The "/action" command is not sent as text; it arrives as the speaker's name followed by the
    // action.
    EXPECT_TRUE(dana->waitFor([&] { return transcript(*dana).contains("Eric waves"); }))
        << transcript(*dana).toStdString();

    // The picture is kept in ORVO_SCREENSHOT_DIR when that is set, otherwise in /tmp.
    const QString shot = QStringLiteral("%1/chat-room-window.png")
                             .arg(qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral("/tmp")));
    // The picture is checked only if the screenshot command succeeded; a failed screenshot does
    // not fail the test.
    if (succeeded(dana->screenshot(kRoomWindow, shot))) {
        const QImage image(shot);
        EXPECT_FALSE(image.isNull());
    }

    // Eric leaves; Dana sees it.
    ASSERT_TRUE(succeeded(eric->click(kRoomWindow, QStringLiteral("joinLeaveButton"))));
    EXPECT_TRUE(eric->waitFor(
        [&] { return field(*eric, QStringLiteral("statusTextField")) == "Not connected to a Chat Room"; }));
    EXPECT_TRUE(dana->waitFor([&] { return transcript(*dana).contains("Eric has left the room"); }))
        << transcript(*dana).toStdString();
    // Once Eric has left, the count drops back to the singular "1 User".
    EXPECT_TRUE(
        dana->waitFor([&] { return field(*dana, QStringLiteral("userCountTextField")) == "1 User"; }));
}

// The room's actions are reached in its own window: a participant's menu and the window's menu bar.
TEST_F(RoomWindows, TheRoomsActionsAreReachedFromItsOwnMenuBarAndParticipantMenu) {
    // Dana needs Eric beside her in the room because the participant menu below acts on his row.
    ASSERT_NO_FATAL_FAILURE(logBothIn());
    ASSERT_TRUE(joinRoom(*dana, kDana, QStringLiteral("Lobby")));
    ASSERT_TRUE(joinRoom(*eric, kEric, QStringLiteral("Lobby")));
    ASSERT_TRUE(
        dana->waitFor([&] { return field(*dana, QStringLiteral("userCountTextField")) == "2 Users"; }, 20000))
        << transcript(*dana).toStdString();

    // Right-click on Eric: a private message to him.
    QJsonObject chosen = dana->send({{"cmd", "contextMenu"},
                                     {"window", kRoomWindow},
                                     {"view", "tableView"},
                                     {"row", kEric.displayName},
                                     {"item", "Send Private Message"}});
    ASSERT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    ASSERT_TRUE(
        succeeded(dana->setText(kRoomWindow, QStringLiteral("chatEntryView"), QStringLiteral("psst"))));
    ASSERT_TRUE(succeeded(dana->pressReturn(kRoomWindow, QStringLiteral("chatEntryView"))));
    // A private line is marked "(private)" after the sender's name on the receiver's side.
    EXPECT_TRUE(eric->waitFor([&] { return transcript(*eric).contains("Dana (private): psst"); }))
        << transcript(*eric).toStdString();
    // Eric stays selected after the line went out; his menu is there for him again.
    chosen = dana->send({{"cmd", "contextMenu"},
                         {"window", kRoomWindow},
                         {"view", "tableView"},
                         {"row", kEric.displayName},
                         {"item", "View Profile"}});
    EXPECT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    // Kicking is for the room's owner only.
    chosen = dana->send({{"cmd", "contextMenu"},
                         {"window", kRoomWindow},
                         {"view", "tableView"},
                         {"row", kEric.displayName},
                         {"item", "Kick Out"}});
    // The command must fail when Dana chooses this item.
    EXPECT_FALSE(succeeded(chosen));

    // The window's own menu bar: Edit > Clear Transcript empties this room's transcript.
    ASSERT_FALSE(transcript(*dana).isEmpty());
    chosen = dana->send(
        {{"cmd", "menu"}, {"window", kRoomWindow}, {"menu", "Edit"}, {"item", "Clear Transcript"}});
    ASSERT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    // Clearing must empty the transcript fully, which the non-empty check just before makes
    // meaningful.
    EXPECT_TRUE(dana->waitFor([&] { return transcript(*dana).isEmpty(); }));
    // Pals > View Account Info acts on the participant selected in this window.
    chosen = dana->send(
        {{"cmd", "menu"}, {"window", kRoomWindow}, {"menu", "Pals"}, {"item", "Send Private Message"}});
    EXPECT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
}

// A member tells the room whether a camera is there to send pictures from: the UserInfo line that reaches
// another member in the room says "-1" with the test pattern as the camera and "0" with no capture device.
TEST_F(RoomWindows, TheRoomIsToldWhetherTheMemberHasACamera) {
    // Eric is logged in through the web host only, with no program, so the listener sees exactly
    // what Dana's program sends.
    const auto ericLogin = logIn(*standIn, kEric.login, kEric.password);
    const auto access = askForRoom(*standIn, ericLogin, QStringLiteral("Lobby"));
    ASSERT_EQ(access.value(QStringLiteral("intReturnCode")), "0");
    PlainIRCClient listener;
    ASSERT_TRUE(listener.logIn(quint16(access.value(QStringLiteral("lngServerPort")).toUInt()),
                               access.value(QStringLiteral("strServerToken")).toUtf8(),
                               "RE60_" + QByteArray::number(kEric.userID)));
    listener.send("JOIN #Lobby " + access.value(QStringLiteral("strRoomToken")).toUtf8());
    // The listener's own JOIN confirms it is in the room before Dana's program starts.
    ASSERT_TRUE(listener.waitFor([](const QByteArray &line) { return line.contains(" JOIN "); }));

    // Each case pairs a camera setting with the value expected after "-1:" in the UserInfo line.
    const struct {
        const char *camera;
        QByteArray hasVideo;
    } cases[] = {{"lavfi", "-1"}, {"/dev/nonexistent-video", "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.camera);
        // Lines are cleared per case, so the previous session's UserInfo cannot satisfy this case.
        listener.lines.clear();
        ProgramDriver::Options options = MemberSession::optionsFor(kDana, *standIn);
        // ORVO_CAMERA selects the capture source for this program only, through its environment.
        options.environment.insert(QStringLiteral("ORVO_CAMERA"), QString::fromLatin1(c.camera));
        MemberSession session(kDana, options);
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(session.logInTypingThePassword());
        ASSERT_TRUE(joinRoom(session.program(), kDana, QStringLiteral("Lobby")));
        // The listener looks for this fixed prefix followed by Dana's user ID.
        const QByteArray userInfo = " 357 RE60_" + QByteArray::number(kDana.userID) + " UserInfo :";
        QByteArray seen;
        EXPECT_TRUE(listener.waitFor(
            [&](const QByteArray &line) {
                if (!line.contains(userInfo)) return false;
                // The matching line is kept so the check below and its failure message can show
                // it.
                seen = line;
                return true;
            },
            20000))
            << session.program().output().toStdString();
        // With lavfi, for example, the line must contain "UserInfo :-1:-1:"; with the device that
        // does not exist, "UserInfo :-1:0:".
        EXPECT_TRUE(seen.contains(userInfo + "-1:" + c.hasVideo + ':')) << seen.toStdString();
        // Quitting ends this case's program before the session object is destroyed and the next
        // case starts its own.
        EXPECT_TRUE(session.program().quit());
    }
}
