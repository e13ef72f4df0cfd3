// The Community tab's directory chat, offscreen: the web service's answers to its access request (a scripted
// web host), the room it then joins on the chat-room server (ngircd, started by scripts/test, or a
// recording server where the exact lines matter), and the chat pane with its overlay.
#include "community/windows/DirectoryChatController.h"

#include "community/IRCTestFixtures.h"
#include "community/windows/ChatBurst.h"
#include "community/windows/ChatRoomAccess.h"
#include "community/windows/CommunityController.h"
#include "community/windows/DirectoryChatDataSource.h"
#include "community/windows/DirectoryStateIcons.h"
#include "community/windows/MemberMenus.h"
#include "community/windows/MiniProfileController.h"
#include "community/windows/OverlayPlacement.h"
#include "platform/HTTPClient.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/CommunityScriptServices.h"
#include "protocols/QBSController.h"
#include "session/SessionFacade.h"
#include "support/FakeIRCServer.h"
#include "support/FakeWebServer.h"
#include "support/PlainIRCClient.h"

#include <QAbstractButton>
#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QTextBrowser>
#include <QTextEdit>
#include <QUrl>

namespace {

// The chat room window, which must hear nothing of the directory chat's request.
struct RoomWindow : ChatRooms {
    void showChatRoom() override {}
    void processAdminMessage(const QString &text, int) override { lines << text; }
    void join(const QString &room, const QString &, const QString &) override { lines << "join " + room; }
    void endSession() override {}
    QStringList lines;
};

// The web service's room answers as the program wires them: the server to the chat-room client, the lines
// and the join to the room that asked.
struct RoomScripts : CommunityScriptServices {
    explicit RoomScripts(ChatRooms &to)
        : rooms(to) {}
    void setupServerIPAddress(const QString &ip, quint16 port, const QString &token) override {
        if (auto *irc = IRCController::sharedInstance()) irc->setupServerIPAddress(ip, port, token);
    }
    void handleAuthentiationSuccess(const QString &) override {}
    void handleAuthentiationFailure() override {}
    void setMyPlace(const QVariantMap &) override {}
    void enterMyPlace(const std::optional<QString> &) override {}
    void updateMyMyPlace() override {}
    void processAdminMessage(const QString &text, int type) override {
        rooms.processAdminMessage(text, type);
    }
    void join(const QString &channel, const QString &password, const QString &name) override {
        rooms.join(channel, password, name);
    }
    std::optional<QString> currentInterest() const override { return std::nullopt; }
    ChatRooms &rooms;
};

QList<QByteArray> granted(quint16 port, const QByteArray &serverToken, const QByteArray &roomToken) {
    return {"intReturnCode:0",
            "strServerIPAddress:127.0.0.1",
            "lngServerPort:" + QByteArray::number(port),
            "strServerToken:" + serverToken,
            "strRoomToken:" + roomToken,
            "strChannelName:HomeServer"};
}

class DirectoryChat : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        ASSERT_TRUE(web.listen());
        qputenv("ORVO_WEB_HOST", web.hostAndPort().toUtf8());
        webService.emplace(ASPScriptsController::Collaborators{
            .session = session, .http = *HTTPClient::sharedInstance(), .community = &scripts});
        session.setSessionID(QStringLiteral("S1"));
        session.setHomeDirectory(QVariantMap{
            {"ip_address", "127.0.0.1"}, {"port", "9"}, {"description", QStringLiteral("Home Server")}});
        community = std::make_unique<CommunityController>(
            CommunityController::Host{[](qint32, const QString &, QWidget *) {}, [] {}, [this] { ++flags; }});
        qbs = new QBSController({.session = session, .pane = community.get()});
        community->reset();
        chat = &community->directoryChat();
        community->view()->resize(900, 700);
        community->view()->show();
        community->setWindow(community->view());
    }
    void TearDown() override {
        community.reset();
        QBSController::dispose();
        webService.reset();
        HTTPClient::dispose();
        qunsetenv("ORVO_WEB_HOST");
        SessionFixture::TearDown();
    }

    void answerAccess(const QList<QByteArray> &lines) {
        web.enqueue("/videochat9/authenticateDirectoryChat.asp",
                    FakeWebServer::Reply::keyValue("authenticateDirectoryChat.asp", lines));
    }
    // The member clicks Join Chat once the server said it has a chat.
    void clickJoin() {
        community->setIsChatAvailable(true);
        chat->joinLeaveButton()->click();
    }
    QStringList lines() const { return chat->chatTextView()->toPlainText().split(u'\n'); }
    QString status() const { return chat->statusTextField()->text(); }
    QRect paneInView() const {
        const QWidget *pane = community->view()->findChild<QWidget *>(QStringLiteral("tabView"));
        return pane ? QRect(pane->mapTo(community->view(), QPoint(0, 0)), pane->size()) : QRect();
    }
    QRect overlayInView() const {
        const QWidget *overlay = chat->overlayWindow();
        return overlay ? QRect(overlay->mapTo(community->view(), QPoint(0, 0)), overlay->size()) : QRect();
    }
    qreal overlayOpacity() const {
        const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(chat->overlayWindow()->graphicsEffect());
        return fade && fade->isEnabled() ? fade->opacity() : 1.0;
    }

    FakeWebServer web;
    RoomWindow window;
    ChatRoomAccess access{window};
    RoomScripts scripts{access};
    // The program's web-service client, as the pane finds it, handing the room answers to scripts.
    std::optional<ASPScriptsController> webService;
    QBSController *qbs = nullptr;
    std::unique_ptr<CommunityController> community;
    DirectoryChatController *chat = nullptr;
    int flags = 0;
};

} // namespace

