/*
 * Tests NetDiagnosticRun, the state machine behind a diagnostic run. It is driven by a web reply
 * posted under kNetDiagnosticHTTPNotification and by controller events posted under
 * kNetDiagnosticNotification with the controller as sender. RecordingClient stands in for the
 * network by logging each request. The fixture itself is the run's Observer and records states
 * entered, steps ended and verdicts saved. Time-outs are fired by calling handleTimeout()
 * directly. The outcome is seen in the NetworkInfo submitted and in the firewall flag the run
 * stores in the standard UserDefaults.
 */
#include "protocols/NetDiagnosticRun.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/NetDiagnosticController.h"
#include "protocols/NetDiagnosticNotifications.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Step = NetDiagnosticRun::Step;
// The run gets its base port from the collaborator lambda and tests the next port, 2000 + 1 =
// 2001, which is what the TPN and port events carry.
constexpr quint16 kBasePort = 2000;
constexpr int kTested = kBasePort + 1;

// A client that only records what the run asks of it.
class RecordingClient : public NetDiagnosticController {
public:
    void connectToServer(const QString &address, quint16 port) override {
        sent << QStringLiteral("connect %1:%2").arg(address).arg(port);
    }
    void connect() override { sent << QStringLiteral("reconnect"); }
    void sendLogin() override { sent << QStringLiteral("LGN"); }
    void sendTestPortNumber(int port) override { sent << QStringLiteral("TPN %1").arg(port); }
    void sendPortTestFailure(int port) override { sent << QStringLiteral("TPF %1").arg(port); }
    void sendLogoff() override { sent << QStringLiteral("LTR"); }
    QStringList sent;
};

class NetDiagnosticRunTest : public ::testing::Test, public NetDiagnosticRun::Observer {
public: // the table's steps drive the fixture
    // The firewall flag starts true in each test, so that false afterwards can only come from the
    // run storing it.
    void SetUp() override { defaults.setBool(true, NetDiagnosticRun::kFirewallKey); }

    void stateEntered(int state) override { states << state; }
    void stepEnded(Step step) override { steps << step; }
    void verdictSaved(bool firewall) override { saved << firewall; }

    // The collaborators give the run this client and store, a web request that only counts calls,
    // a submitter that keeps each NetworkInfo, the base port, the proxy rule and the fixture as
    // observer.
    std::unique_ptr<NetDiagnosticRun>
    makeRun(RecordingClient &c,
            NetDiagnosticRun::ProxyRule rule = NetDiagnosticRun::ProxyRule::ServerVersusWeb) {
        return std::make_unique<NetDiagnosticRun>(NetDiagnosticRun::Collaborators{
            c, defaults, [this] { ++webRequests; },
            [this](const NetDiagnosticRun::NetworkInfo &info) { submitted << info; },
            [] { return kBasePort; }, rule, this});
    }

    // The default reply reports success, names the server to connect to and carries the address
    // the web service saw. It is posted with no sender.
    void http(QVariantMap reply = {{"result", 0},
                                   {"serverIPAddress", "127.0.0.1"},
                                   {"serverPort", 8020},
                                   {"realIPAddress", "203.0.113.5"}}) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticHTTPNotification), nullptr,
                                                 reply);
    }
    // Unless from is given, the event appears to come from the fixture's client. The run ignores
    // events from any other controller.
    void event(int message, QVariantMap info = {}, RecordingClient *from = nullptr) {
        info.insert(netdiag::messageKey, message);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticNotification),
                                                 from ? from : &client, info);
    }
    // Web service, connection and login answered: the run tests the port.
    void reachPortTest() {
        run->start();
        http();
        event(netdiag::kConnected, {{netdiag::ipAddressKey, "203.0.113.5"}});
        event(netdiag::kPortsToTest, {{netdiag::realIPAddressKey, "203.0.113.5"}});
        ASSERT_EQ(run->record().state, NetDiagnosticRun::PortTest);
    }
    bool firewall() const { return defaults.boolForKey(NetDiagnosticRun::kFirewallKey); }

    // The standard store is shared by every test, which is why SetUp and the table loop set the
    // flag again.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    RecordingClient client;
    // Members are initialised in declaration order, so client and defaults exist before the run
    // that refers to them. The counters declared later are only reached through this when the run
    // calls back.
    std::unique_ptr<NetDiagnosticRun> run = makeRun(client);
    int webRequests = 0;
    QList<int> states;
    QList<Step> steps;
    QList<bool> saved;
    QList<NetDiagnosticRun::NetworkInfo> submitted;
};

} // namespace

