/*
 * Builds the codec for a listed entry by its name: PCMU and PCMA pick a G.711 law, L16 an
 * L16Codec, and G722 a libavcodec-backed codec.
 */
#include "platform/voicekit/AudioCodec.h"

#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/G711Codec.h"
#include "platform/voicekit/G722Codec.h"
#include "platform/voicekit/L16Codec.h"

namespace voicekit {

std::unique_ptr<AudioCodec> AudioCodec::create(const CodecInst &codec) {
    const std::string_view n = CodecList::name(codec);
    if (n == "PCMU") return std::make_unique<G711Codec>(G711Codec::Law::Ulaw);
    if (n == "PCMA") return std::make_unique<G711Codec>(G711Codec::Law::Alaw);
    if (n == "L16") return std::make_unique<L16Codec>();
    if (n == "G722") {
        auto g722 = std::make_unique<G722Codec>();
        // A G.722 codec whose contexts did not open falls through to nullptr.
        if (g722->valid()) return g722;
    }
    return nullptr;
}

} // namespace voicekit
