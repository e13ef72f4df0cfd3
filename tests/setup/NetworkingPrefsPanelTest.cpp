/*
 * Tests NetworkingPrefsPanel through the PaneFixture's session and defaults. The fixture's
 * collaborators let each test say whether the presence and directory servers are up, which ports
 * another program holds and which base ports fail when applied, and they count diagnostic
 * requests. Tests cover the base port range check, status labels refreshed on the networking-state
 * notice, the port-in-use alerts at validation and at save, and opening the diagnostic.
 */
#include "setup/NetworkingPrefsPanel.h"
#include "platform/NotificationCenter.h"
#include "protocols/DTSNotifications.h"
#include "setup/PaneFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class NetworkingPane : public PaneFixture {
protected:
    // Read by the callbacks at each refresh, so a test can flip them between notices.
    bool presenceUp = true;
    bool directoryUp = false;
    // Every base port the pane applies, in order.
    QList<int> basePorts;
    QList<int> busy;       // their next port is taken
    QList<int> takenLater; // taken between the check and the save
    int analyzed = 0;

    // Collaborator order: fixture services, presence up, directory up, applying a base port
    // (recorded, failing for ports in takenLater), checking a port is free (failing for ports in
    // busy), and the analyze request; setupPreferenceData loads the fields before the tests read
    // them.
    std::unique_ptr<NetworkingPrefsPanel> makePane() {
        auto pane = std::make_unique<NetworkingPrefsPanel>(NetworkingPrefsPanel::Collaborators{
            services(), [this] { return presenceUp; }, [this] { return directoryUp; },
            [this](int port) {
                basePorts << port;
                return !takenLater.contains(port);
            },
            [this](int port) { return !busy.contains(port); }, [this] { ++analyzed; }});
        pane->setupPreferenceData();
        return pane;
    }
    static QString text(NetworkingPrefsPanel &pane, const char *name) {
        return control<QLabel>(pane, name)->text();
    }
    static QString image(NetworkingPrefsPanel &pane, const char *name) {
        // The status icon is read through its statusImage property name rather than from the
        // pixmap.
        return control<QLabel>(pane, name)->property("statusImage").toString();
    }
};

} // namespace

TEST(NetworkingPaneChecks, BasePortsFrom1024To65534) {
    const struct {
        const char *text;
        bool valid;
    } cases[] = {{"1023", false},  {"1024", true},   {"2000", true}, {"65534", true},
                 {"65535", false}, {"65536", false}, {"", false},    {"port", false}};
    // Valid base ports run from 1024 to 65534, leaving 65535 for the port after the base; empty
    // and non-numeric text are invalid.
    for (const auto &c : cases)
        EXPECT_EQ(NetworkingPrefsPanel::isValidBasePort(QLatin1String(c.text)), c.valid) << c.text;
}

TEST_F(NetworkingPane, StatusFollowsTheServersLiveAndTheNATLine) {
    logIn();
    session.setRealIPAddress(QStringLiteral("203.0.113.7"));
    session.setLocalIPAddress(QStringLiteral("203.0.113.7"));
    defaults.setBool(true, NetworkingPrefsPanel::kFirewallKey);
    auto pane = makePane();
    pane->paneView()->show();
    EXPECT_EQ(control<QLineEdit>(*pane, "addressField")->text(), "203.0.113.7");
    // While the local and real addresses match, the NAT address row stays hidden; it shows with
    // the local address once they differ.
    EXPECT_FALSE(control<QLabel>(*pane, "natAddressTitle")->isVisible());
    // The note follows the firewall default, not the addresses.
    EXPECT_EQ(text(*pane, "firewallNoteField"), "NAT/Firewall Detected");
    EXPECT_EQ(text(*pane, "presenceStatusField"), "OK");
    EXPECT_EQ(image(*pane, "presenceStatusImage"), "NetworkStatusOnline");
    EXPECT_EQ(text(*pane, "directoryStatusField"), "Not connected");

    // The pane rereads the callbacks and the session on the networking-state notice.
    presenceUp = false;
    session.setLocalIPAddress(QStringLiteral("192.168.1.4"));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetworkingStateNotification));
    EXPECT_EQ(text(*pane, "presenceStatusField"), "Not connected");
    EXPECT_EQ(image(*pane, "presenceStatusImage"), "NetworkStatusOffline");
    EXPECT_TRUE(control<QLabel>(*pane, "natAddressTitle")->isVisible());
    EXPECT_EQ(control<QLineEdit>(*pane, "natAddressField")->text(), "192.168.1.4");
}

