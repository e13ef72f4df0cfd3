#include "platform/video/PackedPixelScaler.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

namespace {

using Layout = FrameScaler::Layout;

bool is32Bit(Layout layout) {
    return layout == Layout::ARGB || layout == Layout::NativeARGB32;
}

// Byte order is the only difference between the two layouts, and only where the machine's is not
// the first's.
bool swaps(Layout source, Layout target) {
    return source != target && std::endian::native == std::endian::little;
}

std::uint32_t load(const std::uint8_t *pixel) {
    std::uint32_t word;
    std::memcpy(&word, pixel, sizeof word);
    return word;
}

std::uint32_t swapped(std::uint32_t word) {
    return __builtin_bswap32(word);
}

// Where a target column or row samples the source: the two neighbours and the weight of the second
// (0 to 256), pixel centres aligned.
struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
};

std::vector<Tap> taps(int sourceLength, int targetLength) {
    std::vector<Tap> result(static_cast<std::size_t>(targetLength));
    for (int i = 0; i < targetLength; ++i) {
        // In 1/256 of a source pixel: (i + 0.5) * source / target - 0.5.
        const std::int64_t position =
            (std::int64_t(2 * i + 1) * sourceLength * 256) / (2 * std::int64_t(targetLength)) - 128;
        const std::int64_t clamped =
            std::clamp<std::int64_t>(position, 0, std::int64_t(sourceLength - 1) * 256);
        Tap &tap = result[std::size_t(i)];
        tap.first = int(clamped >> 8);
        tap.second = std::min(tap.first + 1, sourceLength - 1);
        tap.weight = std::uint32_t(clamped & 255);
    }
    return result;
}

// Each byte of a and b mixed, b weighing weight/256.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t evenBytes =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    const std::uint32_t oddBytes =
        ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight)) & 0xFF00FF00u;
    return evenBytes | oddBytes;
}

void copyRows(const std::uint8_t *first, std::ptrdiff_t stride, const FrameScaler::Target &target,
              bool swap) {
    const std::size_t rowBytes = std::size_t(target.width) * 4;
    for (int y = 0; y < target.height; ++y) {
        const std::uint8_t *from = first + std::ptrdiff_t(y) * stride;
        std::uint8_t *to = target.pixels + std::ptrdiff_t(y) * target.rowBytes;
        if (!swap) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int x = 0; x < target.width; ++x) {
            const std::uint32_t word = swapped(load(from + std::ptrdiff_t(x) * 4));
            std::memcpy(to + std::ptrdiff_t(x) * 4, &word, sizeof word);
        }
    }
}

#if defined(__SSE2__)
// Pixels widened to 16 bits a byte: each 64-bit half is one pixel's four bytes.
__m128i widenedLow(__m128i pixels) {
    return _mm_unpacklo_epi8(pixels, _mm_setzero_si128());
}

__m128i widenedHigh(__m128i pixels) {
    return _mm_unpackhi_epi8(pixels, _mm_setzero_si128());
}

// Widened a and b mixed lane by lane, b weighing weight/256 (as mix does).
__m128i mixWidened(__m128i a, __m128i b, __m128i keep, __m128i weight) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, keep), _mm_mullo_epi16(b, weight)), 8);
}

// The four bytes of each widened pixel in the other order.
__m128i reversedWidened(__m128i pixels) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

// One source row scaled across: each target column mixed from its two neighbours, in the target's
// byte order (mixing each byte alone, the order may change before or after).
void scaleRow(const std::uint8_t *row, const std::vector<Tap> &columns, std::vector<std::uint32_t> &out,
              bool swap) {
    std::size_t x = 0;
#if defined(__SSE2__)
    for (; x + 2 <= columns.size(); x += 2) {
        const Tap &one = columns[x];
        const Tap &two = columns[x + 1];
        const auto pair = [&](int first, int second) {
            return widenedLow(_mm_set_epi32(0, 0, int(load(row + std::ptrdiff_t(second) * 4)),
                                            int(load(row + std::ptrdiff_t(first) * 4))));
        };
        const __m128i weight =
            _mm_set_epi16(short(two.weight), short(two.weight), short(two.weight), short(two.weight),
                          short(one.weight), short(one.weight), short(one.weight), short(one.weight));
        const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), weight);
        __m128i mixed = mixWidened(pair(one.first, two.first), pair(one.second, two.second), keep, weight);
        if (swap) mixed = reversedWidened(mixed);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out.data() + x), _mm_packus_epi16(mixed, mixed));
    }