TEST_F(DirectoryChat, TheWebServicesAnswerDecidesTheRoomAndADenialKeepsTheButtonOff) {
    const QString requesting = QStringLiteral("*** Requesting Text Chat Access... ***");
    const struct {
        const char *name;
        QList<QByteArray> reply;
        QStringList lines;
        std::optional<QString> room;
    } cases[] = {
        {"granted: the server's room under its description",
         granted(9, "tok", "rt"),
         {requesting, "*** Access Granted! ***", "*** Connecting to Server... ***"},
         QStringLiteral("HomeServer")},
        {"blocked",
         {"intReturnCode:106"},
         {requesting, "*** Access Denied.  You have been blocked from this room ***"},
         std::nullopt},
        {"another code",
         {"intReturnCode:7"},
         {requesting, "*** Access Denied.  An unknown error occurred attempting to access this room (7) ***"},
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        chat->reset();
        answerAccess(c.reply);
        clickJoin();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lines() == c.lines; }, 30000))
            << lines().join(u'|').toStdString();
        EXPECT_EQ(chat->roomName(), c.room);
        if (c.room) {
            EXPECT_EQ(chat->roomDisplayName(), "Home Server");
        }
        EXPECT_FALSE(chat->joinLeaveButton()->isEnabled());
        // With the overlay still hidden, the last line shows beside the button.
        EXPECT_EQ(chat->accessTextField()->text(), c.lines.last());
    }
    EXPECT_TRUE(window.lines.isEmpty()) << window.lines.join(u'|').toStdString();
    // The next service list that offers a chat enables the button again.
    community->setIsChatAvailable(true);
    EXPECT_TRUE(chat->joinLeaveButton()->isEnabled());
}

