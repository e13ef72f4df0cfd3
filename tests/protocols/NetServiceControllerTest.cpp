/*
 * Tests NetServiceController against a real mDNS daemon, with avahitools browsing and publishing
 * from outside under a private service type. Broadcasting publishes the session's member with the
 * base port and a TXT record. Listening turns services found into rendezvous pals in the session
 * and removes them when their service goes. The first fixture skips when no daemon runs. The
 * second starts a daemon of its own so it can stop and restart it.
 */
#include "protocols/NetServiceController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"
#include "session/PalGroup.h"
#include "session/PalUser.h"
#include "session/SessionNotifications.h"
#include "support/AvahiTools.h"
#include "support/PrivateMdnsDaemon.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 10000;

class NetServiceControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!avahitools::daemonRunning()) GTEST_SKIP() << "no mDNS daemon for the tests";
        prepare();
    }
    // The login name carries the process id, so this process's service is told apart from others
    // of the same type. The show-on-network default and a base port of 2200 are set before the
    // controller is built. The observer counts pal changes from any sender.
    void prepare() {
        session_.reset();
        login_ = QStringLiteral("me%1").arg(QCoreApplication::applicationPid());
        session_.setUserName(login_);
        session_.setUserID(77);
        session_.setDisplayName(QStringLiteral("Me = Myself"));
        session_.setOnlineState(onlinestate::Online);
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(true, session_.userDefaultsKey(userkeys::showOnRendezvous));
        defaults.setInteger(2200, QStringLiteral("basePort"));
        lan_ = std::make_unique<NetServiceController>(
            NetServiceController::Collaborators{.session = session_}, type_);
        NotificationCenter::defaultCenter().addObserver(&observer_, QLatin1String(kDidChangePalsNotification),
                                                        nullptr,
                                                        [this](const Notification &) { ++palChanges_; });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(&observer_); }

    QList<avahitools::BrowsedService> announced() const { return avahitools::browse(type_); }
    // Exactly one service is required, so an older announcement still on the network fails the
    // check.
    bool announcedWithPort(int port) const {
        const auto services = announced();
        return services.size() == 1 && services[0].port == port;
    }
    const PalList &networkPals() const { return *session_.rendezvousPals(); }

    bool announcesMe() const {
        const auto services = announced();
        return std::any_of(services.begin(), services.end(),
                           [&](const avahitools::BrowsedService &s) { return s.name == login_; });
    }

    const QString type_ = avahitools::privateType();
    QString login_;
    LoginSession session_;
    std::unique_ptr<NetServiceController> lan_;
    QObject observer_;
    int palChanges_ = 0;
};

TEST_F(NetServiceControllerTest, AnnouncesTheMemberWhileAllowedAndVisible) {
    lan_->startOrStopBroadcasting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced().isEmpty(); }, kWaitMs));
    const avahitools::BrowsedService me = announced().value(0);
    EXPECT_EQ(me.name, login_);
    EXPECT_EQ(me.port, 2200);
    // As on a dual-stack network, the member is seen over IPv6 and IPv4.
    EXPECT_EQ(me.protocols.size(), 2) << me.protocols.join(' ').toStdString();
    for (const char *item : {"\"txtvers=1\"", "\"uid=77\"", "\"displayname=Me   Myself\""})
        EXPECT_TRUE(me.txt.contains(QLatin1String(item))) << item << " in " << me.txt.toStdString();

    // A new base port is announced once the announcement is made again.
    UserDefaults::standardUserDefaults().setInteger(2300, QStringLiteral("basePort"));
    // The new port is only published once the announcement is withdrawn and made again.
    lan_->stopBroadcasting();
    lan_->startOrStopBroadcasting();
    EXPECT_TRUE(QTest::qWaitFor([&] { return announcedWithPort(2300); }, kWaitMs));

    // Invisible, it is withdrawn; visible again, it is back.
    session_.setOnlineState(onlinestate::Invisible);
    lan_->startOrStopBroadcasting();
    EXPECT_FALSE(lan_->isBroadcasting());
    EXPECT_TRUE(QTest::qWaitFor([&] { return announced().isEmpty(); }, kWaitMs));
    // Away still counts as visible, so broadcasting resumes.
    session_.setOnlineState(onlinestate::Away);
    lan_->startOrStopBroadcasting();
    EXPECT_TRUE(lan_->isBroadcasting());

    // Switched off by the member.
    UserDefaults::standardUserDefaults().setBool(false, session_.userDefaultsKey(userkeys::showOnRendezvous));
    lan_->startOrStopBroadcasting();
    EXPECT_FALSE(lan_->isBroadcasting());
}

