/*
 * Builds, checks and writes icon family bytes through the libicns functions IconFamilyLibrary
 * loads. fromFile reads at most one byte past kMaxFileBytes, lets parse confirm that libicns
 * accepts the bytes and finds an element, then keeps the file's own bytes rather than a re-export.
 * fromImages takes, for each side in kTypes, the first square picture of that side, adds its
 * 32-bit image and 8-bit mask elements to a new family, and exports the family to bytes. Families
 * and buffers libicns hands back are released with std::free, through FamilyPtr, Freer or
 * addElement.
 */
#include "platform/IconFamily.h"

#include "platform/IconFamilyLibrary.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Families and exported buffers from libicns are released with std::free through this deleter.
struct Freer {
    void operator()(void *p) const { std::free(p); }
};
using FamilyPtr = std::unique_ptr<icns_family_t, Freer>;

// One picture size: its side in pixels and the libicns types of its image and mask elements.
struct Types {
    int side;
    icns_type_t image;
    icns_type_t mask;
};
// Smallest first; fromImages adds the sizes in this order, and the sides are those of
// IconFamily::kSizes.
constexpr Types kTypes[] = {
    {16, ICNS_16x16_32BIT_DATA, ICNS_16x16_8BIT_MASK},
    {32, ICNS_32x32_32BIT_DATA, ICNS_32x32_8BIT_MASK},
    {48, ICNS_48x48_32BIT_DATA, ICNS_48x48_8BIT_MASK},
    {128, ICNS_128X128_32BIT_DATA, ICNS_128X128_8BIT_MASK},
};

// A family parsed from its bytes; none when libicns refuses them or finds no element.
FamilyPtr parse(const IconFamilyLibrary &icns, QByteArray bytes) {
    // Eight bytes is the least an icon family header of magic and length takes; the upper bound
    // also refuses a read of kMaxFileBytes + 1 bytes, the sign of a file that outgrew the limit
    // after its size was checked.
    if (bytes.size() < 8 || bytes.size() > IconFamily::kMaxFileBytes) return nullptr;
    // Only an icon family file as it is: libicns would otherwise try other containers on the bytes, and
    // leaks what it made when they are none.
    if (!bytes.startsWith("icns")) return nullptr;
    icns_family_t *raw = nullptr;
    // bytes is taken by value, so data() detaches and libicns gets a writable buffer the caller's
    // array never shares.
    const bool imported =
        icns.import_family_data(icns_size_t(bytes.size()), reinterpret_cast<icns_byte_t *>(bytes.data()),
                                &raw) == ICNS_STATUS_OK;
    // libicns may hand back what it had made before it gave up: it is freed either way.
    FamilyPtr family(raw);
    // An import without error can still yield no family, or one with no element; both count as
    // refused.
    if (!imported) return nullptr;
    icns_sint32_t elements = 0;
    if (!family || icns.count_elements_in_family(family.get(), &elements) != ICNS_STATUS_OK || elements < 1)
        return nullptr;
    return family;
}

// set_element_in_family takes the family pointer by address and may hand back another, so
// ownership leaves FamilyPtr for the call and returns with the result; the element is freed here
// whether it was added or not, and a null element adds nothing.
bool addElement(const IconFamilyLibrary &icns, FamilyPtr &family, icns_element_t *element) {
    if (!element) return false;
    icns_family_t *raw = family.release();
    const bool added = icns.set_element_in_family(&raw, element) == ICNS_STATUS_OK;
    family.reset(raw);
    std::free(element);
    return added;
}

// The picture and its alpha channel as the two elements of its size.
bool addPicture(const IconFamilyLibrary &icns, FamilyPtr &family, const Types &types, const QImage &picture) {
    // RGBA8888 lays each row out as R, G, B, A bytes; fromImages only passes pictures exactly side
    // by side.
    QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const int side = types.side;
    QByteArray pixels;
    // Only side * 4 bytes of each row are copied, dropping any row padding; a 16-pixel side gives
    // 16 rows of 64 bytes, 1024 in all.
    pixels.reserve(side * side * 4);
    for (int y = 0; y < side; ++y)
        pixels.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), side * 4);
    // Width, height, 4 channels, 8 bits per channel, then the packed pixels, which must stay alive
    // until the element is made.
    icns_image_t image{icns_uint32_t(side),
                       icns_uint32_t(side),
                       4,
                       8,
                       icns_uint64_t(pixels.size()),
                       reinterpret_cast<icns_byte_t *>(pixels.data())};
    icns_element_t *element = nullptr;
    if (icns.new_element_from_image(&image, types.image, &element) != ICNS_STATUS_OK ||
        !addElement(icns, family, element))
        return false;

    // The mask buffer comes from libicns for the mask type and goes back through free_image below.
    icns_image_t mask{};
    if (icns.init_image_for_type(types.mask, &mask) != ICNS_STATUS_OK || !mask.imageData) return false;
    // The mask takes one byte per pixel, so its buffer must hold at least side * side bytes before
    // the loop writes them.
    const bool maskFits = mask.imageDataSize >= icns_uint64_t(side) * icns_uint64_t(side);
    if (maskFits)
        for (int i = 0; i < side * side; ++i)
            mask.imageData[i] = icns_byte_t(pixels[i * 4 + 3]);
    element = nullptr;
    const bool made = maskFits && icns.new_element_from_mask(&mask, types.mask, &element) == ICNS_STATUS_OK;
    icns.free_image(&mask);
    return made && addElement(icns, family, element);
}

} // namespace

// The size is checked before reading, and parse checks what was read, so no more than
// kMaxFileBytes + 1 bytes are ever held.
std::optional<IconFamily> IconFamily::fromFile(const QString &path) {
    const IconFamilyLibrary *icns = IconFamilyLibrary::load();
    if (!icns) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return std::nullopt;
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // The parsed family is dropped at once; only the check matters, and the file's bytes are kept
    // as they are.
    if (!parse(*icns, bytes)) return std::nullopt;
    return IconFamily(bytes);
}

std::optional<IconFamily> IconFamily::fromImages(const QList<QImage> &images) {
    const IconFamilyLibrary *icns = IconFamilyLibrary::load();
    if (!icns) return std::nullopt;
    icns_family_t *raw = nullptr;
    if (icns->create_family(&raw) != ICNS_STATUS_OK || !raw) return std::nullopt;
    FamilyPtr family(raw);
    bool any = false;
    for (const Types &types : kTypes) {
        // The first picture with exactly this side is used; any later one of the same side is
        // ignored.
        const auto picture = std::find_if(images.begin(), images.end(), [&](const QImage &image) {
            return image.width() == types.side && image.height() == types.side;
        });
        if (picture == images.end()) continue;
        // A size whose picture is present but cannot be added fails the whole family rather than
        // leaving it out.
        if (!addPicture(*icns, family, types, *picture)) return std::nullopt;
        any = true;
    }
    if (!any) return std::nullopt;
    icns_size_t size = 0;
    icns_byte_t *bytes = nullptr;
    // The exported buffer belongs to the caller; it is copied into a QByteArray and freed by Freer
    // on return.
    if (icns->export_family_data(family.get(), &size, &bytes) != ICNS_STATUS_OK || !bytes || size <= 0)
        return std::nullopt;
    const std::unique_ptr<icns_byte_t, Freer> owned(bytes);
    return IconFamily(QByteArray(reinterpret_cast<const char *>(bytes), size));
}

// QSaveFile writes beside the target and commit renames it over; a short write cancels, leaving
// the target untouched.
bool IconFamily::writeToFile(const QString &path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(data_) != data_.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
