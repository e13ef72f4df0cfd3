#pragma once

#include "foundation/ServiceSlot.h"

// The login window as the application delegate and the session facade show and dispose it.
// Filled by the login window; main thread only.
class LoginWindowOpener : public ServiceSlot<LoginWindowOpener> {
public:
    virtual ~LoginWindowOpener() = default;
    virtual void showWindow() = 0;
    virtual void dispose() = 0;
};
