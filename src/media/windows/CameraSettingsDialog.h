#pragma once

#include "media/CameraSettingsPresenter.h"

#include <QDialog>
#include <memory>

class CaptureDevice;

// The camera's settings dialog: one control for each setting the camera offers (a slider, a check box,
// a pop-up or a button), applied to the camera as it is moved, and a button that brings the
// camera's defaults back. While the program runs, the one presenter of the camera source.
class CameraSettingsDialog : public CameraSettingsPresenter {
public:
    CameraSettingsDialog();
    ~CameraSettingsDialog() override;

    void runSettingsDialog(CaptureDevice &device) override;
    void beep() override;

    // The dialog for the camera, not yet shown. Each control's object name is "control<id>".
    static std::unique_ptr<QDialog> makeDialog(CaptureDevice &device, QWidget *parent = nullptr);
};
