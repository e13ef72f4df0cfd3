#include "media/GSMAudioCodec.h"

#include <gsm.h>

#include <array>
#include <cstring>

void GSMAudioCodec::StateDeleter::operator()(gsm_state *state) const {
    gsm_destroy(state);
}

std::unique_ptr<GSMAudioCodec> GSMAudioCodec::codec() {
    gsm state = gsm_create();
    if (!state) return nullptr;
    return std::unique_ptr<GSMAudioCodec>(new GSMAudioCodec(state));
}

GSMAudioCodec::GSMAudioCodec(gsm_state *state)
    : _gsmRef(state) {}

GSMAudioCodec::~GSMAudioCodec() = default;

// libgsm takes plain pointers to its sample and byte types; the samples are copied through an aligned
// frame, since PCM handed over as bytes need not be aligned for 16-bit access.
bool GSMAudioCodec::encodeBytes(const char *source, char *destination, int units) {
    std::array<gsm_signal, kFrameSamples> samples;
    for (int i = 0; i < units; ++i) {
        std::memcpy(samples.data(), source + qsizetype(i) * kPCMFrameBytes, kPCMFrameBytes);
        gsm_encode(_gsmRef.get(), samples.data(),
                   reinterpret_cast<gsm_byte *>(destination + qsizetype(i) * kGSMFrameBytes));
    }
    return true;
}

bool GSMAudioCodec::decodeBytes(const char *source, char *destination, int units) {
    std::array<gsm_byte, kGSMFrameBytes> frame;
    std::array<gsm_signal, kFrameSamples> samples;
    for (int i = 0; i < units; ++i) {
        std::memcpy(frame.data(), source + qsizetype(i) * kGSMFrameBytes, kGSMFrameBytes);
        if (gsm_decode(_gsmRef.get(), frame.data(), samples.data()) != 0) return false;
        std::memcpy(destination + qsizetype(i) * kPCMFrameBytes, samples.data(), kPCMFrameBytes);
    }
    return true;
}

QByteArray GSMAudioCodec::encodeData(const QByteArray &pcm) {
    const int units = int(pcm.size() / kPCMFrameBytes);
    QByteArray out(qsizetype(units) * kGSMFrameBytes, Qt::Uninitialized);
    encodeBytes(pcm.constData(), out.data(), units);
    return out;
}

std::optional<QByteArray> GSMAudioCodec::decodeData(const QByteArray &compressed) {
    const qsizetype units = compressed.size() / kGSMFrameBytes;
    QByteArray out(units * kPCMFrameBytes, Qt::Uninitialized);
    // A damaged frame costs its own 20 ms, not the clip: it becomes silence and the rest keeps its time,
    // as it does when the clip plays.
    for (qsizetype i = 0; i < units; ++i) {
        char *slice = out.data() + i * kPCMFrameBytes;
        if (!decodeBytes(compressed.constData() + i * kGSMFrameBytes, slice, 1))
            std::memset(slice, 0, kPCMFrameBytes);
    }
    return out;
}
