// The pal, group and refuse-list scripts of the web-service client: what each request carries, and what
// each reply does to the session's pal model and refuse list, with the service's refusals and failed loads.
#include "protocols/ASPScriptsController.h"
#include "support/EventWait.h"

#include "DTSTestFakes.h"
#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/AlertSheetPresenter.h"
#include "protocols/DTSController.h"
#include "protocols/PalScriptWindows.h"
#include "protocols/PresenceConnection.h"
#include "session/LoginSession.h"
#include "session/SessionNotifications.h"
#include "support/FakePresenceServer.h"
#include "support/FakeWebServer.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Reply = FakeWebServer::Reply;

QByteArray path(const char *script) {
    return QByteArray("/videochat9/") + script + ".asp";
}

Reply answer(const char *script, const QList<QByteArray> &lines) {
    return Reply::keyValue(QByteArray(script) + ".asp", lines);
}

struct Presenter : AlertSheetPresenter {
    QStringList alerts; // "<window>: <title>"
    void showAlertSheet(QWidget *window, const QString &title, const QString &) override {
        alerts << (window ? window->objectName() : QStringLiteral("none")) + QStringLiteral(": ") + title;
    }
};

// The main window, and a Setup Pals window that comes forward when asked.
struct Windows : PalScriptWindows {
    QWidget main;
    QWidget setupPalsWindow;
    int shown = 0;
    Windows() {
        main.setObjectName(QStringLiteral("main"));
        setupPalsWindow.setObjectName(QStringLiteral("setupPals"));
    }
    QWidget *mainWindow() const override { return const_cast<QWidget *>(&main); }
    QWidget *setupPalsWindowForward() override {
        ++shown;
        return &setupPalsWindow;
    }
};

// The presence client's owner, asking the client a test connected.
struct PresenceOwner : PresenceConnection {
    DTSController *dts = nullptr;
    void connectToServer() override {}
    void checkPals() override {
        if (dts) dts->sendCheckUsers();
    }
};

class ASPPalScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web.listen());
        qputenv("ORVO_WEB_HOST", web.hostAndPort().toUtf8());
        session.reset();
        session.setUserName(QStringLiteral("alice"));
        session.setUserID(42);
        session.setSessionID(QStringLiteral("{AB-12}"));
        session.setRefusedUsers(std::make_shared<RecordList>());
        friends = PalGroup::groupWithGroupID(5, QStringLiteral("Friends"));
        work = PalGroup::groupWithGroupID(7, QStringLiteral("Work"));
        session.addPalGroup(friends);
        session.addPalGroup(work);
        carol = PalUser::userWithUserID(2001, 5, QStringLiteral("Carol"));
        session.addPal(carol, friends);
        for (const char *name :
             {kWillChangePalsNotification, kDidChangePalsNotification, kReloadRefusalsNotification})
            NotificationCenter::defaultCenter().addObserver(
                &observer, QString::fromLatin1(name), nullptr, [this](const Notification &n) {
                    posted << n.name + QLatin1String(n.object ? "" : " (no object)");
                });
        client = std::make_unique<ASPScriptsController>(
            ASPScriptsController::Collaborators{.session = session,
                                                .http = *HTTPClient::sharedInstance(),
                                                .palWindows = &setupPals,
                                                .alerts = &presenter,
                                                .presence = &presenceOwner});
        aspc = client.get();
    }
    void TearDown() override {
        client.reset();
        DTSController::dispose();
        HTTPClient::dispose();
        NotificationCenter::defaultCenter().removeObserver(&observer);
        qunsetenv("ORVO_WEB_HOST");
    }
    static bool settle() {
        return QTest::qWaitFor(
            [] { return HTTPClient::sharedInstance()->findChildren<HTTPHandle *>().isEmpty(); },
            kEventWaitMs);
    }
    QStringList palNames(const PalGroupPtr &group) const {
        QStringList names;
        for (const PalUserPtr &pal : *group->pals())
            names << pal->name();
        return names;
    }

    FakeWebServer web;
    LoginSession session;
    PalGroupPtr friends, work;
    PalUserPtr carol;
    Presenter presenter;
    Windows setupPals;
    QObject observer;
    QStringList posted;
    PresenceOwner presenceOwner;
    std::unique_ptr<ASPScriptsController> client;
    ASPScriptsController *aspc = nullptr;
};

const QStringList kBracket = {"willChangePalsNotification", "didChangePalsNotification"};

} // namespace

