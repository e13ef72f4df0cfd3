/*
 * Checks how NetDiagnosticResults::forRun turns a finished diagnostic record and a DNS server
 * string into firewall, NAT and proxy verdicts, a summary and a log of paragraphs, and how
 * nameServers picks addresses out of resolv.conf text. A helper builds a record where both the
 * HTTP and server steps answered with matching outside addresses, so each case varies only the
 * local address and the port-test outcome. Another helper joins the log paragraphs into one string
 * for the text checks.
 */
#include "setup/NetDiagnosticResults.h"

#include <gtest/gtest.h>

namespace {

// Builds a record in the Results state where both steps answered and both outside addresses agree;
// only the local address and the outcome stored in port2001 vary between cases.
NetDiagnosticRun::Record finished(const QString &local, int port2001) {
    NetDiagnosticRun::Record record;
    record.state = NetDiagnosticRun::Results;
    record.gotHTTP = record.gotServer = true;
    record.ipAddressLocal = local;
    record.ipAddressViaServer = record.ipAddressViaHTTP = QStringLiteral("203.0.113.5");
    // port2001 holds an outcome value (Succeeded, Failed or NoAnswer) rather than a port number,
    // while testedPort is the port the log and advice report.
    record.port2001 = port2001;
    record.testedPort = 2001;
    return record;
}

// Concatenates paragraph texts with no separator, so every newline checked below must come from
// the paragraphs themselves.
QString logText(const NetDiagnosticResults &results) {
    QString text;
    for (const auto &paragraph : results.log)
        text += paragraph.text;
    return text;
}

} // namespace

