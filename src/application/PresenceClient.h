#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// The presence and signalling client as the application delegate and the session facade drive it.
class PresenceClient : public ServiceSlot<PresenceClient> {
public:
    virtual ~PresenceClient() = default;
    virtual void sendStateChange() = 0;
    // Reconnects, so that the login carries the current base port.
    virtual void reconnect() = 0;
    // Call invitations relayed through the presence server: peer to peer with this side's voice
    // port, or hosted on the relay node at ipAddress:port.
    virtual void sendInvitation(qint32 userID, const QString &name, quint16 voicePort) = 0;
    virtual void sendHostedVideochatInvitation(qint32 userID, const QString &name, const QString &ipAddress,
                                               qint64 port) = 0;
    virtual void dispose() = 0;
};
