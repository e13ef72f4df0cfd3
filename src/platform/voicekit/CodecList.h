#pragma once

#include "platform/voicekit/CodecInst.h"

#include <optional>
#include <string_view>

namespace voicekit {

// The codecs the kit speaks, in the order it lists them; PCMU first, as the default send codec.
class CodecList {
public:
    static int count();
    static std::optional<CodecInst> at(int index);
    static std::optional<CodecInst> findByName(std::string_view name);
    static std::optional<CodecInst> findByPayloadType(int pltype);
    static const CodecInst &defaultSendCodec();
    // 0 when the kit can send with this codec, else the kit's error code.
    static int validateSendCodec(const CodecInst &codec);
    // The name field read safely: it may fill all 32 bytes without a zero byte.
    static std::string_view name(const CodecInst &codec);
};

} // namespace voicekit