TEST_F(NetDiagnosticRunTest, APassingRunWalksEveryStepAndStoresNoFirewall) {
    reachPortTest();
    event(netdiag::kPortTestSucceeded, {{netdiag::portKey, kTested}});
    // Five states entered, but four steps ended: the steps cover the web reply, the connect, the
    // login answer and the port answer.
    EXPECT_EQ(states, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(steps, (QList<Step>{Step::WebServiceAnswered, Step::Connected, Step::LoginAnswered,
                                  Step::PortAnswered}));
    // The connect target comes from the web reply, LGN follows the connect, TPN follows the login
    // answer and LTR ends the run.
    EXPECT_EQ(client.sent, (QStringList{"connect 127.0.0.1:8020", "LGN", "TPN 2001", "LTR"}));
    EXPECT_EQ(webRequests, 1);
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_FALSE(submitted[0].isFirewall);
    EXPECT_FALSE(submitted[0].isNAT);
    EXPECT_FALSE(submitted[0].isProxy);
    EXPECT_FALSE(firewall());
    EXPECT_EQ(saved, QList<bool>{false});
    EXPECT_FALSE(run->isRunning());
    EXPECT_FALSE(run->isTimerRunning());
}

// Only the cases that reached the port test submit a NetworkInfo, and only "port reached" stores
// false.
TEST_F(NetDiagnosticRunTest, TheVerdictFollowsHowFarTheRunGot) {
    struct Case {
        const char *name;
        std::function<void(NetDiagnosticRunTest &)> drive;
        bool submits;
        bool firewall; // stored; true also where it keeps the value it had
        Step last;
    };
    const Case cases[] = {
        {"web service refused",
         [](auto &t) {
             t.run->start();
             t.http({{"result", 5}});
         },
         false, true, Step::WebServiceFailed},
        {"web service silent",
         [](auto &t) {
             t.run->start();
             t.run->handleTimeout();
         },
         false, true, Step::TimedOut},
        {"server unreachable",
         [](auto &t) {
             t.run->start();
             t.http();
             t.event(netdiag::kNotConnected);
         },
         false, true, Step::NotConnected},
        {"connect stalls",
         [](auto &t) {
             t.run->start();
             t.http();
             t.run->handleTimeout();
         },
         false, true, Step::NotConnected},
        {"link lost at login",
         [](auto &t) {
             t.run->start();
             t.http();
             t.event(netdiag::kConnected);
             t.event(netdiag::kConnectionLost);
         },
         false, true, Step::LoginLost},
        {"login unanswered",
         [](auto &t) {
             t.run->start();
             t.http();
             t.event(netdiag::kConnected);
             t.run->handleTimeout();
         },
         false, true, Step::TimedOut},
        {"port reached",
         [](auto &t) {
             t.reachPortTest();
             t.event(netdiag::kPortTestSucceeded, {{netdiag::portKey, kTested}});
         },
         true, false, Step::PortAnswered},
        {"port closed",
         [](auto &t) {
             t.reachPortTest();
             t.event(netdiag::kPortTestFailed, {{netdiag::portKey, kTested}});
         },
         true, true, Step::PortFailed},
        {"port unanswered",
         [](auto &t) {
             t.reachPortTest();
             t.run->handleTimeout();
         },
         true, true, Step::PortNoResponse},
    };
    // The same run and client serve every case, so client.sent grows across cases and only its
    // last entry is checked. The flag and the result lists are reset each time.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setBool(true, NetDiagnosticRun::kFirewallKey);
        submitted.clear();
        steps.clear();
        c.drive(*this);
        EXPECT_EQ(run->record().state, NetDiagnosticRun::Results);
        EXPECT_EQ(submitted.size(), c.submits ? 1 : 0);
        if (c.submits) {
            EXPECT_EQ(submitted[0].isFirewall, c.firewall);
        }
        EXPECT_EQ(firewall(), c.firewall);
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.last(), c.last);
        // Every ending, even one that never connected, asks the client to log off last.
        EXPECT_EQ(client.sent.last(), "LTR");
        EXPECT_FALSE(run->isTimerRunning());
    }
    // The port test that got no answer told the server so.
    EXPECT_TRUE(client.sent.contains("TPF 2001"));
}

