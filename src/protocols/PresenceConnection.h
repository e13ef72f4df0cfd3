#pragma once

#include "foundation/ServiceSlot.h"

// What the login sequence asks of the presence client's owner once the service has accepted the
// member: connect to the presence server, making the client when the session has none yet.
class PresenceConnection : public ServiceSlot<PresenceConnection> {
public:
    virtual ~PresenceConnection() = default;

    virtual void connectToServer() = 0;
};
