#pragma once

#include "foundation/ServiceSlot.h"

#include <QtGlobal>

// What the web-service client and the presence cache ask of the presence client's owner: connect to
// the presence server once the service has accepted the member (making the client when the session
// has none yet), and ask the server about members. Asking without a connected client sends nothing.
class PresenceConnection : public ServiceSlot<PresenceConnection> {
public:
    virtual ~PresenceConnection() = default;

    virtual void connectToServer() = 0;
    // The states of all pals (after the pal list changed).
    virtual void checkPals() {}
    // One member's addresses and state.
    virtual void checkUser(qint32) {}
};
