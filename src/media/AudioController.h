#pragma once

#include "platform/AudioDevice.h"
#include "platform/AudioDeviceDelegate.h"
#include "platform/AudioDevicesDelegate.h"

#include <QObject>
#include <QString>
#include <memory>

inline constexpr char AudioControllerWillChangeCurrentDevice[] = "audioControllerWillChangeCurrentDevice";
inline constexpr char AudioControllerChangedCurrentDevice[] = "audioControllerChangedCurrentDevice";
inline constexpr char AudioControllerDeviceVolumeChanged[] = "audioControllerDeviceVolumeChanged";
inline constexpr char AudioControllerDeviceListChanged[] = "audioControllerDeviceListChanged";

// The member's choice of devices in the user defaults (global): unique and model identifiers, data source.
namespace audiokeys {
inline const QString inputDevice = QStringLiteral("audioInputDevice");
inline const QString inputModel = QStringLiteral("audioInputModel");
inline const QString inputSource = QStringLiteral("audioInputSource");
inline const QString outputDevice = QStringLiteral("audioOutputDevice");
inline const QString outputModel = QStringLiteral("audioOutputModel");
inline const QString outputSource = QStringLiteral("audioOutputSource");
} // namespace audiokeys

// Chooses the input and output devices from the member's choice in the user defaults, hands them to
// the shared voice engine with the fixed echo and gain settings, restores their data sources, and
// tells the rest of the program when devices, volumes or the device list change.
class AudioController : public QObject, public AudioDevicesDelegate, public AudioDeviceDelegate {
    Q_OBJECT
public:
    static AudioController *sharedInstance(); // the instance made at launch; never creates one
    static void dispose();
    // Registers itself as the shared instance after its first synchronisation.
    explicit AudioController(QObject *parent = nullptr);
    ~AudioController() override;

    std::shared_ptr<AudioDevice> currentInputDevice() const { return _inputDevice; }
    std::shared_ptr<AudioDevice> currentOutputDevice() const { return _outputDevice; }
    void syncAudioSettings();
    // The device to use for a direction: the stored unique ID, else the stored model, else the default.
    std::shared_ptr<AudioDevice> currentDevice(bool input);

    void audioDeviceListChanged() override;
    void audioDeviceVolumeChanged(AudioDevice *device, AudioDevice::Direction direction,
                                  int channel) override;

private:
    void hold(std::shared_ptr<AudioDevice> &slot, std::shared_ptr<AudioDevice> device);

    std::shared_ptr<AudioDevice> _inputDevice;
    std::shared_ptr<AudioDevice> _outputDevice;

    static AudioController *s_instance;
};
