#pragma once

// The program's end of a PCM stream of the voice engine (16 kHz, 16-bit, mono, host byte order).
// Both are called on threads of the voice kit while the main thread runs.
class VoiceStreamDelegate {
public:
    virtual ~VoiceStreamDelegate() = default;
    // Playback pulls: fill at most length bytes, answer how many were delivered.
    virtual int streamRead(void *buffer, int length) {
        (void)buffer;
        (void)length;
        return 0;
    }
    // Microphone recording pushes.
    virtual bool streamWrite(const void *data, int length) {
        (void)data;
        (void)length;
        return false;
    }
};
