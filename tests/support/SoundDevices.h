#pragma once

#include <QString>
#include <QStringList>

// A microphone and a speaker of their own on the test sound server, for one program of an end-to-end
// test: the microphone hears a steady tone, the speaker is a null sink whose monitor the test records.
class SoundDevices {
public:
    SoundDevices(const QString &name, int toneFrequency);
    ~SoundDevices(); // unloads both
    SoundDevices(const SoundDevices &) = delete;
    SoundDevices &operator=(const SoundDevices &) = delete;

    bool isReady() const { return modules_.size() == 4; }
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
};
