#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

class CaptureDevice;

// Shows the camera's settings dialog for the camera source; the window layer registers the one
// implementation. Main thread only.
class CameraSettingsPresenter : public ServiceSlot<CameraSettingsPresenter> {
public:
    virtual ~CameraSettingsPresenter() = default;

    // Modal: returns when the member closes it. Each change goes to the camera as it is made.
    virtual void runSettingsDialog(CaptureDevice &device) = 0;
    // Tells the member there is nothing to set.
    virtual void beep() = 0;
};
