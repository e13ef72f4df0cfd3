/*
 * Encodes each 10 ms, 16 kHz frame by downsampling it to 8 kHz and companding each sample to one
 * byte. Decoding expands each byte back to a sample and upsamples the result to 16 kHz.
 */
#include "platform/voicekit/G711Codec.h"

#include "platform/voicekit/AudioTransport.h"
#include "platform/voicekit/G711.h"

#include <array>

namespace voicekit {

namespace {
// The longest payload a datagram can bring.
constexpr size_t kMaxPayload = 2048;
} // namespace

G711Codec::G711Codec(Law law)
    : law_(law) {}

bool G711Codec::encode(const int16_t *frame, std::vector<uint8_t> &payload) {
    std::array<int16_t, kFrameSamples> narrow{};
    const int n = down_.process(frame, kFrameSamples, narrow.data(), static_cast<int>(narrow.size()));
    for (int i = 0; i < n; ++i)
        payload.push_back(law_ == Law::Ulaw ? g711::linearToUlaw(narrow[i]) : g711::linearToAlaw(narrow[i]));
    // A frame that yields no samples from the resampler counts as a failure.
    return n > 0;
}

bool G711Codec::decode(const uint8_t *payload, size_t length, std::vector<int16_t> &pcm) {
    if (length == 0 || length > kMaxPayload) return false;
    std::array<int16_t, kMaxPayload> narrow{};
    for (size_t i = 0; i < length; ++i)
        narrow[i] = law_ == Law::Ulaw ? g711::ulawToLinear(payload[i]) : g711::alawToLinear(payload[i]);
    const size_t start = pcm.size();
    // Leaves room for twice the input, the upsampling ratio; the vector is then cut to what the
    // resampler wrote.
    pcm.resize(start + 2 * length);
    const int n = up_.process(narrow.data(), static_cast<int>(length), pcm.data() + start,
                              static_cast<int>(2 * length));
    pcm.resize(start + static_cast<size_t>(n));
    return true;
}

} // namespace voicekit