TEST_F(NetDiagnosticRunTest, EventsOutsideTheirStepAreIgnored) {
    reachPortTest();
    // Another port's result, a lost link and a late web reply leave the port test running.
    event(netdiag::kPortTestSucceeded, {{netdiag::portKey, kTested + 1}});
    event(netdiag::kConnectionLost);
    http();
    // Another window's client is none of this run's business.
    RecordingClient other;
    // Even the awaited port's success is ignored when another controller sends it.
    event(netdiag::kPortTestSucceeded, {{netdiag::portKey, kTested}}, &other);
    EXPECT_EQ(run->record().state, NetDiagnosticRun::PortTest);
    EXPECT_TRUE(run->isTimerRunning());
    // A time-out in the port test records NoAnswer and leaves the stored flag at true.
    run->handleTimeout();
    EXPECT_EQ(run->record().port2001, NetDiagnosticRun::NoAnswer);
    EXPECT_TRUE(firewall());

    // A web reply after the web step's time-out changes nothing.
    run->start();
    run->handleTimeout();
    http();
    EXPECT_EQ(run->record().state, NetDiagnosticRun::Results);
    EXPECT_FALSE(run->record().gotHTTP);
}

// With no "result" key, the reply is taken as success. The run connects to the server it names and
// keeps realIPAddress as ipAddressViaHTTP.
TEST_F(NetDiagnosticRunTest, AReplyWithoutAResultCountsAsSuccess) {
    run->start();
    http({{"serverIPAddress", "10.0.0.9"}, {"serverPort", 8030}, {"realIPAddress", "198.51.100.7"}});
    EXPECT_EQ(run->record().state, NetDiagnosticRun::Connecting);
    EXPECT_EQ(run->record().ipAddressViaHTTP, "198.51.100.7");
    EXPECT_EQ(client.sent.last(), "connect 10.0.0.9:8030");
}

TEST_F(NetDiagnosticRunTest, ABusyServerRedirectsThreeTimesThenTheLoginFails) {
    run->start();
    http();
    // Each busy report while redirects remain sends the run back to Connecting through a
    // reconnect. With the three the test's name speaks of, the fourth busy ends the run.
    for (int redirect = 0; redirect < NetDiagnosticRun::kMaxRedirects; ++redirect) {
        event(netdiag::kConnected, {{netdiag::ipAddressKey, QStringLiteral("10.0.0.%1").arg(redirect)}});
        event(netdiag::kServerBusy);
        ASSERT_EQ(run->record().state, NetDiagnosticRun::Connecting);
        EXPECT_EQ(client.sent.last(), "reconnect");
    }
    // The last connection's address is the one kept.
    event(netdiag::kConnected, {{netdiag::ipAddressKey, "10.0.0.9"}});
    EXPECT_EQ(run->record().ipAddressLocal, "10.0.0.9");
    event(netdiag::kServerBusy);
    EXPECT_EQ(run->record().state, NetDiagnosticRun::Results);
    EXPECT_EQ(steps.last(), Step::TooBusy);
    // Ending on TooBusy counts as never reaching a server, so nothing is submitted.
    EXPECT_FALSE(run->record().gotServer);
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(client.sent.count("reconnect"), NetDiagnosticRun::kMaxRedirects);
}

// networkInfo is a static function of a Record and a rule, so the verdicts can be checked without
// a run.
TEST_F(NetDiagnosticRunTest, TheTwoWindowsJudgeAProxyDifferently) {
    NetDiagnosticRun::Record record;
    record.port2001 = NetDiagnosticRun::Succeeded;
    using Rule = NetDiagnosticRun::ProxyRule;
    // Every address the same: no NAT, no proxy, by either rule.
    record.ipAddressLocal = record.ipAddressViaServer = record.ipAddressViaHTTP = "203.0.113.5";
    for (const Rule rule : {Rule::LocalVersusWeb, Rule::ServerVersusWeb}) {
        const auto info = NetDiagnosticRun::networkInfo(record, rule);
        EXPECT_FALSE(info.isNAT);
        EXPECT_FALSE(info.isProxy);
        EXPECT_FALSE(info.isFirewall);
    }
    // A private local address behind a gateway both servers see alike.
    record.ipAddressLocal = "192.168.1.4";
    // With only the local address changed, LocalVersusWeb sees the local and web addresses differ
    // and calls it a proxy. ServerVersusWeb compares the address the server saw with the one the
    // web service saw, which still match.
    EXPECT_TRUE(NetDiagnosticRun::networkInfo(record, Rule::LocalVersusWeb).isNAT);
    EXPECT_TRUE(NetDiagnosticRun::networkInfo(record, Rule::LocalVersusWeb).isProxy);
    EXPECT_FALSE(NetDiagnosticRun::networkInfo(record, Rule::ServerVersusWeb).isProxy);
    record.ipAddressViaHTTP = "198.51.100.1";
    EXPECT_TRUE(NetDiagnosticRun::networkInfo(record, Rule::ServerVersusWeb).isProxy);
    // isFirewall follows the port result: Succeeded gave false above, and Failed gives true.
    record.port2001 = NetDiagnosticRun::Failed;
    EXPECT_TRUE(NetDiagnosticRun::networkInfo(record, Rule::ServerVersusWeb).isFirewall);
}