TEST_F(DirectoryChat, AnInterestOfTwoWordsJoinsItsRoomWithTheKeyOnTheChatServer) {
    const auto port = quint16(qEnvironmentVariableIntValue("ORVO_TEST_IRC_PORT"));
    if (port == 0) GTEST_SKIP() << "ORVO_TEST_IRC_PORT is not set: run inside scripts/test";
    const QByteArray password = qEnvironmentVariable("ORVO_TEST_IRC_PASSWORD").toUtf8();
    session.setUserID(4311);
    PlainIRCClient plain;
    ASSERT_TRUE(plain.logIn(port, password, "RE60_7811"));
    plain.send("JOIN #INTEREST_TwoWords");
    plain.send("MODE #INTEREST_TwoWords +k s3cret");
    ASSERT_TRUE(plain.waitFor([](const QByteArray &l) { return l.contains("MODE #INTEREST_TwoWords +k"); }));
    new IRCController({.session = session, .camera = camera});
    answerAccess(granted(port, password, "s3cret"));

    community->setupForInterest(QStringLiteral("Two Words"));
    clickJoin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Chatting in Two Words"; }, 30000))
        << lines().join(u'|').toStdString();
    EXPECT_EQ(chat->roomName(), "INTEREST_TwoWords");
    EXPECT_TRUE(plain.waitFor([](const QByteArray &l) { return l.contains("JOIN :#INTEREST_TwoWords"); }));

    // Inside the room: the chat pane shows, the overlay fades in over it, and the member area keeps half
    // the height (not its least, a single row of the gallery).
    EXPECT_TRUE(community->isTextChatShown());
    EXPECT_TRUE(chat->isOverlayShown());
    EXPECT_EQ(overlayInView(), paneInView());
    const auto *split = community->view()->findChild<QSplitter *>(QStringLiteral("splitView"));
    ASSERT_TRUE(split);
    EXPECT_GE(split->sizes().first(), std::max(CommunityController::kMemberAreaMinimum,
                                               (split->height() - split->handleWidth()) / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chat->isFading(); }, 30000));
    EXPECT_EQ(overlayOpacity(), 1.0);
    EXPECT_EQ(chat->joinLeaveButton()->text(), "Leave Chat");

    // A line each way; a line said flags the tab (the main window keeps the flag off while it shows).
    chat->handleIRCEvent({{irceventkeys::type, irceventtype::DisplayName},
                          {irceventkeys::source, 7811},
                          {irceventkeys::name, "Pat"}});
    // Pat picked in the participant table: his card in the tab.
    QTableView *table = chat->tableView();
    table->setFocus();
    for (int row = 0; row < table->model()->rowCount(); ++row)
        if (table->model()->index(row, 0).data().toString() == "Pat") table->selectRow(row);
    EXPECT_EQ(community->miniProfile().userID(), 7811);
    EXPECT_EQ(community->miniProfile().displayName(), "Pat");
    const int flagsBefore = flags;
    plain.send("PRIVMSG #INTEREST_TwoWords :hello from pat");
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines().last() == "Pat: hello from pat"; }, 30000));
    EXPECT_GT(flags, flagsBefore);
    chat->chatEntryView()->setText(QStringLiteral("hi Pat"));
    emit chat->chatEntryView()->returnPressed();
    EXPECT_TRUE(plain.waitForSuffix(" PRIVMSG #INTEREST_TwoWords :hi Pat"));

    // Leaving hides the overlay and the pane and empties the transcript.
    chat->joinLeaveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->roomName(); }, 30000));
    EXPECT_FALSE(chat->isOverlayShown());
    EXPECT_FALSE(community->isTextChatShown());
    EXPECT_TRUE(chat->chatTextView()->toPlainText().isEmpty());
}

