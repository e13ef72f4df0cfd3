#pragma once

#include <QList>
#include <QString>

class QObject;
class VCDataClientController;

// What the in-call chat needs of the call: this side's role, the links of the participants in slot order,
// and sending a line over one of them. The live one speaks for the current call session.
class InCallChatTransport {
public:
    // The links of one participant; either may be none.
    struct Route {
        VCDataClientController *peerLink = nullptr;
        QObject *nodeLink = nullptr;
    };

    virtual ~InCallChatTransport() = default;
    virtual bool isHosting() const = 0;
    virtual QList<Route> routes() const = 0;
    virtual void sendOverPeerLink(VCDataClientController *link, const QString &text, const QString &from) = 0;
    virtual void sendOverNodeLink(QObject *node, const QString &text, const QString &name) = 0;
};
