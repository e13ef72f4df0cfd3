/*
 * Turns one diagnostic run's record into a short summary, NAT, firewall and proxy verdicts, and a
 * log of explanatory entries, some marked with a true flag; it also lists the name servers from
 * resolver-configuration text. forRun decides in order: a failed HTTP or server contact ends early
 * with every verdict Unknown; otherwise NAT comes from comparing the local and server-seen
 * addresses, the firewall verdict and advice from the tested port's outcome, and the proxy verdict
 * from comparing the server-seen and HTTP-seen addresses.
 */
#include "setup/NetDiagnosticResults.h"

#include <QFile>
#include <QStringList>

namespace {
// Caps the resolver file read at 64 KiB; anything past that is not parsed.
constexpr qint64 kMaxResolverBytes = 64 * 1024;
} // namespace

NetDiagnosticResults NetDiagnosticResults::forRun(const NetDiagnosticRun::Record &record,
                                                  const QString &nameServers) {
    NetDiagnosticResults results;
    results.log.append({tr("\nResults:\n")});
    // Either contact failing leaves nothing to compare, so all three verdicts are Unknown.
    if (!record.gotHTTP || !record.gotServer) {
        results.firewall = results.proxy = results.nat = tr("Unknown");
        // HTTP is checked first, so when both failed only the HTTP message appears.
        if (!record.gotHTTP) {
            results.summary =
                tr("Failed to contact HTTP server, testing aborted.  The server may be temporarily "
                   "unavailable.  Please try again later.");
            results.log.append({tr("\nFailed to contact HTTP server, testing aborted.  The server may be "
                                   "temporarily unavailable.  Please verify that you are connected to the "
                                   "Internet and try again later.\n"),
                                true});
        } else {
            results.summary =
                tr("Failed to communicate with diagnostic server, testing aborted.  The diagnostic "
                   "server may be temporarily unavailable.  Please try again later.");
            results.log.append(
                {tr("\nFailed to communicate with diagnostic server, testing aborted.  The "
                    "diagnostic server may be temporarily unavailable.  Please verify that you "
                    "are connected to the Internet and try again later.\n"),
                 true});
        }
        return results;
    }

    const QString &local = record.ipAddressLocal;
    // Matching local and server-seen addresses mean no address translation, so NAT is No and the
    // router advice is left out.
    const bool same = local == record.ipAddressViaServer;
    results.log.append(
        {tr("\nYour local address is %1, your address as seen by the rest of the world is %2, and "
            "your address as seen by our HTTP servers is %3.  Your computer is configured to use "
            "the following DNS servers: %4.\n")
             .arg(local, record.ipAddressViaServer, record.ipAddressViaHTTP, nameServers)});
    results.nat = same ? tr("No") : tr("Yes");

    const int port = record.testedPort;
    // The advice names the tested port for TCP and the voice port range for UDP.
    const QString firewallAdvice = tr("\n\nIf this computer runs a firewall, you can enable direct "
                                      "connections by allowing Orvo VideoChat "
                                      "to take TCP connections on port %1 and UDP traffic on ports %2-%3.")
                                       .arg(port)
                                       .arg(kFirstVoicePort)
                                       .arg(kLastVoicePort);
    const QString routerAdvice =
        tr("  If you have a router on your network, make sure it is configured to route TCP port %1 and UDP "
           "ports %2-%3 to your computer at %4.")
            .arg(port)
            .arg(kFirstVoicePort)
            .arg(kLastVoicePort)
            .arg(local);
    // Ends in a newline so this log entry closes like the others.
    const QString advice = firewallAdvice + (same ? QString() : routerAdvice) + QStringLiteral("\n");
    const QString relayed =
        tr("Orvo VideoChat will relay data through Merilon servers for VideoChat sessions.");

    // Succeeded gives No, Failed gives Yes, and any other outcome gives Maybe; in the last two the
    // summary and log also differ by whether the addresses matched.
    switch (record.port2001) {
    case NetDiagnosticRun::Succeeded:
        results.firewall = tr("No");
        results.summary = tr("All network connectivity tests passed.  Orvo VideoChat will use peer-to-peer "
                             "connections for VideoChat sessions.");
        results.log.append(
            {same ? tr("\nAll network connectivity tests passed.  Orvo VideoChat will use peer-to-peer "
                       "connections for VideoChat sessions.\n")
                  : tr("\nAll network connectivity tests passed.  This computer has a virtual address, but "
                       "the "
                       "gateway is routing incoming connections properly.  Orvo VideoChat will use "
                       "peer-to-peer "
                       "connections for VideoChat sessions.\n")});
        break;
    case NetDiagnosticRun::Failed:
        results.firewall = tr("Yes");
        // Without NAT the summary says data will be relayed; with NAT it points to the details
        // panel for advice instead.
        results.summary =
            same ? tr("This computer is behind a firewall.  %1").arg(relayed)
                 : tr("This computer is behind a NAT firewall.  Some capabilities will be disabled.  "
                      "See the details panel for recommendations.");
        results.log.append({(same ? tr("\nThis computer appears to be behind a firewall.  %1")
                                  : tr("\nThis computer appears to be behind a NAT firewall.  %1"))
                                .arg(relayed) +
                            advice});
        break;
    default:
        results.firewall = tr("Maybe");
        results.summary = (same ? tr("This computer may be behind a firewall.  %1")
                                : tr("This computer may be behind a NAT firewall.  %1"))
                              .arg(relayed);
        results.log.append({(same ? tr("\nThis computer may be behind a firewall.  %1")
                                  : tr("\nThis computer may be behind a NAT firewall.  %1"))
                                .arg(relayed) +
                            advice});
        break;
    }

    // Differing server-seen and HTTP-seen addresses suggest an intercepting proxy, which adds a
    // warning entry.
    if (record.ipAddressViaServer == record.ipAddressViaHTTP) {
        results.proxy = tr("No");
    } else {
        results.proxy = tr("Yes");
        results.log.append(
            {tr("\nYou appear to be connecting through an HTTP proxy server.  Your Internet "
                "Service Provider may be caching HTTP requests in order to save bandwidth.  This "
                "may cause VideoChat to work incorrectly in some cases.\n")});
    }
    return results;
}

QString NetDiagnosticResults::nameServers(const QByteArray &resolvConf) {
    QStringList servers;
    for (const QByteArray &line : resolvConf.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts.at(0) == "nameserver" && !parts.at(1).isEmpty())
            servers << QString::fromLatin1(parts.at(1));
    }
    return servers.join(QStringLiteral(", "));
}

QString NetDiagnosticResults::dnsServersString(const QString &path) {
    QFile file(path);
    // An unopenable file gives an empty string, the same as a file with no name servers.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return nameServers(file.read(kMaxResolverBytes));
}
