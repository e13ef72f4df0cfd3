#pragma once

#include <QString>

// Where the service's servers are. The built-in values are the defaults; each can be overridden
// from the environment so tests and a local stand-in service can point the client elsewhere:
// ORVO_WEB_HOST ("host" or "host:port"), ORVO_PRESENCE_HOST, ORVO_PRESENCE_PORT,
// ORVO_CONFERENCE_HOST, ORVO_CONFERENCE_PORT. An override that is not a plain host name, address
// or port is logged and ignored, so it can never reshape the URLs built from it.
class ServiceAddresses {
public:
    static QString webHost();
    static QString presenceHost();
    static quint16 presencePort();
    static QString conferenceHost();
    static quint16 conferencePort();

    static bool isValidHost(const QString &host, bool allowPort);
};
