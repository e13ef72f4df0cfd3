#pragma once

#include <cstdint>

namespace voicekit {

// A codec as the kit lists and takes it. The name may fill all 32 bytes without a zero byte.
struct CodecInst {
    int32_t pltype = 0;
    char plname[32] = {};
    int32_t plfreq = 0;  // sampling frequency
    int32_t pacsize = 0; // samples per packet at plfreq
    int32_t channels = 0;
    int32_t rate = 0; // bits per second
};

} // namespace voicekit