// The chat server no longer takes the token the service gave (it restarted): the room asks the service
// again and gets in with the new token; when the server keeps refusing, the room gives up after a few
// tries and says so beside the button, and Join Chat asks afresh.
TEST_F(DirectoryChat, ARefusedChatLoginAsksForAccessAgainAndGivesUpAfterAFewTries) {
    const auto port = quint16(qEnvironmentVariableIntValue("ORVO_TEST_IRC_PORT"));
    if (port == 0) GTEST_SKIP() << "ORVO_TEST_IRC_PORT is not set: run inside scripts/test";
    const QByteArray password = qEnvironmentVariable("ORVO_TEST_IRC_PASSWORD").toUtf8();
    session.setUserID(4312);
    new IRCController({.session = session, .camera = camera});
    const auto accessRequests = [this] {
        return std::count_if(web.requests().cbegin(), web.requests().cend(), [](const auto &request) {
            return request.path == "/videochat9/authenticateDirectoryChat.asp";
        });
    };
    const auto joined = [&] {
        return QTest::qWaitFor([&] { return status() == "Chatting in Home Server"; }, 30000);
    };

    answerAccess(granted(port, "stale", "k"));
    answerAccess(granted(port, password, "k"));
    clickJoin();
    ASSERT_TRUE(joined()) << lines().join(u'|').toStdString();
    EXPECT_EQ(accessRequests(), 2);
    EXPECT_TRUE(
        lines().contains("*** The chat server did not take the login. Asking for access again... ***"))
        << lines().join(u'|').toStdString();

    chat->joinLeaveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->roomName(); }, 30000));
    IRCController::sharedInstance()->shutdownTimers();
    IRCController::dispose();
    new IRCController({.session = session, .camera = camera});
    for (int i = 0; i <= ChatRoomController::kMaxLoginRefusals; ++i)
        answerAccess(granted(port, "stale", "k"));
    clickJoin();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return chat->accessTextField()->text().contains("out of the room"); }, 30000))
        << lines().join(u'|').toStdString();
    EXPECT_EQ(accessRequests(), 2 + 1 + ChatRoomController::kMaxLoginRefusals);
    EXPECT_FALSE(chat->roomName());
    EXPECT_TRUE(chat->joinLeaveButton()->isEnabled());
    EXPECT_EQ(chat->joinLeaveButton()->text(), "Join Chat");
    EXPECT_FALSE(chat->isOverlayShown());
    QTest::qWait(300);
    EXPECT_EQ(accessRequests(), 2 + 1 + ChatRoomController::kMaxLoginRefusals) << "nothing more by itself";

    answerAccess(granted(port, password, "k"));
    chat->joinLeaveButton()->click();
    ASSERT_TRUE(joined()) << lines().join(u'|').toStdString();
}

// After a lost connection the button reads Join Chat again: pressing it asks for access afresh instead of
// leaving the room the connection lost.
TEST_F(DirectoryChat, JoinChatAfterALostConnectionAsksForAccessAgain) {
    answerAccess(granted(9, "tok", "k"));
    clickJoin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat->roomName() == "HomeServer"; }, 30000));
    chat->handleIRCEvent({{irceventkeys::type, irceventtype::ConnectionLost}});
    ASSERT_TRUE(chat->joinLeaveButton()->isEnabled());
    ASSERT_EQ(chat->joinLeaveButton()->text(), "Join Chat");
    answerAccess({"intReturnCode:7"});
    chat->joinLeaveButton()->click();
    ASSERT_TRUE(web.waitForRequests(2));
    EXPECT_EQ(web.requests().last().path, "/videochat9/authenticateDirectoryChat.asp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().last().contains("(7)"); }, 30000));
    EXPECT_FALSE(chat->roomName()) << "the lost room is not joined again";
}

TEST_F(DirectoryChat, AClickedInterestWithALineBreakSendsOneJoinAndTheSameInterestKeepsTheRoom) {
    FakeIRCServer server; // fails the test on a line that holds a line break
    ASSERT_TRUE(server.listen());
    new IRCController({.session = session, .camera = camera});
    answerAccess(granted(server.port(), "tok", "k"));
    web.enqueue(
        "/videochat9/getUsersByInterest.asp",
        FakeWebServer::Reply::keyValue("getUsersByInterest.asp", {"intReturnCode:0", "intMatchCount:0"}));

    auto *interests = community->view()->findChild<QTextBrowser *>(QStringLiteral("interestsWebView"));
    ASSERT_TRUE(interests);
    emit interests->anchorClicked(
        QUrl(QStringLiteral("orvo://ShowInterest?Jazz%0D%0APRIVMSG+%23victim+%3Aevil")));
    ASSERT_EQ(community->currentInterest(), "Jazz\r\nPRIVMSG #victim :evil");
    clickJoin();
    ASSERT_TRUE(server.waitForLine("JOIN #INTEREST_JazzPRIVMSG#victim:evil k", 30000));
    QTest::qWait(200);
    const QList<QByteArray> sent = server.received();
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(), [](const QByteArray &l) { return l.startsWith("JOIN"); }), 1);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const QByteArray &l) {
        return l.contains("evil") && !l.startsWith("JOIN");
    }));

    // The same interest but for case keeps the room; another one leaves it.
    server.clearReceived();
    community->setupForInterest(QStringLiteral("JAZZ\r\nprivmsg #VICTIM :EVIL"));
    community->setupForInterest(QStringLiteral("Chess"));
    ASSERT_TRUE(server.waitForLine("PART #INTEREST_JazzPRIVMSG#victim:evil"));
    EXPECT_EQ(server.received().size(), 1);
}

