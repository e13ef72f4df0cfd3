/*
 * Plays a compressed clip through a channel of its own voice engine. startWithData checks the
 * codec's frame sizes, stops any earlier pull and resets the clip state. It then starts playout
 * and PCM pulling with the player as the stream delegate. On the engine's thread, streamRead hands
 * out leftover converted samples and calls decodeNextFrame when they run out. Each decoded frame
 * advances the atomic position that dataPosition reads.
 */
#include "media/AudioPlayer.h"

#include "media/AudioPlayerDelegate.h"
#include "media/OrvoAudioCodec.h"
#include "platform/voicekit/VoiceKitErrors.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kClipRate = 8000;
constexpr int kEngineRate = 16000;
} // namespace

AudioPlayer::AudioPlayer(std::shared_ptr<OrvoAudioCodec> codec)
    : AudioPlayer(std::move(codec), VoiceEngine::init()) {}

AudioPlayer::AudioPlayer(std::shared_ptr<OrvoAudioCodec> codec, std::unique_ptr<VoiceEngine> engine)
    : _voiceEngine(std::move(engine))
    , _codec(std::move(codec))
    , _converter(kClipRate, kEngineRate) {
    // Without an engine the channel stays -1, and every call checks both before touching the
    // engine.
    if (_voiceEngine) _channel = _voiceEngine->createChannel();
}

AudioPlayer::~AudioPlayer() {
    // Cleared before stop, so the stop notification reaches no one.
    _delegate = nullptr; // nothing is told of a player going away
    stop();
    if (_voiceEngine && _channel >= 0) _voiceEngine->deleteChannel(_channel);
}

VoiceEngine::Error AudioPlayer::startWithData(const QByteArray &clip) {
    // The decoder must yield one 160-sample frame of 16-bit samples (320 bytes), exactly what
    // _decodeBuffer holds.
    if (!_voiceEngine || _channel < 0 || !_codec || _codec->compressedUnitSizeInBytes() <= 0 ||
        _codec->uncompressedUnitSizeInBytes() != kFrameSamples * 2)
        return VoiceEngine::errorForCode(voicekit::errors::kNotInitialized);
    // The engine stops pulling the clip that plays (and waits out a pull in progress) before it goes.
    _voiceEngine->stopPlayingPCM(_channel);
    _data = clip;
    _dataPosition.store(0, std::memory_order_release);
    _convertedStart = 0;
    _convertedCount = 0;
    // A fresh converter keeps the previous clip's state out of the first frames.
    _converter.reset();
    VoiceEngine::Error error;
    if (!_voiceEngine->startPlayout(_channel, &error) ||
        !_voiceEngine->startPlayingPCM(_channel, this, 0, 1.0f, &error))
        return error ? error : VoiceEngine::errorForCode(voicekit::errors::kCannotOpenPlayout);
    if (_delegate) _delegate->audioPlayerStarted(this);
    return std::nullopt;
}

void AudioPlayer::stop() {
    if (_voiceEngine && _channel >= 0) {
        _voiceEngine->stopPlayingPCM(_channel);
        _voiceEngine->stopPlayout(_channel);
    }
    _data = QByteArray();
    _dataPosition.store(0, std::memory_order_release);
    // The delegate hears of every stop, even when nothing was playing.
    if (_delegate) _delegate->audioPlayerStopped(this);
}

bool AudioPlayer::isPlaying() {
    return _voiceEngine && _channel >= 0 && _voiceEngine->isPlayingPCM(_channel);
}

int AudioPlayer::outputLevel() {
    // Negative engine levels read as 0.
    return _voiceEngine && _channel >= 0 ? std::max(0, _voiceEngine->outputLevel(_channel)) : 0;
}

int AudioPlayer::streamRead(void *buffer, int length) {
    char *out = static_cast<char *>(buffer);
    // Counted in 16-bit samples, so an odd trailing byte of the buffer is left unfilled.
    const int wanted = length / 2;
    int delivered = 0;
    while (delivered < wanted) {
        // Leftover samples go first and a new frame is decoded only when none remain; the clip's
        // end breaks early, and the short answer ends the playing.
        if (_convertedCount == 0 && !decodeNextFrame()) break;
        const int take = std::min(wanted - delivered, _convertedCount);
        // Example: a frame converted to 320 samples and pulls of 200 samples give 200 now and the
        // remaining 120 at the start of the next pull.
        std::memcpy(out + qsizetype(delivered) * 2, _convertBuffer.data() + _convertedStart,
                    size_t(take) * 2);
        _convertedStart += take;
        _convertedCount -= take;
        delivered += take;
    }
    return delivered * 2;
}

// Decodes the frame at the position and converts it; false at the end of the clip. A frame the decoder
// rejects plays as silence, so the rest of the clip keeps its time.
bool AudioPlayer::decodeNextFrame() {
    const int frameBytes = _codec->compressedUnitSizeInBytes();
    // Relaxed is enough here, since only this thread writes the position while pulling.
    const quint32 position = _dataPosition.load(std::memory_order_relaxed);
    // A partial frame at the end of the clip is never played.
    if (qsizetype(position) + frameBytes > _data.size()) return false;
    if (!_codec->decodeBytes(_data.constData() + position, reinterpret_cast<char *>(_decodeBuffer.data()), 1))
        _decodeBuffer.fill(0);
    _dataPosition.store(position + quint32(frameBytes), std::memory_order_release);
    _convertedStart = 0;
    // The converted count may differ from frame to frame; a 160-sample frame gives about 320,
    // within the 400-sample buffer.
    _convertedCount =
        _converter.process(_decodeBuffer.data(), kFrameSamples, _convertBuffer.data(), kConvertedSamples);
    return true;
}
