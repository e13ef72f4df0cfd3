#pragma once

#include "media/VoiceEngine.h"
#include "media/VoiceStreamDelegate.h"
#include "platform/voicekit/Resampler.h"

#include <QByteArray>
#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class AudioRecorderDelegate;
class OrvoAudioCodec;

// Records a clip from the microphone: the voice engine writes 16 kHz PCM on one of its threads, which
// is converted to 8 kHz, cut into blocks of ten codec frames (200 ms) and encoded there; each block
// crosses to the main thread without the engine's thread waiting, and goes to the delegate. A partial
// block at the end of a recording is not encoded.
class AudioRecorder : public QObject, public VoiceStreamDelegate {
    Q_OBJECT
public:
    static constexpr int kBlockFrames = 10;
    static constexpr int kBlockSamples = 1600; // 8 kHz
    static constexpr int kBlockBytes = 330;

    // engine: the voice engine to record from; null for the shared one, as it is when recording starts.
    explicit AudioRecorder(std::shared_ptr<OrvoAudioCodec> codec, VoiceEngine *engine = nullptr,
                           QObject *parent = nullptr);
    ~AudioRecorder() override; // stops recording; blocks still on their way are dropped

    AudioRecorderDelegate *delegate() const { return delegate_; }
    void setDelegate(AudioRecorderDelegate *delegate) { delegate_ = delegate; }

    // Begins recording; none, or the voice engine's error object (also when there is no voice engine).
    VoiceEngine::Error start();
    // Ends recording; the engine has stopped writing when it returns.
    void stop();
    bool isRecording() const { return recordingEngine_ != nullptr; }
    // The engine it records from while recording (and while that engine lasts), else none.
    VoiceEngine *recordingEngine() const;

    // The voice engine's thread: n bytes of 16 kHz PCM, any length, in chunks the buffers hold.
    bool streamWrite(const void *data, int length) override;

private:
    static constexpr int kInputChunkSamples = 1600; // 16 kHz, 100 ms
    void processSample(const int16_t *samples, int count);
    void handOver();
    void processResult(const QByteArray &block, quint32 generation);

    std::shared_ptr<OrvoAudioCodec> codec_;
    VoiceEngine *engine_;
    VoiceEngine *recordingEngine_ = nullptr;
    AudioRecorderDelegate *delegate_ = nullptr;
    // Blocks of an earlier recording that arrive late are dropped.
    std::atomic<quint32> generation_{0};

    // The engine's writing thread alone uses these while recording; start() resets them before it writes.
    voicekit::Resampler converter_;
    std::array<int16_t, kInputChunkSamples> input_{};
    std::array<int16_t, kBlockSamples> convertBuffer_{};
    std::array<int16_t, kBlockSamples> scratch_{};
    int scratchCount_ = 0;
};
