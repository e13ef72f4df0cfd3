/*
 * Drives a clip-recording panel. record starts the recorder and a 100 ms tick, play hands the clip
 * to the player with a 200 ms tick, and stop ends whichever runs and resets the controls. Recorded
 * blocks arrive through audioRecorderDataAvailable and are appended to data_ until maxLength_
 * would be exceeded, which sets selfStopRecord_ so that the next tick stops recording. The tick
 * also drives the level meter and, while playing, the progress bar. The slider sets the current
 * input device's recording volume and follows device volume notifications, and the controls act
 * only after awakeFromNib has filled the guarded pointers.
 */
#include "media/windows/AudioRecordController.h"

#include "media/AudioController.h"
#include "media/AudioPlayer.h"
#include "media/AudioRecorder.h"
#include "media/GSMAudioCodec.h"
#include "platform/NotificationCenter.h"
#include "platform/windows/InterfaceForm.h"
#include "ui/PlainMessageBox.h"
#include "ui_AudioRecordPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace {
// Tick periods in milliseconds. kVolumeSteps is the slider's full scale, so slider value v maps to
// volume v/255; for example, 128 gives about 0.50.
constexpr int kRecordTick = 100;
constexpr int kPlayTick = 200;
constexpr int kVolumeSteps = 255;

// These helpers accept a null control, so they work before awakeFromNib and after a control is
// destroyed and its QPointer has turned null.
void setEnabled(QWidget *control, bool enabled) {
    if (control) control->setEnabled(enabled);
}

void setProgress(QProgressBar *bar, int minimum, int maximum, int value) {
    if (!bar) return;
    bar->setRange(minimum, maximum);
    bar->setValue(value);
}

// The meter shows 0 to 9, so a level of 12 shows as 9 and -1 as 0.
void setLevel(QProgressBar *meter, int level) {
    if (meter) meter->setValue(std::clamp(level, 0, 9));
}
} // namespace

AudioRecordController::AudioRecordController(QObject *parent)
    : AudioRecordController(std::make_unique<AudioRecorder>(GSMAudioCodec::codec()),
                            std::make_unique<AudioPlayer>(GSMAudioCodec::codec()), parent) {}

AudioRecordController::AudioRecordController(std::unique_ptr<AudioRecorder> recorder,
                                             std::unique_ptr<AudioPlayer> player, QObject *parent)
    : QObject(parent)
    , recorder_(std::move(recorder))
    , player_(std::move(player)) {
    // Makes recorded blocks reach audioRecorderDataAvailable; the destructor undoes this.
    recorder_->setDelegate(this);
}

// The observer goes first because its lambda captures this. stop then ends any recording or
// playback while recorder_ and player_ still exist, and the delegate is cleared last.
AudioRecordController::~AudioRecordController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    stop();
    recorder_->setDelegate(nullptr);
}

QWidget *AudioRecordController::loadPanel(QWidget *parent, Ui::AudioRecordPanel &form) {
    auto *panel = new QWidget(parent);
    InterfaceForm::setUp(form, panel);
    return panel;
}

