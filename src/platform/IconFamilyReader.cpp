/*
 * Reads an icon family file through libicns and turns each picture it can give into a QImage.
 * readIconFamily opens the file with stdio, lets libicns read the family, then for each type in
 * kTypes asks for the 32-bit picture with its mask applied, copies it into a QImage and frees
 * libicns' buffer. Types libicns cannot give are skipped, so the list holds only the sizes it
 * could decode, largest first.
 */
#include "platform/IconFamilyReader.h"

#include "platform/IconFamilyLibrary.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
struct FamilyDeleter {
    void operator()(icns_family_t *family) const { std::free(family); }
};

// From the largest down; the compressed large sizes need codecs libicns may lack, so each is optional.
constexpr icns_type_t kTypes[] = {
    ICNS_512x512_32BIT_ARGB_DATA, ICNS_256x256_32BIT_ARGB_DATA, ICNS_128X128_32BIT_DATA,
    ICNS_48x48_32BIT_DATA,        ICNS_32x32_32BIT_DATA,        ICNS_16x16_32BIT_DATA,
};

// libicns hands out 8-bit RGBA rows.
QImage imageOf(const icns_image_t &image) {
    // Only 4 channels of 8 bits are taken; sides must lie in 1 to 1024, and the data must hold
    // width * height * 4 bytes, 65536 for 128 by 128.
    if (image.imageChannels != 4 || image.imagePixelDepth != 8 || !image.imageData) return {};
    const int width = int(image.imageWidth);
    const int height = int(image.imageHeight);
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 ||
        image.imageDataSize < icns_uint64_t(width) * icns_uint64_t(height) * 4)
        return {};
    // The view wraps libicns' buffer without copying; convertToFormat makes an owned copy, so the
    // buffer can be freed once it returns.
    const QImage view(image.imageData, width, height, width * 4, QImage::Format_RGBA8888);
    return view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

namespace iconfamilyreader {

QList<QImage> readIconFamily(const QString &path) {
    const IconFamilyLibrary *icns = IconFamilyLibrary::load();
    if (!icns) return {};
    // encodeName gives the path in the local file-system encoding that fopen expects.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file) return {};
    icns_family_t *rawFamily = nullptr;
    if (icns->read_family_from_file(file.get(), &rawFamily) != ICNS_STATUS_OK || !rawFamily) return {};
    const std::unique_ptr<icns_family_t, FamilyDeleter> family(rawFamily);
    QList<QImage> images;
    for (const icns_type_t type : kTypes) {
        icns_image_t image = {};
        // A type the family lacks, or cannot decode, is skipped and the remaining types are still
        // tried.
        if (icns->get_image32_with_mask_from_family(family.get(), type, &image) != ICNS_STATUS_OK) continue;
        const QImage picture = imageOf(image);
        icns->free_image(&image);
        if (!picture.isNull()) images.append(picture);
    }
    return images;
}

} // namespace iconfamilyreader
