/*
 * Drives the first-time setup assistant against a local TCP server that plays the diagnostic
 * server's side, and answers the web-service step by posting its notification directly. The
 * fixture gives the controller collaborators that only count or record what they are asked, so
 * each test can check how often the web request, the submission and the login window happened. A
 * test scripts the server's replies, shows the window and moves from the opening page to the
 * connectivity page. It then feeds the web notification and waits on the event loop for Finish to
 * become enabled. The first-time and firewall defaults are reset around each test so runs don't
 * leak into each other.
 */
#include "setup/FirstTimeSetupWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/NetDiagnosticNotifications.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWizard>
#include <gtest/gtest.h>

namespace {

// Returned by the port collaborator. The scripted server listens elsewhere, on whatever free local
// port the system gives it, because listen() is called without a port.
constexpr quint16 kBasePort = 2000;

// The diagnostic server's side: it answers each message the client sends as the test says.
class ScriptedServer {
public:
    // Buffers bytes from any connection in input, cuts them into messages ended by a blank line
    // and records each one in received. When answer is set it also writes back the reply. With
    // answer unset the server takes the connection but never replies, which the failure test
    // relies on.
    ScriptedServer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
                input += peer->readAll();
                // One read can carry part of a message or several messages. For example, with
                // input "A\r\n\r\nB", "A" is taken now and "B" waits in input for the rest of its
                // bytes.
                for (qsizetype end = input.indexOf("\r\n\r\n"); end >= 0; end = input.indexOf("\r\n\r\n")) {
                    const QByteArray message = input.left(end);
                    // Adding 4 also drops the four-byte terminator, so the next search starts at
                    // the following message.
                    input.remove(0, end + 4);
                    received << message;
                    // An empty reply writes nothing, so the client gets no answer to that message.
                    if (answer) peer->write(answer(message));
                }
            });
        });
    }
    QTcpServer server;
    QByteArray input;
    QList<QByteArray> received;
    std::function<QByteArray(const QByteArray &)> answer;
};

class FirstTimeSetupTest : public ::testing::Test {
protected:
    // Each test starts with no first-time record and the firewall flag off. The first test turns
    // the flag on itself to see the run clear it.
    void SetUp() override {
        defaults.removeObject(FirstTimeSetupWindowController::kFirstTimeSetupKey);
        defaults.setBool(false, NetDiagnosticRun::kFirewallKey);
    }
    void TearDown() override {
        defaults.removeObject(FirstTimeSetupWindowController::kFirstTimeSetupKey);
        defaults.removeObject(NetDiagnosticRun::kFirewallKey);
    }

    // Apart from the defaults and the null entry, each entry only counts calls, records submitted
    // network info or returns the fixed base port.
    FirstTimeSetupWindowController::Collaborators collaborators() {
        return {defaults,
                nullptr,
                [this] { ++webRequests; },
                [this](const NetDiagnosticRun::NetworkInfo &info) { submitted << info; },
                [] { return kBasePort; },
                [this] { ++loginShown; }};
    }
    // Posts a successful web-service result that points at the scripted server's port.
    // realIPAddress defaults to the local address, so the assistant sees no proxy; any other
    // address makes it report one.
    void answerWebService(const char *realAddress = "127.0.0.1") {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticHTTPNotification), nullptr,
                                                 {{"result", 0},
                                                  {"serverIPAddress", "127.0.0.1"},
                                                  {"serverPort", server.server.serverPort()},
                                                  {"realIPAddress", realAddress}});
    }
    // A missing label yields "(none)", so a failed comparison prints something readable instead of
    // dereferencing null.
    QString text(const char *name) {
        auto *label = controller.window()->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("(none)");
    }
    QAbstractButton *button(QWizard::WizardButton which) { return controller.window()->button(which); }
    // Shows the assistant and goes from the opening page to the test.
    void startTheTest() {
        controller.showWindow();
        EXPECT_EQ(controller.window()->currentId(), FirstTimeSetupWindowController::OpeningPage);
        controller.next();
        EXPECT_EQ(controller.window()->currentId(), FirstTimeSetupWindowController::ConnectivityPage);
    }
    bool finishEnabled() { return button(QWizard::FinishButton)->isEnabled(); }

    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    ScriptedServer server;
    int webRequests = 0;
    int loginShown = 0;
    QList<NetDiagnosticRun::NetworkInfo> submitted;
    // Declared last because members are built in declaration order. The collaborators capture this
    // and use defaults, the counters and submitted, which must already exist.
    FirstTimeSetupWindowController controller{collaborators()};
};

} // namespace

