#pragma once

#include <QByteArray>

class AudioRecorder;

// Told of each finished block of a recording, on the main thread.
class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // One block of ten GSM frames (330 bytes, 200 ms).
    virtual void audioRecorderDataAvailable(AudioRecorder *recorder, const QByteArray &data) {
        (void)recorder;
        (void)data;
    }
};
