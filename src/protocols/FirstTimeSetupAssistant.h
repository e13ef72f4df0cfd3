#pragma once

#include "foundation/ServiceSlot.h"

// The first-run assistant, as the session needs it. The set-up layer registers its implementation
// with setSharedInstance (making the window on first show); without one, sharedInstance() is null
// and callers skip the call. When the assistant finishes it stores the global default
// "firstTimeSetup" = YES and shows the login window.
class FirstTimeSetupAssistant : public ServiceSlot<FirstTimeSetupAssistant> {
public:
    virtual ~FirstTimeSetupAssistant() = default;

    virtual void showWindow() = 0;
};
