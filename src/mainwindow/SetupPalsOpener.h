#pragma once

#include "foundation/ServiceSlot.h"

// The Setup Pals window, filled when it is built; main thread only.
class SetupPalsOpener : public ServiceSlot<SetupPalsOpener> {
public:
    virtual ~SetupPalsOpener() = default;
    virtual void showWindow() = 0;
    virtual void dispose() = 0;
};
