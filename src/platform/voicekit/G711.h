/*
 * Implements G.711 companding as constexpr functions. Decoding goes through two 256-entry tables
 * built at compile time from the computing decoders, so each decoded sample is one array lookup.
 */
#pragma once

#include <array>
#include <cstdint>

// G.711 companding: 16-bit linear samples to and from 8-bit mu-law (PCMU) and A-law (PCMA).
namespace g711 {

constexpr uint8_t linearToUlaw(int16_t pcm) {
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int sample = pcm;
    const int sign = sample < 0 ? 0x80 : 0;
    // The magnitude is taken in int, so -32768 becomes 32768 without overflow before clipping.
    if (sign) sample = -sample;
    if (sample > kClip) sample = kClip;
    // The bias gives every magnitude a set bit at 0x80 or above, so the exponent search always
    // stops on a segment.
    sample += kBias;
    int exponent = 7;
    for (int mask = 0x4000; (sample & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    const int mantissa = (sample >> (exponent + 3)) & 0x0F;
    // All bits are inverted for transmission; for example 0 biases to 132, with exponent 0 and
    // mantissa 0, giving 0xFF.
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

constexpr int16_t ulawToLinearCompute(uint8_t code) {
    const int u = ~code & 0xFF;
    const int exponent = (u >> 4) & 0x07;
    const int mantissa = u & 0x0F;
    // Inverse of the encoder: for example code 0xFF gives u = 0 and magnitude (0 + 132) - 132 = 0.
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

constexpr uint8_t linearToAlaw(int16_t pcm) {
    int sample = pcm;
    int mask = 0xD5;
    if (sample < 0) {
        mask = 0x55;
        // -sample - 1 maps -32768 to 32767, keeping negatives in range.
        sample = -sample - 1;
    }
    int segment = 0;
    for (int end = 0xFF; segment < 8 && sample > end; end = (end << 1) | 1)
        ++segment;
    // Magnitudes beyond the last segment saturate to the largest code.
    if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int code = segment << 4;
    code |= segment < 2 ? (sample >> 4) & 0x0F : (sample >> (segment + 3)) & 0x0F;
    return static_cast<uint8_t>(code ^ mask);
}

constexpr int16_t alawToLinearCompute(uint8_t code) {
    const int a = code ^ 0x55;
    int magnitude = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? magnitude : -magnitude);
}

template <int16_t (*Decode)(uint8_t)> constexpr std::array<int16_t, 256> makeTable() {
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = Decode(static_cast<uint8_t>(i));
    return table;
}

inline constexpr std::array<int16_t, 256> kUlawTable = makeTable<ulawToLinearCompute>();
inline constexpr std::array<int16_t, 256> kAlawTable = makeTable<alawToLinearCompute>();

inline int16_t ulawToLinear(uint8_t code) {
    return kUlawTable[code];
}
inline int16_t alawToLinear(uint8_t code) {
    return kAlawTable[code];
}

} // namespace g711
