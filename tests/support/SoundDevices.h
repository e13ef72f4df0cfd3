#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// A microphone and a speaker of their own on the test sound server, for one program of an end-to-end
// test: the microphone hears a tone, the speaker is a null sink whose monitor the test records.
class SoundDevices {
public:
    enum class Tone {
        Steady,
        // Three swells a second, as speech comes in syllables: a noise suppressor learns a steady tone
        // as the room's noise within minutes and takes it out, but not one that keeps falling silent.
        Syllables,
    };
    SoundDevices(const QString &name, int toneFrequency, Tone tone = Tone::Steady);
    ~SoundDevices(); // unloads both
    SoundDevices(const SoundDevices &) = delete;
    SoundDevices &operator=(const SoundDevices &) = delete;

    bool isReady() const {
        return player_ ? modules_.size() == 3 && player_->state() == QProcess::Running : modules_.size() == 4;
    }
    QString microphone() const { return microphone_; }
    QString speaker() const { return speaker_; }

    // Silences the microphone, or lets its tone through again.
    bool setMicrophoneMuted(bool muted) const;
    // Records the speaker for a while; true when a tone of the frequency stands out of what it plays.
    bool speakerPlays(double frequency, int milliseconds = 1000) const;

private:
    QString microphone_;
    QString speaker_;
    QStringList modules_;
    std::unique_ptr<QProcess> player_; // the syllables' player
};
