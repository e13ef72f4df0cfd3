#pragma once

#include <QString>

class CaptureDevice;

// Shows the camera's settings dialog for the camera source; the window layer registers the one
// implementation. Main thread only.
class CameraSettingsPresenter {
public:
    static CameraSettingsPresenter *sharedInstance() { return s_instance; }
    static void setSharedInstance(CameraSettingsPresenter *presenter) { s_instance = presenter; }
    virtual ~CameraSettingsPresenter() {
        if (s_instance == this) s_instance = nullptr;
    }

    // Modal: returns when the member closes it. Each change goes to the camera as it is made.
    virtual void runSettingsDialog(CaptureDevice &device) = 0;
    // Tells the member there is nothing to set.
    virtual void beep() = 0;

private:
    inline static CameraSettingsPresenter *s_instance = nullptr;
};
