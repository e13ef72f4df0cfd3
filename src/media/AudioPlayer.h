#pragma once

#include "media/VoiceEngine.h"
#include "media/VoiceStreamDelegate.h"
#include "platform/voicekit/Resampler.h"

#include <QByteArray>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class AudioPlayerDelegate;
class OrvoAudioCodec;

// Plays a clip on a voice engine of its own: the engine pulls 16 kHz PCM on one of its threads, which
// the player makes by decoding the clip a frame at a time and converting 8 kHz to 16 kHz. The clip and
// the converter are the pulling thread's while the engine pulls; the main thread changes them only once
// the pulling has stopped. The position is shared with the main thread for progress.
class AudioPlayer : public VoiceStreamDelegate {
public:
    // A private engine on the sound server.
    explicit AudioPlayer(std::shared_ptr<OrvoAudioCodec> codec);
    // The given engine (none: the player reports an error at every start).
    AudioPlayer(std::shared_ptr<OrvoAudioCodec> codec, std::unique_ptr<VoiceEngine> engine);
    ~AudioPlayer() override;
    AudioPlayer(const AudioPlayer &) = delete;
    AudioPlayer &operator=(const AudioPlayer &) = delete;

    AudioPlayerDelegate *delegate() const { return _delegate; }
    void setDelegate(AudioPlayerDelegate *delegate) { _delegate = delegate; }

    // Plays the clip from its first frame, stopping one that plays first; none, or the engine's error.
    VoiceEngine::Error startWithData(const QByteArray &clip);
    // Stops playing, drops the clip, position 0.
    void stop();
    // False once the clip has played out.
    bool isPlaying();
    int outputLevel(); // 0-9
    // Bytes of the clip decoded so far.
    quint32 dataPosition() const { return _dataPosition.load(std::memory_order_acquire); }
    const QByteArray &data() const { return _data; }

    // The engine's thread: fills at most length bytes, answers how many; fewer ends the playing.
    int streamRead(void *buffer, int length) override;

private:
    static constexpr int kFrameSamples = 160;     // 8 kHz, one codec frame
    static constexpr int kConvertedSamples = 400; // what one frame becomes at 16 kHz, with slack
    bool decodeNextFrame();

    std::unique_ptr<VoiceEngine> _voiceEngine;
    int _channel = -1;
    std::shared_ptr<OrvoAudioCodec> _codec;
    AudioPlayerDelegate *_delegate = nullptr;
    QByteArray _data;
    std::atomic<quint32> _dataPosition{0};
    voicekit::Resampler _converter;
    std::array<int16_t, kFrameSamples> _decodeBuffer{};
    std::array<int16_t, kConvertedSamples> _convertBuffer{};
    int _convertedStart = 0; // the leftover: converted samples not yet handed out
    int _convertedCount = 0;
};
