#pragma once

#include "session/ServiceSlot.h"

class QWidget;

// The camera as the main window's self view needs it, filled by the media subsystem; without one the
// self view shows "No Video". Main thread only.
class SelfViewCamera : public ServiceSlot<SelfViewCamera> {
public:
    virtual ~SelfViewCamera() = default;
    virtual void setIsPaused(bool paused) = 0;
};