// A server that floods the directory's room with long lines never holds the window for long: the lines
// come in order, the transcript keeps its last part, and the memory stays bounded.
TEST_F(DirectoryChat, ABurstOfLongLinesKeepsTheWindowAnsweringAndTheMemoryBounded) {
    NotificationCenter::defaultCenter().removeObserver(&log); // the burst's events are not kept
    FakeIRCServer server;
    ASSERT_TRUE(server.listen());
    new IRCController({.session = session, .camera = camera});
    answerAccess(granted(server.port(), "tok", "k"));
    clickJoin();
    ASSERT_TRUE(server.waitForLine("JOIN #HomeServer k"));
    ChatBurst burst(server, QStringLiteral("HomeServer"));
    burst.enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat->nameForUserID(7) == "Bob"; }, kEventWaitMs));
    QTextEdit *view = chat->chatTextView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, kEventWaitMs));
    ASSERT_TRUE(burst.send(*view));
    burst.expectAllInOrderAndBounded(*view->document());
}

TEST_F(DirectoryChat, TheOverlayFadesInOnceOverTheChatPane) {
    EXPECT_FALSE(community->isTextChatShown());
    // Save, print and clear wait for the chat pane.
    QAction clear;
    clear.setObjectName(QStringLiteral("clear:"));
    EXPECT_FALSE(community->validateMenuItem(clear));
    ASSERT_TRUE(community->showHideTextChat(true, false));
    EXPECT_FALSE(community->showHideTextChat(true, false));
    EXPECT_TRUE(community->validateMenuItem(clear));

    chat->activateChat();
    EXPECT_TRUE(chat->isFading());
    EXPECT_EQ(overlayOpacity(), 0.0);
    // While translucent the transcript draws on the overlay's background, its own again once opaque.
    const QWidget *page = chat->chatTextView()->viewport();
    EXPECT_FALSE(page->autoFillBackground());
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(chat->overlayWindow()->graphicsEffect());
    ASSERT_TRUE(fade);
    QList<bool> fillsWhileTranslucent; // at each step of the fade
    QObject::connect(fade, &QGraphicsOpacityEffect::opacityChanged, fade,
                     [&] { fillsWhileTranslucent << page->autoFillBackground(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlayOpacity() > 0.0; }, 30000));
    const qreal partway = overlayOpacity();
    chat->activateChat(); // a second show starts no second fade
    EXPECT_GE(overlayOpacity(), partway);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chat->isFading(); }, 30000));
    EXPECT_FALSE(fillsWhileTranslucent.isEmpty());
    EXPECT_FALSE(fillsWhileTranslucent.contains(true));
    EXPECT_TRUE(page->autoFillBackground());
    EXPECT_EQ(overlayInView(), paneInView());

    // The overlay follows the divider; the pane keeps its least height.
    auto *split = community->view()->findChild<QSplitter *>(QStringLiteral("splitView"));
    ASSERT_TRUE(split);
    split->setSizes({400, 100});
    QApplication::processEvents();
    EXPECT_GE(split->widget(1)->height(), CommunityController::kChatPaneMinimum - split->handleWidth());
    EXPECT_EQ(overlayInView(), paneInView());

    chat->deactivateChat();
    EXPECT_FALSE(chat->isOverlayShown());
}

