#pragma once

#include "platform/AudioDevice.h"

// Told of changes of one audio device, on the thread the facility delivers to.
class AudioDeviceDelegate {
public:
    virtual ~AudioDeviceDelegate() = default;
    // channel 0 is the master volume, 1..n the device's own channels.
    virtual void audioDeviceVolumeChanged(AudioDevice *device, AudioDevice::Direction direction,
                                          int channel) {
        (void)device;
        (void)direction;
        (void)channel;
    }
    virtual void audioDeviceDataSourceChanged(AudioDevice *device, AudioDevice::Direction direction) {
        (void)device;
        (void)direction;
    }
};