TEST_F(ASPPalScriptsTest, EachRequestCarriesTheSessionFieldsAndItsOwn) {
    web.setResponder(
        [](const FakeWebServer::Request &) { return Reply::keyValue("x.asp", {"intReturnCode:0"}); });
    const struct {
        std::function<void()> call;
        const char *script;
        QList<QPair<QByteArray, QByteArray>> fields;
    } cases[] = {
        {[&] { aspc->addPal(3001, 5, QStringLiteral("Dan"), QString()); },
         "addPal",
         {{"lngPalGroupID", "5"}, {"strPalDisplayName", "Dan"}, {"lngPalUserID", "3001"}}},
        {[&] { aspc->addPal(std::nullopt, 7, QString(), QStringLiteral("dan@example.org")); },
         "addPal",
         {{"lngPalGroupID", "7"}, {"strPalStringIdentifier", "dan@example.org"}}},
        {[&] { aspc->removePal(2001); }, "removePal", {{"lngPalUserID", "2001"}}},
        {[&] { aspc->updatePal(2001, 7, QStringLiteral("Caz"), true, 5, QStringLiteral("Carol"), false); },
         "updatePal",
         {{"lngPalUserID", "2001"},
          {"blnHideFromPal", "1"},
          {"lngPalGroupID", "7"},
          {"strPalDisplayName", "Caz"},
          {"lngOldPalGroupID", "5"},
          {"strOldPalDisplayName", "Carol"}}},
        // Empty names and absent groups are left out; the old hide flag never goes out.
        {[&] { aspc->updatePal(2001, std::nullopt, QString(), false, std::nullopt, QString(), true); },
         "updatePal",
         {{"lngPalUserID", "2001"}, {"blnHideFromPal", "0"}}},
        {[&] { aspc->addPalGroup(QStringLiteral("Family & Co")); },
         "addPalGroup",
         {{"strPalGroupName", "Family & Co"}}},
        {[&] { aspc->removePalGroup(7); }, "removePalGroup", {{"lngPalGroupID", "7"}}},
        {[&] { aspc->updatePalGroup(7, QStringLiteral("Office"), QStringLiteral("Work")); },
         "updatePalGroup",
         {{"lngPalGroupID", "7"}, {"strPalGroupName", "Office"}, {"strOldPalGroupName", "Work"}}},
        {[&] { aspc->addRefuse(3002); }, "addRefuse", {{"lngRefuseUserID", "3002"}}},
        {[&] { aspc->removeRefuse(3002); }, "removeRefuse", {{"lngRefuseUserID", "3002"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const qsizetype before = web.requests().size();
        c.call();
        ASSERT_TRUE(web.waitForRequests(int(before) + 1));
        const FakeWebServer::Request &request = web.requests().last();
        EXPECT_EQ(request.path, path(c.script));
        QMap<QByteArray, QByteArray> expected = {
            {"_scriptName", c.script}, {"uidSessionID", "{AB-12}"}, {"lngUserID", "42"}};
        for (const auto &[name, value] : c.fields)
            expected.insert(name, value);
        QMap<QByteArray, QByteArray> sent;
        for (const auto &[name, value] : request.formFields())
            sent.insert(name, value);
        EXPECT_EQ(sent, expected);
        ASSERT_TRUE(settle());
    }
}

TEST_F(ASPPalScriptsTest, AnAcceptedPalIsAddedUnderTheServicesNameAndItsStateAsked) {
    FakePresenceServer presence;
    ASSERT_TRUE(presence.listen());
    UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), 2000}});
    session.setProfile(std::make_shared<QVariantMap>());
    session.setLoginState(LoginSession::Running);
    presence.expect("LGN\r\nlngAccountID:42\r\nlngBasePort:2000\r\nintOnlineStatus:101\r\nstrFingerprint:" +
                        LoginSession::fingerprintString().toUtf8() +
                        "\r\nstrSessionID:%7bAB%2d12%7d\r\nintProtocolVer:2\r\nstrLocalIP:127%2e0%2e0%2e1",
                    {"LGN\r\nintReturnValue:0\r\nstrDTSSessionID:D-1"});
    presence.expect("CHK\r\nintCount:1\r\nlID1:2001");
    presence.expect("GMT");
    RecordingSession facade;
    RecordingWeb webService;
    RecordingWindows windows;
    COSCache presenceCache;
    InviteCache invitations;
    auto *dts = new DTSController({.session = session,
                                   .facade = facade,
                                   .webService = webService,
                                   .windows = windows,
                                   .presenceCache = presenceCache,
                                   .invitations = invitations},
                                  QStringLiteral("127.0.0.1"), presence.port());
    dts->connectToServer();
    presenceOwner.dts = dts;
    ASSERT_TRUE(presence.waitUntilDone());

    // The service's spelling of the name wins; the pal's state is asked for at once.
    presence.expect("CHK\r\nintCount:2\r\nlID1:2001\r\nlID2:3001");
    web.enqueue(path("addPal"), answer("addPal", {"intReturnCode:0", "strPalDisplayName:Daniel"}));
    aspc->addPal(3001, 7, QStringLiteral("Dan"), QString());
    ASSERT_TRUE(settle());
    EXPECT_EQ(palNames(work), QStringList{"Daniel"});
    EXPECT_EQ(posted, kBracket);
    EXPECT_TRUE(presence.waitUntilDone());
    EXPECT_TRUE(presenter.alerts.isEmpty());
}

