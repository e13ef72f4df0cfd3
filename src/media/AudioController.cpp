/*
 * Owns the chosen input and output devices as a process-wide instance. The constructor takes
 * device-list notifications on its own thread, synchronises once and then registers itself.
 * syncAudioSettings picks both devices again and moves the delegate role to them through hold. It
 * then configures the voice engine, restores stored data sources and posts the change
 * notifications between a will-change and a changed notice. List and volume callbacks are
 * re-posted as notifications under the names in the header.
 */
#include "media/AudioController.h"

#include "media/VoiceEngine.h"
#include "platform/AudioDevices.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QThread>

// Set only by the constructor and cleared by dispose or the destructor.
AudioController *AudioController::s_instance = nullptr;

namespace {
// The fixed settings the program gives the voice engine: echo cancelling with noise suppression, no AGC.
constexpr int kEchoCancellationMode = 2;
constexpr int kAutoGainControlStatus = 0;

void post(const char *name) {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}
} // namespace

AudioController *AudioController::sharedInstance() {
    return s_instance;
}

void AudioController::dispose() {
    // Deleting runs the destructor, which detaches from the devices and clears the pointer as
    // well.
    delete s_instance;
    s_instance = nullptr;
}

AudioController::AudioController(QObject *parent)
    : QObject(parent) {
    AudioDevices *devices = AudioDevices::sharedInstance();
    // Device callbacks are delivered on the constructing thread, so this object's delegate methods
    // run there.
    devices->deliverNotificationsOn(QThread::currentThread());
    devices->setDelegate(this);
    syncAudioSettings();
    // Set after the first sync, so notifications posted during it still see the previous
    // sharedInstance (null at launch).
    s_instance = this;
}

AudioController::~AudioController() {
    // Gives up the list-delegate role only if no other object has taken it since.
    if (AudioDevices *devices = AudioDevices::sharedInstance(); devices->delegate() == this)
        devices->setDelegate(nullptr);
    hold(_inputDevice, nullptr);
    hold(_outputDevice, nullptr);
    if (s_instance == this) s_instance = nullptr;
}

void AudioController::hold(std::shared_ptr<AudioDevice> &slot, std::shared_ptr<AudioDevice> device) {
    // The old device is released only while this is still its delegate, so volume callbacks come
    // only from devices held now; passing null just releases.
    if (slot && slot->delegate() == this) slot->setDelegate(nullptr);
    slot = std::move(device);
    if (slot) slot->setDelegate(this);
}

std::shared_ptr<AudioDevice> AudioController::currentDevice(bool input) {
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    AudioDevices *devices = AudioDevices::sharedInstance();
    const QString uid = defaults.stringForKey(input ? audiokeys::inputDevice : audiokeys::outputDevice);
    const QString model = defaults.stringForKey(input ? audiokeys::inputModel : audiokeys::outputModel);
    // A sink and a source never stand in for each other.
    const auto fits = [input](const std::shared_ptr<AudioDevice> &d) { return d && d->isInput() == input; };
    // A stored ID whose device has gone, or that names the other direction, falls through to the
    // model match.
    if (!uid.isEmpty())
        if (auto d = devices->deviceWithUID(uid); fits(d)) return d;
    if (!model.isEmpty())
        for (const auto &d : devices->devices())
            if (d->modelUID() == model && fits(d)) return d;
    return input ? devices->defaultInputDevice() : devices->defaultOutputDevice();
}

void AudioController::syncAudioSettings() {
    hold(_inputDevice, currentDevice(true));
    hold(_outputDevice, currentDevice(false));
    // With either device missing both are still held, but the engine is not configured and nothing
    // is posted.
    if (!_inputDevice || !_outputDevice) return;

    post(AudioControllerWillChangeCurrentDevice);
    // Without a voice engine the data sources are still restored and the notifications still
    // posted.
    if (VoiceEngine *engine = VoiceEngine::sharedInstance()) {
        engine->setSoundInDevice(_inputDevice->deviceID(), _outputDevice->deviceID());
        engine->setEchoCancellationMode(kEchoCancellationMode);
        engine->setAutoGainControlStatus(kAutoGainControlStatus);
    }
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Only stored sources are applied; a missing key leaves the device's current source.
    if (defaults.hasStoredValue(audiokeys::inputSource))
        _inputDevice->setDataSource(AudioDevice::Direction::Recording,
                                    defaults.objectForKey(audiokeys::inputSource).toUInt());
    if (defaults.hasStoredValue(audiokeys::outputSource))
        _outputDevice->setDataSource(AudioDevice::Direction::Playback,
                                     defaults.objectForKey(audiokeys::outputSource).toUInt());
    post(AudioControllerChangedCurrentDevice);
    post(AudioControllerDeviceVolumeChanged);
}

void AudioController::audioDeviceListChanged() {
    syncAudioSettings();
    // Posted after the sync, so listeners already see the devices chosen from the new list.
    post(AudioControllerDeviceListChanged);
}

void AudioController::audioDeviceVolumeChanged(AudioDevice *, AudioDevice::Direction, int) {
    post(AudioControllerDeviceVolumeChanged);
}