#endif
    for (; x < columns.size(); ++x) {
        const Tap &column = columns[x];
        const std::uint32_t pixel = mix(load(row + std::ptrdiff_t(column.first) * 4),
                                        load(row + std::ptrdiff_t(column.second) * 4), column.weight);
        out[x] = swap ? swapped(pixel) : pixel;
    }
}

// Two scaled rows mixed down into a target row.
void mixRows(const std::vector<std::uint32_t> &upper, const std::vector<std::uint32_t> &lower,
             std::uint32_t weight, std::uint8_t *to) {
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i weights = _mm_set1_epi16(short(weight));
    const __m128i keep = _mm_set1_epi16(short(256 - weight));
    for (; x + 4 <= upper.size(); x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(upper.data() + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lower.data() + x));
        const __m128i low = mixWidened(widenedLow(a), widenedLow(b), keep, weights);
        const __m128i high = mixWidened(widenedHigh(a), widenedHigh(b), keep, weights);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + std::ptrdiff_t(x) * 4),
                         _mm_packus_epi16(low, high));
    }
#endif
    for (; x < upper.size(); ++x) {
        const std::uint32_t pixel = mix(upper[x], lower[x], weight);
        std::memcpy(to + std::ptrdiff_t(x) * 4, &pixel, sizeof pixel);
    }
}

// Separable: each source row is scaled across once, however many target rows mix it, and the two rows
// a target row lies between are mixed down.
void bilinear(const std::uint8_t *first, std::ptrdiff_t stride, int width, int height,
              const FrameScaler::Target &target, bool swap) {
    const std::vector<Tap> columns = taps(width, target.width);
    const std::vector<Tap> rows = taps(height, target.height);
    std::vector<std::uint32_t> upper(columns.size()), lower(columns.size());
    int upperRow = -1, lowerRow = -1;
    for (int y = 0; y < target.height; ++y) {
        const Tap &row = rows[std::size_t(y)];
        if (upperRow != row.first) {
            if (lowerRow == row.first) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else {
                scaleRow(first + std::ptrdiff_t(row.first) * stride, columns, upper, swap);
                upperRow = row.first;
            }
        }
        std::uint8_t *to = target.pixels + std::ptrdiff_t(y) * target.rowBytes;
        if (row.weight == 0) {
            std::memcpy(to, upper.data(), upper.size() * 4);
            continue;
        }
        if (lowerRow != row.second) {
            scaleRow(first + std::ptrdiff_t(row.second) * stride, columns, lower, swap);
            lowerRow = row.second;
        }
        mixRows(upper, lower, row.weight, to);
    }
}

} // namespace

bool PackedPixelScaler::handles(FrameScaler::Layout source, FrameScaler::Layout target) {
    return is32Bit(source) && is32Bit(target);
}

bool PackedPixelScaler::scale(const FrameScaler::Picture &picture, const FrameScaler::Target &target) {
    if (!handles(picture.layout, target.layout) || !picture.pixels || !target.pixels || picture.width <= 0 ||
        picture.height <= 0 || target.width <= 0 || target.height <= 0 ||
        picture.rowBytes < picture.width * 4 || target.rowBytes < target.width * 4)
        return false;
    const std::ptrdiff_t stride = picture.upsideDown ? -std::ptrdiff_t(picture.rowBytes) : picture.rowBytes;
    const std::uint8_t *first = picture.upsideDown
                                    ? picture.pixels + std::ptrdiff_t(picture.height - 1) * picture.rowBytes
                                    : picture.pixels;
    const bool swap = swaps(picture.layout, target.layout);
    if (picture.width == target.width && picture.height == target.height)
        copyRows(first, stride, target, swap);
    else
        bilinear(first, stride, picture.width, picture.height, target, swap);
    return true;
}
