#pragma once

#include "foundation/ServiceSlot.h"

// The web-service client as the application delegate and the session facade drive it.
class WebServiceClient : public ServiceSlot<WebServiceClient> {
public:
    virtual ~WebServiceClient() = default;
    // Fetches the list of waiting quick messages now.
    virtual void retrieveQMList() = 0;
    // The poll's fetch, which the client skips when the last list is recent.
    virtual void retrieveQMListPeriodic() = 0;
    // Sends the member's settings to the service.
    virtual void updateUserSettings() = 0;
    // The session ends: its requests are dropped and the next session has a client of its own.
    virtual void endSession() { dispose(); }
    // The program quits: the client goes.
    virtual void dispose() = 0;
};