TEST(NetDiagnosticResultsTest, TheVerdictAndAdviceFollowThePortTestAndTheAddresses) {
    const QString pub = QStringLiteral("203.0.113.5");
    const QString priv = QStringLiteral("192.168.1.4");
    // Each case pairs a local address and port outcome with the expected verdict strings, the
    // start of the summary and a sentence the log must hold; in these cases the NAT verdict is Yes
    // exactly when the local address is the private one.
    const struct {
        const char *name;
        QString local;
        int port;
        QString firewall, nat, summaryStart, logHolds;
        bool router; // the advice names the router and the local address
    } cases[] = {
        {"passed", pub, NetDiagnosticRun::Succeeded, "No", "No", "All network connectivity tests passed.",
         "\nAll network connectivity tests passed.  Orvo VideoChat will use peer-to-peer", false},
        {"passed behind NAT", priv, NetDiagnosticRun::Succeeded, "No", "Yes",
         "All network connectivity tests passed.",
         "This computer has a virtual address, but the gateway is routing incoming connections properly.",
         false},
        {"firewall", pub, NetDiagnosticRun::Failed, "Yes", "No", "This computer is behind a firewall.",
         "This computer appears to be behind a firewall.", false},
        {"NAT firewall", priv, NetDiagnosticRun::Failed, "Yes", "Yes",
         "This computer is behind a NAT firewall.", "This computer appears to be behind a NAT firewall.",
         true},
        {"maybe", pub, NetDiagnosticRun::NoAnswer, "Maybe", "No", "This computer may be behind a firewall.",
         "This computer may be behind a firewall.", false},
        {"maybe NAT", priv, NetDiagnosticRun::NoAnswer, "Maybe", "Yes",
         "This computer may be behind a NAT firewall.", "This computer may be behind a NAT firewall.", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NetDiagnosticResults results =
            NetDiagnosticResults::forRun(finished(c.local, c.port), "9.9.9.9");
        EXPECT_EQ(results.firewall, c.firewall);
        EXPECT_EQ(results.nat, c.nat);
        EXPECT_EQ(results.proxy, "No");
        EXPECT_TRUE(results.summary.startsWith(c.summaryStart)) << results.summary.toStdString();
        const QString log = logText(results);
        EXPECT_TRUE(log.startsWith("\nResults:\n\nYour local address is " + c.local +
                                   ", your address as seen by the rest of the world is 203.0.113.5, and your "
                                   "address as seen by our HTTP servers is 203.0.113.5.  Your computer is "
                                   "configured to use the following DNS servers: 9.9.9.9.\n"))
            << log.toStdString();
        EXPECT_TRUE(log.contains(c.logHolds));
        // Firewall advice appears whenever the port test did not succeed, NoAnswer included, while
        // the router advice quoting the local address appears only in the two cases flagged
        // router.
        const bool advised = c.port != NetDiagnosticRun::Succeeded;
        // This computer's firewall, TCP base port + 1 and the voice's UDP ports.
        EXPECT_EQ(
            log.contains("If this computer runs a firewall, you can enable direct connections by allowing "
                         "Orvo VideoChat to take TCP connections on port 2001 and UDP traffic on ports "
                         "2020-2025."),
            advised);
        EXPECT_EQ(
            log.contains("make sure it is configured to route TCP port 2001 and UDP ports 2020-2025 to your "
                         "computer at 192.168.1.4."),
            c.router);
        EXPECT_TRUE(log.endsWith('\n'));
        // No paragraph of a finished run is marked as an alert; alerts show up only for aborted
        // steps, as the next test checks.
        for (const auto &paragraph : results.log)
            EXPECT_FALSE(paragraph.alert);
    }
}

TEST(NetDiagnosticResultsTest, AProxyAndFailedStepsAreTold) {
    NetDiagnosticRun::Record record = finished(QStringLiteral("203.0.113.5"), NetDiagnosticRun::Succeeded);
    // The HTTP servers seeing a different address from the diagnostic server turns the proxy
    // verdict to Yes and puts the proxy paragraph last in the log.
    record.ipAddressViaHTTP = QStringLiteral("198.51.100.1");
    NetDiagnosticResults results = NetDiagnosticResults::forRun(record, {});
    EXPECT_EQ(results.proxy, "Yes");
    EXPECT_TRUE(
        results.log.last().text.startsWith("\nYou appear to be connecting through an HTTP proxy server."));

    // Without a server answer all three verdicts fall back to Unknown, and the log holds just two
    // paragraphs, the second flagged as an alert.
    record.gotServer = false;
    results = NetDiagnosticResults::forRun(record, {});
    EXPECT_EQ(results.firewall, "Unknown");
    EXPECT_EQ(results.proxy, "Unknown");
    EXPECT_EQ(results.nat, "Unknown");
    EXPECT_TRUE(results.summary.startsWith("Failed to communicate with diagnostic server, testing aborted."));
    ASSERT_EQ(results.log.size(), 2);
    EXPECT_TRUE(results.log[1].alert);

    // With gotHTTP also false the summary names the HTTP step instead, so the HTTP failure is
    // reported in preference to the server one.
    record.gotHTTP = false;
    results = NetDiagnosticResults::forRun(record, {});
    EXPECT_TRUE(results.summary.startsWith("Failed to contact HTTP server, testing aborted."));
    EXPECT_TRUE(results.log[1].text.contains("Please verify that you are connected to the Internet"));
    EXPECT_TRUE(results.log[1].alert);
}

TEST(NetDiagnosticResultsTest, ListsOnlyWellFormedNameServerLines) {
    // Only lines with a single space after nameserver and exactly one address count: the tab,
    // double-space and trailing-word lines are dropped, the IPv6 address is kept, and results are
    // joined with a comma and space in file order.
    const QByteArray resolvConf = "# generated\n"
                                  "nameserver 192.0.2.53\n"
                                  "nameserver\t192.0.2.54\n"
                                  "nameserver  192.0.2.55\n"
                                  "search example.org\n"
                                  "nameserver 2001:db8::1\n"
                                  "nameserver 192.0.2.56 extra\n";
    EXPECT_EQ(NetDiagnosticResults::nameServers(resolvConf), "192.0.2.53, 2001:db8::1");
    // A file that cannot be read yields an empty string rather than an error.
    EXPECT_EQ(NetDiagnosticResults::dnsServersString(QStringLiteral("/nonexistent/resolv.conf")), "");
}
