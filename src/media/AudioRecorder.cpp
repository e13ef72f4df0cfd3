/*
 * Records the microphone through a voice engine and converts it from 16 kHz to 8 kHz. Samples are
 * gathered into fixed blocks, and each block is encoded and queued to the delegate on this
 * object's thread. start uses the given engine or the shared one, checks that the codec's frame
 * size matches the block layout and bumps the generation. streamWrite runs on the engine's thread,
 * and processResult drops blocks from an earlier generation.
 */
#include "media/AudioRecorder.h"

#include "media/AudioRecorderDelegate.h"
#include "media/OrvoAudioCodec.h"
#include "platform/voicekit/VoiceKitErrors.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kEngineRate = 16000;
constexpr int kClipRate = 8000;
} // namespace

AudioRecorder::AudioRecorder(std::shared_ptr<OrvoAudioCodec> codec, VoiceEngine *engine, QObject *parent)
    : QObject(parent)
    , codec_(std::move(codec))
    , engine_(engine)
    , converter_(kEngineRate, kClipRate) {}

AudioRecorder::~AudioRecorder() {
    stop();
}

VoiceEngine::Error AudioRecorder::start() {
    // Restarting stops the running recording first.
    if (isRecording()) stop();
    VoiceEngine *engine = engine_ ? engine_ : VoiceEngine::sharedInstance();
    // The codec's compressed frame size times the frames per block must equal the block's byte
    // size.
    if (!engine || !codec_ || codec_->compressedUnitSizeInBytes() * kBlockFrames != kBlockBytes)
        return VoiceEngine::errorForCode(voicekit::errors::kNotInitialized);
    converter_.reset();
    // Discards a partial block left over from the previous recording.
    scratchCount_ = 0;
    // Blocks from the previous recording that are still queued now carry an older generation and
    // are ignored.
    ++generation_;
    VoiceEngine::Error error;
    if (!engine->startRecordingMicrophoneToDelegate(this, std::nullopt, &error))
        return error ? error : VoiceEngine::errorForCode(voicekit::errors::kCannotOpenRecording);
    // Remembered only on success, so stop after a failed start does nothing.
    recordingEngine_ = engine;
    return std::nullopt;
}

VoiceEngine *AudioRecorder::recordingEngine() const {
    // The shared engine may have gone at shutdown, taking its writes with it.
    return engine_ || VoiceEngine::currentInstance() == recordingEngine_ ? recordingEngine_ : nullptr;
}

void AudioRecorder::stop() {
    if (VoiceEngine *engine = recordingEngine()) engine->stopRecordingMicrophone();
    recordingEngine_ = nullptr;
}

bool AudioRecorder::streamWrite(const void *data, int length) {
    const char *bytes = static_cast<const char *>(data);
    int samples = length / 2;
    while (samples > 0) {
        // The input is copied in chunks that fit input_, and the converter writes at most
        // convertBuffer_'s size.
        const int chunk = std::min(samples, kInputChunkSamples);
        std::memcpy(input_.data(), bytes, size_t(chunk) * 2);
        const int produced =
            converter_.process(input_.data(), chunk, convertBuffer_.data(), int(convertBuffer_.size()));
        if (produced > 0) processSample(convertBuffer_.data(), produced);
        bytes += chunk * 2;
        samples -= chunk;
    }
    // Every write is accepted.
    return true;
}

void AudioRecorder::processSample(const int16_t *samples, int count) {
    while (count > 0) {
        // One write can complete several blocks or leave a partial block for the next write.
        const int take = std::min(count, kBlockSamples - scratchCount_);
        std::memcpy(scratch_.data() + scratchCount_, samples, size_t(take) * 2);
        scratchCount_ += take;
        samples += take;
        count -= take;
        if (scratchCount_ == kBlockSamples) {
            handOver();
            scratchCount_ = 0;
        }
    }
}

void AudioRecorder::handOver() {
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    codec_->encodeBytes(reinterpret_cast<const char *>(scratch_.data()), block.data(), kBlockFrames);
    // The generation is read on the engine's thread when the block is encoded and checked later on
    // this object's thread.
    const quint32 generation = generation_;
    // Queued to this object: a recorder that is gone by then drops the block.
    QMetaObject::invokeMethod(
        this, [this, block, generation] { processResult(block, generation); }, Qt::QueuedConnection);
}

void AudioRecorder::processResult(const QByteArray &block, quint32 generation) {
    // Blocks from a stopped or restarted recording, or with no delegate set, are dropped.
    if (generation != generation_ || !delegate_) return;
    delegate_->audioRecorderDataAvailable(this, block);
}