// The slider is loaded from the device volume before the observer is added. deviceVolumeChanged
// blocks the slider's signals, so loading it does not write the volume back to the device.
void AudioRecordController::awakeFromNib(const Ui::AudioRecordPanel &form) {
    playButton_ = form.playButton;
    stopButton_ = form.stopButton;
    recordButton_ = form.recordButton;
    sendAudioCheckbox_ = form.sendAudioCheckbox;
    inputPopUpButton_ = form.inputPopUpButton;
    audioProgressIndicator_ = form.audioProgressIndicator;
    audioStatusTextField_ = form.audioStatusTextField;
    levelIndicator_ = form.levelIndicator;
    slider_ = form.slider;

    if (recordButton_)
        connect(recordButton_, &QAbstractButton::clicked, this, &AudioRecordController::record);
    if (playButton_) connect(playButton_, &QAbstractButton::clicked, this, &AudioRecordController::play);
    if (stopButton_) connect(stopButton_, &QAbstractButton::clicked, this, &AudioRecordController::stop);
    if (slider_) {
        slider_->setRange(0, kVolumeSteps);
        connect(slider_, &QSlider::valueChanged, this, &AudioRecordController::changeInputVolume);
    }
    if (levelIndicator_) levelIndicator_->setRange(0, 9);
    setEnabled(playButton_, false);
    setEnabled(stopButton_, false);
    setEnabled(levelIndicator_, false);
    setEnabled(recordButton_, true);
    setEnabled(slider_, true);
    deviceVolumeChanged();
    setupStatus();
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(AudioControllerDeviceVolumeChanged), nullptr,
        [this](const Notification &) { deviceVolumeChanged(); });
}

// On failure the clip is discarded, the status reset and a warning shown, and the other controls
// are left as they were. On success the check box is forced on and input selection is locked until
// stop.
void AudioRecordController::record() {
    if (const VoiceEngine::Error error = recorder_->start()) {
        setEnabled(stopButton_, false);
        data_.clear();
        setProgress(audioProgressIndicator_, 0, int(maxLength_), 0);
        setupStatus();
        showCaptureFailure(error->code, error->localizedDescription);
        return;
    }
    data_.clear();
    isRecording_ = true;
    hasChanged_ = true;
    selfStopRecord_ = false;
    setEnabled(playButton_, false);
    setEnabled(recordButton_, false);
    setEnabled(stopButton_, true);
    setEnabled(levelIndicator_, true);
    setEnabled(sendAudioCheckbox_, true);
    if (sendAudioCheckbox_) sendAudioCheckbox_->setChecked(true);
    setEnabled(inputPopUpButton_, false);
    setProgress(audioProgressIndicator_, 0, int(maxLength_), 0);
    startTimer(kRecordTick);
}

void AudioRecordController::play() {
    // A failure to start shows at the first tick, which finds nothing playing.
    player_->startWithData(data_);
    isPlaying_ = true;
    setEnabled(playButton_, false);
    setEnabled(recordButton_, false);
    setEnabled(stopButton_, true);
    setEnabled(levelIndicator_, true);
    // The bar's range is the clip's byte count; the tick sets its value from the player's data
    // position.
    setProgress(audioProgressIndicator_, 0, int(data_.size()), 0);
    startTimer(kPlayTick);
}

void AudioRecordController::stop() {
    // The tick may be what stops, so the timer goes once its signal is done.
    if (timer_) {
        timer_->stop();
        // release hands the timer to deleteLater, so timer_ is empty at once and a later record or
        // play can start a new one.
        timer_.release()->deleteLater();
    }
    if (isPlaying_) {
        player_->stop();
        isPlaying_ = false;
    }
    if (isRecording_) {
        recorder_->stop();
        isRecording_ = false;
    }
    // Play is offered only when a clip exists.
    setEnabled(playButton_, !data_.isEmpty());
    setEnabled(recordButton_, true);
    setEnabled(inputPopUpButton_, true);
    setEnabled(stopButton_, false);
    setEnabled(levelIndicator_, false);
    setProgress(audioProgressIndicator_, 0, 10, 0);
    setLevel(levelIndicator_, 0);
    selfStopRecord_ = false;
}

// A fresh timer each time. Assigning timer_ destroys any timer it held straight away, unlike stop,
// which defers the deletion.
void AudioRecordController::startTimer(int milliseconds) {
    timer_ = std::make_unique<QTimer>();
    connect(timer_.get(), &QTimer::timeout, this, &AudioRecordController::timer);
    timer_->start(milliseconds);
}

