#include "platform/video/PackedPixelScaler.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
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

// One source row scaled across: each target column mixed from its two neighbours.
void scaleRow(const std::uint8_t *row, const std::vector<Tap> &columns, std::vector<std::uint32_t> &out) {
    for (std::size_t x = 0; x < columns.size(); ++x) {
        const Tap &column = columns[x];
        out[x] = mix(load(row + std::ptrdiff_t(column.first) * 4),
                     load(row + std::ptrdiff_t(column.second) * 4), column.weight);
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
                scaleRow(first + std::ptrdiff_t(row.first) * stride, columns, upper);
                upperRow = row.first;
            }
        }
        if (row.weight != 0 && lowerRow != row.second) {
            scaleRow(first + std::ptrdiff_t(row.second) * stride, columns, lower);
            lowerRow = row.second;
        }
        std::uint8_t *to = target.pixels + std::ptrdiff_t(y) * target.rowBytes;
        for (std::size_t x = 0; x < columns.size(); ++x) {
            std::uint32_t pixel = row.weight != 0 ? mix(upper[x], lower[x], row.weight) : upper[x];
            if (swap) pixel = swapped(pixel);
            std::memcpy(to + std::ptrdiff_t(x) * 4, &pixel, sizeof pixel);
        }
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
