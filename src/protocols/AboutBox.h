#pragma once

#include "foundation/ServiceSlot.h"

// The about box, as the session needs it. The set-up layer registers its implementation with
// setSharedInstance; without one, sharedInstance() is null and callers skip the call.
class AboutBox : public ServiceSlot<AboutBox> {
public:
    virtual ~AboutBox() = default;

    virtual void showWindow() = 0;
};