TEST(DirectoryChatViews, OverlayPlacementTurnsTheLowerLeftOriginIntoTheTopLeft) {
    // A 800 × 600 frame, a 500 × 200 overlay, a 150 high member area, margins 18 and 268.
    EXPECT_EQ(overlayplacement::chatOverlayOrigin(QRect(10, 20, 800, 600), QSize(500, 200), 150, 18, 268),
              QPoint(292, 2));
    EXPECT_EQ(overlayplacement::chatOverlayTopLeft(QSize(800, 600), QSize(500, 200), 150, 18, 268),
              QPoint(282, 418));
    EXPECT_EQ(overlayplacement::topLeftFromBottomLeft(QPoint(350, 0), 100, 600), QPoint(350, 500));
}

TEST(DirectoryChatViews, ParticipantIconsFollowTheStateAndTheMonitorAccounts) {
    const struct {
        QVariant state;
        qint64 userID;
        const char *icon;
    } cases[] = {
        {int('f'), 950000, "CommunityMonitorAway"},
        {int('c'), 960000, "CommunityMonitorAway"},
        {int('c'), 999998, "CommunityMonitorAway"},
        {int('f'), 960001, "Pal-Away"},
        {int('c'), 999999, "Pal-Away"},
        {int('g'), 1, "Pal-Invisible"},
        {int('h'), 1, "Pal-DoNotDisturb"},
        {int('i'), 955555, "CommunityMonitorDoNotDisturb"},
        {int('b'), 1, "Pal-Online"},
        {QVariant(), 1, "Pal-Online"},
        {int('b'), 950001, "CommunityMonitorAvailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.icon);
        EXPECT_EQ(directorystateicons::chatParticipantIconName(c.state, c.userID), c.icon);
    }
}

TEST_F(DirectoryChat, TheStaffGetTheStaffMenuOnEveryRow) {
    DirectoryChatDataSource *source = chat->directoryChatDataSource();
    for (const int level : {0, 1, 2}) {
        SessionFacade::setUserAccessLevel(level);
        for (const int row : {0, 5})
            EXPECT_EQ(source->contextMenuForRow(row),
                      level >= 1 ? chat->menus().adminContextMenu() : chat->menus().contextMenu());
    }
    SessionFacade::setUserAccessLevel(0);
    QStringList staffItems;
    for (const QAction *item : chat->menus().adminContextMenu()->actions())
        if (!item->isSeparator()) staffItems << item->objectName();
    EXPECT_TRUE(staffItems.contains("kickOut:"));
    EXPECT_TRUE(staffItems.contains("viewAccountInfo:"));
}

// A server's list that offers a chat while the member's leaving is still unanswered leaves the button off: it
// still reads Leave, so a click would only send the leaving again. The answer turns it into Join Chat.
TEST_F(DirectoryChat, TheButtonStaysOffWhileTheLeavingIsUnanswered) {
    answerAccess(granted(9, "tok", "k"));
    clickJoin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat->roomName() == "HomeServer"; }, 30000));
    chat->handleIRCEvent({{irceventkeys::type, irceventtype::Names},
                          {irceventkeys::room, "HomeServer"},
                          {irceventkeys::users, QVariantList{session.userID()}}});
    ASSERT_TRUE(chat->isJoined());
    community->setIsChatAvailable(true);
    ASSERT_TRUE(chat->joinLeaveButton()->isEnabled());
    chat->joinLeaveButton()->click();
    community->setIsChatAvailable(true);
    EXPECT_FALSE(chat->joinLeaveButton()->isEnabled());
    chat->handleIRCEvent({{irceventkeys::type, irceventtype::Part},
                          {irceventkeys::room, "HomeServer"},
                          {irceventkeys::source, session.userID()}});
    EXPECT_TRUE(chat->joinLeaveButton()->isEnabled());
    EXPECT_EQ(chat->joinLeaveButton()->text(), "Join Chat");
}
