/*
 * Reads each server setting from its environment variable, trimmed. It falls back to the built-in
 * value when the variable is empty or fails the checks, and logs every rejected value under a
 * config prefix. Each call reads the environment again; only the compiled patterns are kept
 * between calls.
 */
#include "protocols/ServiceAddresses.h"

#include "platform/Log.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {
// One host setting: its variable, its built-in host, and whether a trailing ":port" is accepted.
// Only the web and the two directory hosts accept one.
struct HostEntry {
    const char *variable;
    const char *builtIn;
    bool allowPort;
};
// One port setting: its variable and its built-in port.
struct PortEntry {
    const char *variable;
    quint16 builtIn;
};

constexpr HostEntry kWebHost{"ORVO_WEB_HOST", "www.orvovideochat.com", true};
constexpr HostEntry kPresenceHost{"ORVO_PRESENCE_HOST", "dts.orvovideochat.com", false};
constexpr HostEntry kConferenceHost{"ORVO_CONFERENCE_HOST", "conference.orvovideochat.com", false};
constexpr HostEntry kFirstDirectoryHost{"ORVO_DIRECTORY_HOST", "directory1.orvovideochat.com", true};
constexpr HostEntry kSecondDirectoryHost{"ORVO_SECOND_DIRECTORY_HOST", "directory2.orvovideochat.com", true};
constexpr PortEntry kPresencePort{"ORVO_PRESENCE_PORT", 2018};
constexpr PortEntry kConferencePort{"ORVO_CONFERENCE_PORT", 5061};

void logIgnored(const char *variable) {
    Log::line(QStringLiteral("[Config]"),
              QStringLiteral("ignoring %1: not a host or port").arg(QLatin1String(variable)));
}

QString host(const HostEntry &entry) {
    // Trimming makes a value of only spaces count as unset, so it gets the built-in value without
    // a log line.
    const QString value = qEnvironmentVariable(entry.variable).trimmed();
    if (value.isEmpty()) return QString::fromLatin1(entry.builtIn);
    if (!ServiceAddresses::isValidHost(value, entry.allowPort)) {
        logIgnored(entry.variable);
        return QString::fromLatin1(entry.builtIn);
    }
    return value;
}

quint16 port(const PortEntry &entry) {
    const QString value = qEnvironmentVariable(entry.variable).trimmed();
    if (value.isEmpty()) return entry.builtIn;
    bool ok = false;
    // A value that is not a whole number, or is 0 or above 65535, is refused: "70000" falls back
    // to the built-in port.
    const uint number = value.toUInt(&ok);
    if (!ok || number == 0 || number > 65535) {
        logIgnored(entry.variable);
        return entry.builtIn;
    }
    return quint16(number);
}
} // namespace

bool ServiceAddresses::isValidHost(const QString &host, bool allowPort) {
    // Accepts either a name that starts and ends with a letter or digit and has only letters,
    // digits, dots and hyphens between (one character alone passes), or a bracketed run of hex
    // digits, colons and dots.
    static const QRegularExpression name(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])$"));
    QString hostPart = host;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // A port is split off at the last colon only when that colon is not the first character and no
    // ']' follows it. For "[::1]:8080" the ']' comes before the colon, so 8080 is checked. For
    // "[::1]" a ']' follows the last colon, so the whole text goes to the pattern. Without
    // allowPort, "host:80" fails because the name pattern has no colon.
    if (allowPort && colon > 0 && host.indexOf(QLatin1Char(']'), colon) < 0) {
        bool ok = false;
        const uint number = host.mid(colon + 1).toUInt(&ok);
        // An empty or non-numeric port such as in "host:" makes the whole value invalid rather
        // than being dropped.
        if (!ok || number == 0 || number > 65535) return false;
        hostPart = host.left(colon);
    }
    return name.match(hostPart).hasMatch();
}

QString ServiceAddresses::localAddress() {
    const QString value = qEnvironmentVariable("ORVO_LOCAL_IP").trimmed();
    if (value.isEmpty()) return QString();
    // Only a literal address parses, so a host name such as "localhost" is refused.
    if (QHostAddress(value).isNull()) {
        Log::line(QStringLiteral("[Config]"), QStringLiteral("ignoring ORVO_LOCAL_IP: not an IP address"));
        return QString();
    }
    return value;
}

QString ServiceAddresses::firstDirectoryHost() {
    return host(kFirstDirectoryHost);
}
QString ServiceAddresses::secondDirectoryHost() {
    return host(kSecondDirectoryHost);
}

QString ServiceAddresses::webHost() {
    return host(kWebHost);
}
QString ServiceAddresses::presenceHost() {
    return host(kPresenceHost);
}
quint16 ServiceAddresses::presencePort() {
    return port(kPresencePort);
}
QString ServiceAddresses::conferenceHost() {
    return host(kConferenceHost);
}
quint16 ServiceAddresses::conferencePort() {
    return port(kConferencePort);
}

QString ServiceAddresses::lanServiceType() {
    static const QString builtIn = QStringLiteral("_orvo-vc._tcp.");
    const QString value = qEnvironmentVariable("ORVO_LAN_SERVICE_TYPE").trimmed();
    if (value.isEmpty()) return builtIn;
    static const QRegularExpression type(
        QStringLiteral("^_[A-Za-z0-9](?:[A-Za-z0-9-]{0,14})\\._(?:tcp|udp)\\.?$"));
    if (!type.match(value).hasMatch()) {
        Log::line(QStringLiteral("[Config]"),
                  QStringLiteral("ignoring ORVO_LAN_SERVICE_TYPE: not a service type"));
        return builtIn;
    }
    return value;
}
