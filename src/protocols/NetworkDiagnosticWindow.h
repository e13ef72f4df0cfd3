#pragma once

#include "foundation/ServiceSlot.h"

// The network diagnostic window, as the session needs it. The set-up layer registers its
// implementation with setSharedInstance; without one, sharedInstance() is null and callers skip the
// call. The diagnostic writes the global default "firewall".
class NetworkDiagnosticWindow : public ServiceSlot<NetworkDiagnosticWindow> {
public:
    virtual ~NetworkDiagnosticWindow() = default;

    virtual void showWindow() = 0;
};
