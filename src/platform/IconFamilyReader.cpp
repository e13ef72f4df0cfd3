#include "platform/IconFamilyReader.h"

#include "platform/DynamicLibrary.h"
#include "platform/Log.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" {
#include <icns.h>
}

namespace {

// libicns (and the JPEG 2000 library it brings) opens the first time an icon file is read: only
// importing a picture from such a file needs it.
struct IconLibrary {
    DynamicLibrary library{"libicns.so.1"};
    decltype(&::icns_set_print_errors) set_print_errors = nullptr;
    decltype(&::icns_read_family_from_file) read_family_from_file = nullptr;
    decltype(&::icns_get_image32_with_mask_from_family) get_image32_with_mask_from_family = nullptr;
    decltype(&::icns_free_image) free_image = nullptr;
    bool complete = false;

    IconLibrary() {
        complete =
            library.resolve("icns_set_print_errors", set_print_errors) &&
            library.resolve("icns_read_family_from_file", read_family_from_file) &&
            library.resolve("icns_get_image32_with_mask_from_family", get_image32_with_mask_from_family) &&
            library.resolve("icns_free_image", free_image);
        if (!complete)
            Log::line(QStringLiteral("The icon-file library is missing (no pictures from icon files): %1")
                          .arg(library.errorText()));
        else
            set_print_errors(0); // failures are answered, not printed
    }

    // The library, opened the first time; null when it or a function is missing.
    static const IconLibrary *load() {
        static const IconLibrary icns;
        return icns.complete ? &icns : nullptr;
    }
};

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
    if (image.imageChannels != 4 || image.imagePixelDepth != 8 || !image.imageData) return {};
    const int width = int(image.imageWidth);
    const int height = int(image.imageHeight);
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 ||
        image.imageDataSize < icns_uint64_t(width) * icns_uint64_t(height) * 4)
        return {};
    const QImage view(image.imageData, width, height, width * 4, QImage::Format_RGBA8888);
    return view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

namespace iconfamilyreader {

QList<QImage> readIconFamily(const QString &path) {
    const IconLibrary *icns = IconLibrary::load();
    if (!icns) return {};
    std::unique_ptr<FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file) return {};
    icns_family_t *rawFamily = nullptr;
    if (icns->read_family_from_file(file.get(), &rawFamily) != ICNS_STATUS_OK || !rawFamily) return {};
    const std::unique_ptr<icns_family_t, FamilyDeleter> family(rawFamily);
    QList<QImage> images;
    for (const icns_type_t type : kTypes) {
        icns_image_t image = {};
        if (icns->get_image32_with_mask_from_family(family.get(), type, &image) != ICNS_STATUS_OK) continue;
        const QImage picture = imageOf(image);
        icns->free_image(&image);
        if (!picture.isNull()) images.append(picture);
    }
    return images;
}

} // namespace iconfamilyreader
