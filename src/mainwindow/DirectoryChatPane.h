#pragma once

#include "foundation/ServiceSlot.h"

// The directory text chat as the main window needs it, filled by the community subsystem; main thread
// only.
class DirectoryChatPane : public ServiceSlot<DirectoryChatPane> {
public:
    virtual ~DirectoryChatPane() = default;
    // Closes the chat's overlay window when it is shown.
    virtual void deactivateChat() = 0;
};