TEST_F(FirstTimeSetupTest, ARunThatReachesThePortVerifiesDirectConnectionsAndFinishes) {
    server.answer = [&](const QByteArray &message) -> QByteArray {
        if (message == "LGN") return "PTT;2;2001;2020;127.0.0.1\r\n\r\n";
        if (message == "TPN;2001") return "PTS;2001\r\n\r\n";
        return {};
    };
    // Turned on first, so the later assertion shows the run cleared it rather than that it was
    // never set.
    defaults.setBool(true, NetDiagnosticRun::kFirewallKey);
    startTheTest();
    EXPECT_EQ(webRequests, 1);
    EXPECT_EQ(text("networkText"), "Verifying connectivity (1 of 4)...");
    EXPECT_FALSE(button(QWizard::CancelButton)->isEnabled());
    EXPECT_FALSE(finishEnabled());
    // Neither the close box nor Cancel ends the assistant while it runs.
    EXPECT_FALSE(controller.window()->close());
    controller.cancel();
    EXPECT_TRUE(controller.window()->isVisible());

    answerWebService();
    // qWaitFor keeps the event loop turning for up to 30 s, so socket traffic and the run's steps
    // can proceed. On failure the last status text is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isFinishEnabled(); }, 30000))
        << text("networkText").toStdString();
    EXPECT_EQ(text("networkText"), "Verified - able to make direct connections.");
    EXPECT_TRUE(finishEnabled());
    EXPECT_TRUE(controller.window()->findChild<QLabel *>("setupNextText")->isVisibleTo(controller.window()));
    EXPECT_FALSE(defaults.boolForKey(NetDiagnosticRun::kFirewallKey));
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_FALSE(submitted[0].isFirewall);
    // The assistant's proxy rule: the local address against the web server's view.
    EXPECT_FALSE(submitted[0].isProxy);
    // This message reaches the server after Finish is already enabled, so it has to be waited for
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.received.contains("LTR"); }, 30000));

    EXPECT_EQ(loginShown, 0);
    EXPECT_FALSE(defaults.boolForKey(FirstTimeSetupWindowController::kFirstTimeSetupKey));
    // Only Finish stores the first-time record and opens the login window, after which the
    // assistant hides.
    button(QWizard::FinishButton)->click();
    EXPECT_TRUE(defaults.boolForKey(FirstTimeSetupWindowController::kFirstTimeSetupKey));
    EXPECT_EQ(loginShown, 1);
    EXPECT_FALSE(controller.window()->isVisible());
}

TEST_F(FirstTimeSetupTest, APortTestWithoutAnAnswerFindsAFirewallAndTheProxyComparesLocalWithWeb) {
    server.answer = [&](const QByteArray &message) -> QByteArray {
        if (message == "LGN") return "PTT;2;2001;2020;127.0.0.1\r\n\r\n";
        return {};
    };
    startTheTest();
    answerWebService("203.0.113.9"); // the web server saw another address: a proxy
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.contains("TPN;2001"); }, 30000));
    EXPECT_EQ(text("networkText"), "Verifying connectivity (4 of 4)...");
    // Called directly so the test need not wait for the real timer. The server was scripted to
    // stay silent on this message.
    controller.run()->handleTimeout(); // the port test's time-out
    EXPECT_EQ(text("networkText"), "Verified - NAT/firewall detected.");
    EXPECT_TRUE(defaults.boolForKey(NetDiagnosticRun::kFirewallKey));
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_TRUE(submitted[0].isFirewall);
    EXPECT_TRUE(submitted[0].isProxy);
    EXPECT_FALSE(submitted[0].isNAT);
    EXPECT_TRUE(finishEnabled());
}

TEST_F(FirstTimeSetupTest, AFailedStepKeepsTheFirewallSubmitsNothingAndStillFinishes) {
    startTheTest();
    // A non-zero result ends the run at once: nothing is submitted, the firewall flag is left as
    // it was, and Finish rather than Cancel is the way out.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticHTTPNotification), nullptr,
                                             {{"result", 3}});
    EXPECT_EQ(text("networkText"), "Could not verify connectivity.");
    EXPECT_FALSE(defaults.boolForKey(NetDiagnosticRun::kFirewallKey));
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_TRUE(finishEnabled());
    EXPECT_FALSE(button(QWizard::CancelButton)->isEnabled());

    // A diagnostic server that never answers the connection: the step's own timer ends the run too.
    FirstTimeSetupWindowController second{collaborators()};
    second.showWindow();
    second.next();
    answerWebService();
    // The server has no answer set in this test, so nothing comes back and the run is still
    // Connecting until its timeout is fired.
    EXPECT_EQ(second.run()->record().state, NetDiagnosticRun::Connecting);
    second.run()->handleTimeout();
    EXPECT_TRUE(second.isFinishEnabled());
    EXPECT_EQ(second.window()->findChild<QLabel *>("networkText")->text(), "Could not verify connectivity.");
}

TEST_F(FirstTimeSetupTest, CancelBeforeTheTestClosesWithoutStoringAnything) {
    controller.showWindow();
    EXPECT_TRUE(button(QWizard::CancelButton)->isEnabled());
    controller.cancel();
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(webRequests, 0);
    // Uses hasStoredValue rather than a false read, because cancelling must leave no record at
    // all, not a record set to false.
    EXPECT_FALSE(defaults.hasStoredValue(FirstTimeSetupWindowController::kFirstTimeSetupKey));
    EXPECT_EQ(loginShown, 0);
}