// Carol's TXT keys are in mixed case and are still read. The other two services lack one of the
// two needed keys.
TEST_F(NetServiceControllerTest, MembersFoundBecomeNetworkPalsAndLeaveWithTheirService) {
    lan_->startOrStopBroadcasting();
    lan_->startListening();
    avahitools::Publisher carol;
    ASSERT_TRUE(
        carol.start(QStringLiteral("carol"), type_, 2050,
                    {QStringLiteral("txtvers=1"), QStringLiteral("UID=12"),
                     QStringLiteral("DisplayName=Carol\u202E <b>C</b>\u0007") + QString(40, QChar(0x0301))}));
    // Without a user ID or a display name nobody is made of it.
    avahitools::Publisher noID;
    ASSERT_TRUE(noID.start(QStringLiteral("noid"), type_, 2060, {QStringLiteral("displayname=No ID")}));
    avahitools::Publisher noName;
    ASSERT_TRUE(noName.start(QStringLiteral("noname"), type_, 2070, {QStringLiteral("uid=14")}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !networkPals().isEmpty(); }, kWaitMs));
    // The wait gives the other two services, and this member's own announcement, time to be seen,
    // so that a count of one shows none of them became a pal.
    QTest::qWait(1500); // the others and our own announcement have been seen by now
    ASSERT_EQ(networkPals().size(), 1);
    const PalUserPtr pal = networkPals().first();
    EXPECT_EQ(pal->userID(), 12);
    // The name as a name shows: no override, no control, no pile of marks.
    EXPECT_EQ(pal->name(), QStringLiteral("Carol <b>C</b>") + QString(30, QChar(0x0301)));
    EXPECT_EQ(pal->loginName(), QStringLiteral("carol"));
    EXPECT_EQ(pal->ipAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(pal->localIPAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(pal->basePort(), 2050);
    EXPECT_EQ(pal->onlineState(), onlinestate::kRendezvousCode);
    EXPECT_EQ(pal->groupID(), 1);
    EXPECT_EQ(session_.rendezvousGroup()->activePals()->size(), 1);
    // A single pal change is posted for the one pal found.
    EXPECT_EQ(palChanges_, 1);

    carol.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return networkPals().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(session_.rendezvousGroup()->activePals()->isEmpty());

    // Once no longer listening, nothing more comes in.
    lan_->stopListening();
    EXPECT_FALSE(lan_->isListening());
    // The same service published again after stopListening() must not come back as a pal.
    ASSERT_TRUE(carol.start(QStringLiteral("carol"), type_, 2050,
                            {QStringLiteral("uid=12"), QStringLiteral("displayname=Carol")}));
    QTest::qWait(1500);
    EXPECT_TRUE(networkPals().isEmpty());
}

// A daemon of the test's own, which it stops and brings back.
class NetServiceControllerOwnDaemonTest : public NetServiceControllerTest {
protected:
    // If the private daemon cannot start, the test is skipped and the daemon's log is shown.
    void SetUp() override {
        if (!daemon_.start())
            GTEST_SKIP() << "no mDNS daemon of the test's own can run here: " << daemon_.log().toStdString();
        prepare();
    }
    void TearDown() override {
        // The derived members, daemon_ among them, are destroyed before the base's lan_. The
        // controller is therefore reset here so it goes while its daemon is still up.
        NetServiceControllerTest::TearDown();
        lan_.reset(); // before its daemon and bus go
    }

    PrivateMdnsDaemon daemon_;
};

} // namespace

// Members found on the local network go when the mDNS daemon goes, and come back with it, as does the
// member's own announcement.
TEST_F(NetServiceControllerOwnDaemonTest, NetworkPalsLeaveWithTheDaemonAndComeBackWithIt) {
    lan_->startOrStopBroadcasting();
    lan_->startListening();
    avahitools::Publisher carol;
    ASSERT_TRUE(carol.start(QStringLiteral("carol"), type_, 2050,
                            {QStringLiteral("uid=12"), QStringLiteral("displayname=Carol")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return networkPals().size() == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return announcesMe(); }, kWaitMs));

    // With the daemon gone, the pals are cleared but the controller still counts itself as
    // listening and broadcasting. That is what lets both resume without new calls once the daemon
    // is back.
    daemon_.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return networkPals().isEmpty(); }, kWaitMs))
        << "a pal outlived the daemon";
    EXPECT_TRUE(lan_->isListening());
    EXPECT_TRUE(lan_->isBroadcasting());

    ASSERT_TRUE(daemon_.start());
    carol.stop(); // a publisher of its own for the new daemon
    ASSERT_TRUE(carol.start(QStringLiteral("carol"), type_, 2050,
                            {QStringLiteral("uid=12"), QStringLiteral("displayname=Carol")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return networkPals().size() == 1; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return announcesMe(); }, kWaitMs));
}
