// A member runs the network diagnostic in the real program against the stand-in service: from the menu
// the run passes, the service hears the verdict and calls go peer to peer; from the Networking pane's
// Analyze, with the stand-in's probe failing, the verdict is a firewall and the pane says so.
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kWindow = QStringLiteral("NetworkDiagnosticWindow");
const QString kPreferences = QStringLiteral("ModalPreferencesWindow");
constexpr int kRunMs = 40000;

bool succeeded(const QJsonObject &reply) {
    return reply.value(QLatin1String("ok")).toBool();
}

class NetworkDiagnostic : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{kAlice.onService()});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
        ProgramDriver::Options options = MemberSession::optionsFor(kAlice, *standIn);
        options.defaults.insert(QStringLiteral("firewall"), firewallBefore);
        session = std::make_unique<MemberSession>(kAlice, options);
        program = &session->program();
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(session->logInTypingThePassword());
    }

    QString read(const QString &window, const char *widget) {
        return program->read(window, QLatin1String(widget)).value("value").toString();
    }
    // Presses Start and waits until the run has ended (Start comes back).
    void runTheTest() {
        ASSERT_TRUE(program->waitFor([&] {
            return program->hasWindow(QStringLiteral("Network Diagnostic"));
        })) << program->output().toStdString();
        ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("networkStart"))));
        ASSERT_TRUE(program->waitFor(
            [&] {
                return !read(kWindow, "networkSummary").isEmpty() &&
                       program->read(kWindow, QStringLiteral("networkStart")).value("enabled").toBool();
            },
            kRunMs))
            << program->output().toStdString() << standIn->logText().toStdString();
    }
    bool networkInfoSent(const char *firewall) const {
        return standIn->waitForLog([firewall](const QJsonObject &line) {
            return line.value("script") == "updateNetworkInfo" && line.value("returnCode") == 0 &&
                   line.value("fields").toObject().value("blnFirewall") == QLatin1String(firewall);
        });
    }

    bool firewallBefore = true;
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> session;
    ProgramDriver *program = nullptr;
};

// Starts with "firewall" NO.
class NetworkDiagnosticFromNo : public NetworkDiagnostic {
protected:
    NetworkDiagnosticFromNo() { firewallBefore = false; }
};

} // namespace

TEST_F(NetworkDiagnostic, ARunFromTheMenuPassesAndCallsGoPeerToPeer) {
    ASSERT_TRUE(
        succeeded(program->trigger(QStringLiteral("showNetworkDiagnosticWindow:"), kAlice.mainWindow())));
    ASSERT_NO_FATAL_FAILURE(runTheTest());
    EXPECT_TRUE(read(kWindow, "networkSummary").startsWith("All network connectivity tests passed."));
    EXPECT_EQ(read(kWindow, "networkFirewallDetected"), "No");
    EXPECT_EQ(read(kWindow, "networkNATDetected"), "No");
    // The web requests leave from the program's own address, as its other connections do.
    EXPECT_EQ(read(kWindow, "networkProxyDetected"), "No");
    // The stand-in reached the peer-link port and heard the verdict.
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("event") == "probe" && line.value("reached").toBool();
    })) << standIn->logText().toStdString();
    EXPECT_TRUE(networkInfoSent("0")) << standIn->logText().toStdString();

    // The log in the drawer, in the picture kept with the screenshots.
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("networkShowDetails"))));
    EXPECT_TRUE(
        program->read(kWindow, QStringLiteral("networkDetailsText"), QStringLiteral("plainText"))
            .value("value")
            .toString()
            .contains(QStringLiteral("Testing TCP port %1... success.").arg(program->basePort() + 1)));
    const QString screenshots =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
    QDir().mkpath(screenshots);
    const QString picture = screenshots + QStringLiteral("/network-diagnostic.png");
    ASSERT_TRUE(succeeded(program->screenshot(kWindow, picture)));
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.height(), 200); // the drawer is open
    EXPECT_TRUE(read(kWindow, "networkSummary").startsWith("All network connectivity tests passed."));

    // "firewall" is now NO: the Networking pane shows no firewall.
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showPreferencesWindow:"), kAlice.mainWindow())));
    ASSERT_TRUE(program->waitFor(
        [&] { return succeeded(program->click(kPreferences, QStringLiteral("Networking"))); }));
    EXPECT_EQ(read(kPreferences, "firewallNoteField"), "");
    EXPECT_TRUE(program->quit());
}

TEST_F(NetworkDiagnosticFromNo, AnalyzeWithAFailingProbeFindsAFirewall) {
    ASSERT_TRUE(standIn->control({{"cmd", "diagnostic"}, {"failProbe", true}}));
    ASSERT_TRUE(succeeded(program->trigger(QStringLiteral("showPreferencesWindow:"), kAlice.mainWindow())));
    ASSERT_TRUE(program->waitFor(
        [&] { return succeeded(program->click(kPreferences, QStringLiteral("Networking"))); }));
    EXPECT_EQ(read(kPreferences, "firewallNoteField"), "");
    ASSERT_TRUE(succeeded(program->click(kPreferences, QStringLiteral("analyzeButton"))));
    ASSERT_NO_FATAL_FAILURE(runTheTest());
    EXPECT_TRUE(read(kWindow, "networkSummary").startsWith("This computer is behind a firewall."));
    EXPECT_EQ(read(kWindow, "networkFirewallDetected"), "Yes");
    EXPECT_TRUE(networkInfoSent("1")) << standIn->logText().toStdString();
    // The pane, still open, follows the new verdict.
    EXPECT_TRUE(
        program->waitFor([&] { return read(kPreferences, "firewallNoteField") == "NAT/Firewall Detected"; }));
    EXPECT_TRUE(program->quit());
}