TEST_F(ASPPalScriptsTest, AnAddedPalNeedsTheServicesNameAndAnAcceptance) {
    const struct {
        const char *name;
        std::optional<qint32> userID;
        QString loginName;
        Reply reply;
        QStringList alerts;
        int setupPalsShown;
        QStringList workPals;
    } cases[] = {
        {"no display name in the reply", 3001, QString(), answer("addPal", {"intReturnCode:0"}), {}, 0, {}},
        // Named by login name: the Setup Pals window comes forward even when the service accepts.
        {"by login name",
         std::nullopt,
         QStringLiteral("dan"),
         answer("addPal", {"intReturnCode:0", "lngPalUserID:3001", "strPalDisplayName:Dan"}),
         {},
         1,
         {"Dan"}},
        {"refused",
         3001,
         QString(),
         answer("addPal", {"intReturnCode:127", "strPalDisplayName:Dan"}),
         {"main: Pal already exists"},
         0,
         {}},
        {"refused by login name",
         std::nullopt,
         QStringLiteral("dan"),
         answer("addPal", {"intReturnCode:104"}),
         {"setupPals: User ID not found"},
         1,
         {}},
        {"load failed", 3001, QString(), Reply::dropped(), {"main: Operation failed"}, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        presenter.alerts.clear();
        setupPals.shown = 0;
        web.enqueue(path("addPal"), c.reply);
        aspc->addPal(c.userID, 7, c.loginName.isNull() ? QStringLiteral("Dan") : QString(), c.loginName);
        ASSERT_TRUE(settle());
        EXPECT_EQ(presenter.alerts, c.alerts);
        EXPECT_EQ(setupPals.shown, c.setupPalsShown);
        EXPECT_EQ(palNames(work), c.workPals);
        if (const PalUserPtr dan = session.palForID(3001)) session.deletePal(dan);
    }
}

TEST_F(ASPPalScriptsTest, RemovalsTakeEffectUnlessTheServiceRefuses) {
    // A refusal and a failed load keep the pal and say so on the Setup Pals window.
    web.enqueue(path("removePal"), answer("removePal", {"intReturnCode:128"}));
    aspc->removePal(2001);
    ASSERT_TRUE(settle());
    web.enqueue(path("removePal"), Reply::dropped());
    aspc->removePal(2001);
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.palForID(2001), carol);
    EXPECT_EQ(presenter.alerts, (QStringList{"setupPals: Pal not found", "setupPals: Operation failed"}));
    EXPECT_EQ(setupPals.shown, 2);
    EXPECT_TRUE(posted.isEmpty());

    // A reply without a return code removes the pal.
    web.enqueue(path("removePal"), answer("removePal", {}));
    aspc->removePal(2001);
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.palForID(2001), nullptr);
    EXPECT_EQ(posted, kBracket);

    web.enqueue(path("removePalGroup"), answer("removePalGroup", {"intReturnCode:130"}));
    aspc->removePalGroup(7);
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.palGroupForID(7), work);
    web.enqueue(path("removePalGroup"), answer("removePalGroup", {"intReturnCode:0"}));
    aspc->removePalGroup(7);
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.palGroupForID(7), nullptr);
}

