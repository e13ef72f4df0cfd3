#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// The camera, the audio devices, the voice engine and the alert-sound player as start-up and
// shutdown drive them. Filled by the media subsystem; main thread only.
class MediaDevices : public ServiceSlot<MediaDevices> {
public:
    virtual ~MediaDevices() = default;

    // Size code and disposition code of the capture.
    virtual void configureCamera(int size, int disposition) = 0;
    virtual void disposeCamera() = 0;
    virtual void createAudioController() = 0;
    virtual void disposeVoiceEngine() = 0;
    // Null when the voice engine cannot tell.
    virtual QString voiceEngineVersion() = 0;
    // The camera's captions are the session's to set from the member's stored ones at login, before
    // the camera starts with the session.
    virtual void registerCaptionHost() {}
    virtual void createAlertSoundPlayer() = 0;
    virtual void playSoundNamed(const QString &name) = 0;
    virtual void disposeAlertSoundPlayer() = 0;
    // A camera is there to send pictures from.
    virtual bool hasCamera() const { return false; }
};
