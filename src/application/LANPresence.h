#pragma once

#include "foundation/ServiceSlot.h"

// Publishing and browsing members on the local network.
class LANPresence : public ServiceSlot<LANPresence> {
public:
    virtual ~LANPresence() = default;
    // Publishes the member unless invisible or switched off; withdraws otherwise.
    virtual void startOrStopBroadcasting() = 0;
    virtual void startListening() = 0;
    virtual void stopBroadcasting() = 0;
    virtual void stopListening() = 0;
    virtual void dispose() = 0;
};
