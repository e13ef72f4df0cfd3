#pragma once

#include <QString>

class CaptureDevice;

// Shows the camera's settings dialog for the camera source; the window layer hands its implementation to
// the camera (VideoDigitizer::setSettingsPresenter). Main thread only.
class CameraSettingsPresenter {
public:
    virtual ~CameraSettingsPresenter() = default;

    // Modal: returns when the member closes it. Each change goes to the camera as it is made.
    virtual void runSettingsDialog(CaptureDevice &device) = 0;
    // Tells the member there is nothing to set.
    virtual void beep() = 0;
};
