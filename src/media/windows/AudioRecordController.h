#pragma once

#include "media/AudioRecorderDelegate.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <memory>

class AudioPlayer;
class AudioRecorder;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QSlider;
class QTimer;
class QWidget;
namespace Ui {
class AudioRecordPanel;
}

// The clip-recording panel: records a voice clip of at most ten seconds from the microphone, plays it
// back, shows its length, a progress bar and a level meter, and sets the microphone's volume. Its
// controls are those of its interface file, AudioRecordPanel.ui, which awakeFromNib wires. Main thread
// only.
class AudioRecordController : public QObject, public AudioRecorderDelegate {
    Q_OBJECT
public:
    static constexpr quint32 kBytesPerSecond = 1650;
    static constexpr quint32 kMaxLength = 10 * kBytesPerSecond;

    // A player and a recorder, each with a codec of its own; the recorder uses the shared voice engine.
    explicit AudioRecordController(QObject *parent = nullptr);
    AudioRecordController(std::unique_ptr<AudioRecorder> recorder, std::unique_ptr<AudioPlayer> player,
                          QObject *parent = nullptr);
    ~AudioRecordController() override; // stops what runs

    // A new panel owned by parent, set up from the panel's interface file; form holds its controls.
    static QWidget *loadPanel(QWidget *parent, Ui::AudioRecordPanel &form);
    // Sets up the panel's controls.
    void awakeFromNib(const Ui::AudioRecordPanel &form);

    // Actions.
    void record();
    void play();
    void stop();
    void changeInputVolume();

    void audioRecorderDataAvailable(AudioRecorder *recorder, const QByteArray &data) override;
    void deviceVolumeChanged();
    void setupStatus();

    const QByteArray &data() const { return data_; }
    void setData(const QByteArray &clip);
    void setMaxLength(quint32 bytes) { maxLength_ = bytes; }
    bool hasChanged() const { return hasChanged_; }
    void setHasChanged(bool changed) { hasChanged_ = changed; }
    AudioRecorder *recorder() const { return recorder_.get(); }
    bool isRecording() const { return isRecording_; }
    bool isPlaying() const { return isPlaying_; }

private:
    void timer();
    void startTimer(int milliseconds);
    void showCaptureFailure(int code, const QString &description);

    QPointer<QAbstractButton> playButton_;
    QPointer<QAbstractButton> stopButton_;
    QPointer<QAbstractButton> recordButton_;
    QPointer<QCheckBox> sendAudioCheckbox_;
    QPointer<QComboBox> inputPopUpButton_;
    QPointer<QProgressBar> audioProgressIndicator_;
    QPointer<QLabel> audioStatusTextField_;
    QPointer<QProgressBar> levelIndicator_;
    QPointer<QSlider> slider_;

    std::unique_ptr<AudioRecorder> recorder_;
    std::unique_ptr<AudioPlayer> player_;
    std::unique_ptr<QTimer> timer_;
    QByteArray data_;
    quint32 maxLength_ = kMaxLength;
    bool isRecording_ = false;
    bool isPlaying_ = false;
    bool selfStopRecord_ = false;
    bool hasChanged_ = false;
};
