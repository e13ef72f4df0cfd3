#pragma once

// Told when devices appear or disappear, on the thread the facility delivers to.
class AudioDevicesDelegate {
public:
    virtual ~AudioDevicesDelegate() = default;
    virtual void audioDeviceListChanged() {}
};
