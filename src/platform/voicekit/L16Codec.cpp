/*
 * Packs each frame as big-endian 16-bit samples and unpacks payloads back into samples; both
 * directions append to the caller's vector.
 */
#include "platform/voicekit/L16Codec.h"

#include "platform/voicekit/AudioTransport.h"

namespace voicekit {

namespace {
constexpr size_t kMaxPayload = 4096;
} // namespace

bool L16Codec::encode(const int16_t *frame, std::vector<uint8_t> &payload) {
    for (int i = 0; i < kFrameSamples; ++i) {
        const auto s = static_cast<uint16_t>(frame[i]);
        payload.push_back(static_cast<uint8_t>(s >> 8));
        payload.push_back(static_cast<uint8_t>(s & 0xFF));
    }
    return true;
}

bool L16Codec::decode(const uint8_t *payload, size_t length, std::vector<int16_t> &pcm) {
    // An odd length would leave half a sample, so it is refused, as are empty and over-4096-byte
    // payloads, before anything is appended.
    if (length == 0 || length % 2 != 0 || length > kMaxPayload) return false;
    for (size_t i = 0; i < length; i += 2)
        pcm.push_back(static_cast<int16_t>((payload[i] << 8) | payload[i + 1]));
    return true;
}

} // namespace voicekit
