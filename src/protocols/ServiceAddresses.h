#pragma once

#include <QString>

// Where the service's servers are. The built-in values are the defaults; each can be overridden
// from the environment so tests and a local stand-in service can point the client elsewhere:
// ORVO_WEB_HOST ("host" or "host:port"), ORVO_PRESENCE_HOST, ORVO_PRESENCE_PORT,
// ORVO_CONFERENCE_HOST, ORVO_CONFERENCE_PORT. An override that is not a plain host name, address
// or port is logged and ignored, so it can never reshape the URLs built from it.
// ORVO_LOCAL_IP names this machine's own address for the program's connections, listeners and
// voice sockets (so that two copies can run on one host, say on 127.0.0.2 and 127.0.0.3); it
// must be an IP address and is empty by default, leaving the choice to the system.
// ORVO_LAN_SERVICE_TYPE replaces the DNS service discovery type members announce themselves under on
// the local network ("_orvo-vc._tcp."), so copies of the program can meet in a group of their own; it
// must be a service type ("_name._tcp." with up to 15 letters, digits and hyphens).
class ServiceAddresses {
public:
    static QString localAddress();

    static QString webHost();
    static QString presenceHost();
    static quint16 presencePort();
    static QString conferenceHost();
    static quint16 conferencePort();
    static QString lanServiceType();
    // The home directory servers a new account can choose: ORVO_DIRECTORY_HOST and
    // ORVO_SECOND_DIRECTORY_HOST, each "host" or "host:port" (every choice on that host at that port).
    static QString firstDirectoryHost();
    static QString secondDirectoryHost();

    static bool isValidHost(const QString &host, bool allowPort);
};