// While playing, a finished player ends everything through stop. While recording, the level comes
// from the engine the recorder uses, or 0 when it has none, and a pending selfStopRecord_ ends the
// recording on this tick.
void AudioRecordController::timer() {
    if (isPlaying_) {
        if (!player_->isPlaying()) {
            stop();
            return;
        }
        if (audioProgressIndicator_) audioProgressIndicator_->setValue(int(player_->dataPosition()));
        setLevel(levelIndicator_, player_->outputLevel());
    } else if (isRecording_) {
        VoiceEngine *engine = recorder_->recordingEngine();
        setLevel(levelIndicator_, engine ? engine->inputLevel() : 0);
        if (selfStopRecord_) stop();
    }
}

void AudioRecordController::audioRecorderDataAvailable(AudioRecorder *, const QByteArray &block) {
    // After a block that did not fit, none is taken until the next recording.
    if (selfStopRecord_) return;
    // The would-be size is checked before appending, so the clip never exceeds maxLength_. With
    // the default 16500 bytes, a clip of 16000 bytes and a 600-byte block sets the flag and drops
    // the block.
    if (quint32(data_.size() + block.size()) > maxLength_) {
        selfStopRecord_ = true;
        return;
    }
    data_.append(block);
    if (audioProgressIndicator_) audioProgressIndicator_->setValue(int(data_.size()));
    setupStatus();
}

// Integer division: 16500 bytes at 1650 per second shows as 10 secs, and 2000 bytes as 1 sec and 1
// KB.
void AudioRecordController::setupStatus() {
    if (!audioStatusTextField_) return;
    audioStatusTextField_->setText(tr("%1 secs of %2 recorded (%3 KB total)")
                                       .arg(data_.size() / kBytesPerSecond)
                                       .arg(maxLength_ / kBytesPerSecond)
                                       .arg(data_.size() / 1024));
}

// A clip sharing data_'s storage and size changes nothing, so hasChanged_ keeps its value. Any
// other clip replaces data_ and clears hasChanged_, which record sets again.
void AudioRecordController::setData(const QByteArray &clip) {
    if (clip.constData() == data_.constData() && clip.size() == data_.size()) return; // the clip held
    data_ = clip;
    setupStatus();
    setEnabled(playButton_, !data_.isEmpty());
    hasChanged_ = false;
}

// Applies the same volume to channels 1 and 2 of the current input device's recording side;
// without a device or a slider nothing happens.
void AudioRecordController::changeInputVolume() {
    const QSlider *slider = slider_;
    const AudioController *audio = AudioController::sharedInstance();
    const auto device = audio ? audio->currentInputDevice() : nullptr;
    if (!device || !slider) return;
    const float volume = float(slider->value()) / kVolumeSteps;
    for (const int channel : {1, 2})
        device->setVolume(AudioDevice::Direction::Recording, channel, volume);
}

// Shows channel 1's recording volume and leaves a disabled slider alone. A volume of 0.5 gives
// slider 127, since the product 127.5 is truncated.
void AudioRecordController::deviceVolumeChanged() {
    QSlider *slider = slider_;
    if (!slider || !slider->isEnabled()) return;
    const AudioController *audio = AudioController::sharedInstance();
    const auto device = audio ? audio->currentInputDevice() : nullptr;
    const auto volume = device ? device->volume(AudioDevice::Direction::Recording, 1) : std::nullopt;
    if (!volume) return;
    const QSignalBlocker quiet(slider); // showing the volume is no change of it
    slider->setValue(int(*volume * kVolumeSteps));
}

// The box opens without blocking, parented to the record button's window when there is one, and
// deletes itself on close, so nothing here needs to keep it.
void AudioRecordController::showCaptureFailure(int code, const QString &description) {
    QWidget *window = recordButton_ ? recordButton_->window() : nullptr;
    auto *box = new PlainMessageBox(QMessageBox::Warning, tr("Audio capture failed"),
                                    tr("Audio capture failed: %1 %2.").arg(code).arg(description),
                                    QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("audioCaptureFailedAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