TEST_F(NetworkingPane, OutsideASessionTheBasePortStillChangesAndIsChecked) {
    defaults.setInteger(2000, NetworkingPrefsPanel::kBasePortKey);
    defaults.setBool(true, NetworkingPrefsPanel::kFirewallKey);
    auto pane = makePane();
    EXPECT_EQ(text(*pane, "firewallNoteField"), "NAT/Firewall Detected");
    // Outside a session the presence field stays empty and the local-network checkbox is disabled.
    EXPECT_TRUE(text(*pane, "presenceStatusField").isEmpty());
    EXPECT_FALSE(control<QCheckBox>(*pane, "showOnLocalNetworkCheckbox")->isEnabled());
    EXPECT_EQ(control<QLineEdit>(*pane, "basePortField")->text(), "2000");

    control<QLineEdit>(*pane, "basePortField")->setText(QStringLiteral("65535"));
    EXPECT_FALSE(pane->validatePreferenceData());
    control<QLineEdit>(*pane, "basePortField")->setText(QStringLiteral("3000"));
    ASSERT_TRUE(pane->validatePreferenceData());
    pane->savePreferenceData();
    // Saving applies the new base port once and, outside a session, stores no showOnRendezvous
    // value.
    EXPECT_EQ(basePorts, QList<int>{3000});
    EXPECT_EQ(stored(session.userDefaultsKey(userkeys::showOnRendezvous)), "");
}

namespace {
// Closes the visible alert of that title, wherever it shows, and answers its text; empty when none shows.
QString takeAlert(const QString &title) {
    // Scans every application widget because the alert may have no parent the test holds; done(0)
    // closes it so later checks start with none showing.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget);
            box && box->isVisible() && box->text() == title) {
            box->done(0);
            return box->informativeText();
        }
    return {};
}
} // namespace

// A base port whose next port another program holds is refused in the pane, and the listener stays;
// one taken between the check and the save still leaves the old port and says so.
TEST_F(NetworkingPane, ABasePortWhoseNextPortIsTakenIsRefusedWithAnAlert) {
    defaults.setInteger(2000, NetworkingPrefsPanel::kBasePortKey);
    busy << 2000 << 3000; // 2001 is the program's own listener
    takenLater << 3100;
    auto pane = makePane();
    pane->paneView()->show();
    auto *field = control<QLineEdit>(*pane, "basePortField");
    field->setText(QStringLiteral("3000"));
    // The free-port check refuses 3000, so validation fails, an alert naming 3001 shows, and
    // nothing is applied.
    EXPECT_FALSE(pane->validatePreferenceData());
    EXPECT_TRUE(takeAlert("Base Port In Use").contains("3001"));
    EXPECT_TRUE(basePorts.isEmpty());

    field->setText(QStringLiteral("2000"));
    // Going back to the stored base port skips the check even though 2000 is listed as busy.
    EXPECT_TRUE(pane->validatePreferenceData()) << "the port in use is checked only when it changes";

    field->setText(QStringLiteral("3100"));
    // 3100 passes the check but the apply callback refuses it at save, so the attempt is recorded
    // and an alert naming 3101 follows.
    ASSERT_TRUE(pane->validatePreferenceData());
    pane->savePreferenceData();
    EXPECT_EQ(basePorts, QList<int>{3100});
    EXPECT_TRUE(takeAlert("Base Port In Use").contains("3101"));
}

TEST_F(NetworkingPane, AnalyzeOpensTheNetworkDiagnosticAndANewVerdictShows) {
    defaults.setBool(false, NetworkingPrefsPanel::kFirewallKey);
    auto pane = makePane();
    // With the firewall default false the note is empty.
    EXPECT_EQ(text(*pane, "firewallNoteField"), "");
    auto *analyze = control<QPushButton>(*pane, "analyzeButton");
    ASSERT_TRUE(analyze);
    ASSERT_TRUE(analyze->isEnabled());
    // Clicking Analyze only calls the collaborator; the verdict arrives later with the notice.
    analyze->click();
    EXPECT_EQ(analyzed, 1);
    // The diagnostic's verdict comes with the networking-state notice.
    defaults.setBool(true, NetworkingPrefsPanel::kFirewallKey);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetworkingStateNotification));
    EXPECT_EQ(text(*pane, "firewallNoteField"), "NAT/Firewall Detected");
}