TEST_F(ASPPalScriptsTest, ARefusedPalUpdateIsRolledBackWithItsHideFlag) {
    for (const Reply &refusal : {answer("updatePal", {"intReturnCode:128"}), Reply::dropped()}) {
        // The member renamed Carol, moved her to Work and hid from her, all shown at once.
        session.renamePal(carol, QStringLiteral("Caz"));
        session.movePal(carol, work);
        carol->setHideFromPal(true);
        web.enqueue(path("updatePal"), refusal);
        aspc->updatePal(2001, 7, QStringLiteral("Caz"), true, 5, QStringLiteral("Carol"), false);
        ASSERT_TRUE(settle());
        EXPECT_EQ(carol->name(), "Carol");
        EXPECT_EQ(palNames(friends), QStringList{"Carol"});
        EXPECT_TRUE(palNames(work).isEmpty());
        EXPECT_FALSE(carol->hideFromPal());
        EXPECT_EQ(setupPals.shown, 1);
        EXPECT_EQ(posted, kBracket);
        setupPals.shown = 0;
        posted.clear();
    }
    EXPECT_EQ(presenter.alerts, (QStringList{"setupPals: Pal not found", "setupPals: Operation failed"}));

    // Accepted, the change stands.
    session.renamePal(carol, QStringLiteral("Caz"));
    web.enqueue(path("updatePal"), answer("updatePal", {"intReturnCode:0"}));
    aspc->updatePal(2001, std::nullopt, QStringLiteral("Caz"), false, std::nullopt, QStringLiteral("Carol"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(carol->name(), "Caz");
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(ASPPalScriptsTest, GroupsAreAddedOnAcceptanceAndRenamesRolledBackOnRefusal) {
    web.enqueue(path("addPalGroup"), answer("addPalGroup", {"intReturnCode:125", "lngPalGroupID:9"}));
    aspc->addPalGroup(QStringLiteral("Family"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.palGroupForID(9), nullptr);
    web.enqueue(path("addPalGroup"), answer("addPalGroup", {"intReturnCode:0", "lngPalGroupID:9"}));
    aspc->addPalGroup(QStringLiteral("Family"));
    ASSERT_TRUE(settle());
    ASSERT_NE(session.palGroupForID(9), nullptr);
    EXPECT_EQ(session.palGroupForID(9)->name(), "Family");

    session.renamePalGroup(work, QStringLiteral("Office"));
    web.enqueue(path("updatePalGroup"), answer("updatePalGroup", {"intReturnCode:125"}));
    aspc->updatePalGroup(7, QStringLiteral("Office"), QStringLiteral("Work"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(work->name(), "Work");
    EXPECT_EQ(presenter.alerts, (QStringList{"setupPals: Pal Group name already exists",
                                             "setupPals: Pal Group name already exists"}));
}

TEST_F(ASPPalScriptsTest, TheRefuseListFollowsTheServicesAnswers) {
    session.setGMTDelta(0);
    web.enqueue(path("addRefuse"), answer("addRefuse", {"intReturnCode:0", "strRefuseUserName:Eve"}));
    aspc->addRefuse(3002);
    ASSERT_TRUE(settle());
    ASSERT_EQ(session.refusedUsers()->size(), 1);
    const QVariantMap added = session.refusedUsers()->first();
    EXPECT_EQ(added.value("userID").toLongLong(), 3002);
    EXPECT_EQ(added.value("name"), "Eve");
    EXPECT_LE(std::abs(added.value("date").toDateTime().secsTo(QDateTime::currentDateTime())), 5);
    const QStringList changed = {"willChangePalsNotification (no object)",
                                 "didChangePalsNotification (no object)",
                                 "reloadRefusalsNotification (no object)"};
    EXPECT_EQ(posted, changed);

    // Refused: nothing changes, and the main window says why.
    posted.clear();
    web.enqueue(path("addRefuse"), answer("addRefuse", {"intReturnCode:135", "strRefuseUserName:Eve"}));
    aspc->addRefuse(3002);
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.refusedUsers()->size(), 1);
    EXPECT_EQ(presenter.alerts, QStringList{"main: User already refused"});
    EXPECT_TRUE(posted.isEmpty());

    // Every entry of a member listed twice goes.
    session.refusedUsers()->append({{"userID", 3002}, {"name", "Eve"}});
    session.refusedUsers()->append({{"userID", 3003}, {"name", "Fay"}});
    web.enqueue(path("removeRefuse"), Reply::dropped());
    aspc->removeRefuse(3002);
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.refusedUsers()->size(), 3);
    web.enqueue(path("removeRefuse"), answer("removeRefuse", {"intReturnCode:0"}));
    aspc->removeRefuse(3002);
    ASSERT_TRUE(settle());
    ASSERT_EQ(session.refusedUsers()->size(), 1);
    EXPECT_EQ(session.refusedUsers()->first().value("name"), "Fay");
    EXPECT_EQ(posted, changed);
}
