/*
 * An icon caption keeps its file path, the pictures loaded from it and one copy scaled to the size
 * last drawn. setPath is where pictures are loaded, and it drops the scaled copy so the next
 * drawSelf rescales. drawSelf places the icon by the base placement rules and blends the scaled
 * copy into the frame.
 */
#include "media/IconCaption.h"

#include "media/SurfacePixels.h"
#include "platform/IconFamilyReader.h"

#include <QFileInfo>
#include <QImageReader>

namespace {
constexpr int kIconSide = 64;
constexpr int kMaxIconSide = 1024;
} // namespace

IconCaption::IconCaption() {
    // Caption's settings are reset first, then replaced with a 64 by 64 icon at the top-left
    // corner.
    IconCaption::setDefaults();
    setVerticalPosition(Leading);
    setHorizontalPosition(Leading);
    setWidth(kIconSide);
    setHeight(kIconSide);
}

void IconCaption::setDefaults() {
    Caption::setDefaults();
    path_.clear();
    icon_.clear();
    scaled_ = QImage();
}

void IconCaption::initWithDictionary(const QVariantMap &record) {
    // The base call runs setDefaults virtually, which also clears the path and icon, so a record
    // without a usable path leaves no icon.
    Caption::initWithDictionary(record);
    const QVariant path = record.value(captionkeys::path);
    if (path.typeId() == QMetaType::QString && !path.toString().isEmpty()) setPath(path.toString());
}

QVariantMap IconCaption::dictionary() const {
    QVariantMap record = Caption::dictionary();
    if (!path_.isEmpty()) record.insert(captionkeys::path, path_);
    return record;
}

void IconCaption::setPath(const QString &path) {
    path_ = path;
    icon_ = path.isEmpty() ? Icon() : loadIcon(path);
    scaled_ = QImage();
}

IconCaption::Icon IconCaption::loadIcon(const QString &path) {
    const QFileInfo file(path);
    if (!file.isFile()) return {};
    // An icon-family file that yields no pictures falls through to the generic image reader.
    if (file.suffix().compare(QLatin1String("icns"), Qt::CaseInsensitive) == 0) {
        Icon icon = iconfamilyreader::readIconFamily(path);
        if (!icon.isEmpty()) return icon;
    }
    QImageReader reader(path);
    reader.setAllocationLimit(64); // megabytes; an icon is far smaller
    const QImage picture = reader.read();
    if (picture.isNull()) return {};
    return {picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)};
}

// The smallest picture that covers the size, else the largest.
QImage IconCaption::pictureForSize(const Icon &icon, QSize size) {
    QImage best;
    // Icons are ordered largest first, so the last covering picture is the smallest: for pictures
    // of 512, 128 and 32 and a 100 by 100 size this picks 128, while a 600 by 600 size keeps the
    // first, 512.
    for (const QImage &picture : icon)
        if (best.isNull() || (picture.width() >= size.width() && picture.height() >= size.height()))
            best = picture;
    if (best.isNull()) return {};
    return best.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void IconCaption::drawIcon(const Surface &frame, const FrameRect &rect, const Icon &icon) {
    // Unlike drawSelf, this rescales on every call and keeps no copy.
    if (icon.isEmpty() || rect.isEmpty() || rect.width() > kMaxIconSide || rect.height() > kMaxIconSide)
        return;
    surfacepixels::blendPremultiplied(frame, QPoint(rect.left, rect.top),
                                      pictureForSize(icon, QSize(rect.width(), rect.height())));
}

FrameRect IconCaption::calculateIconRect(const FrameRect &videoRect) const {
    return placedRect(width(), height(), videoRect);
}

void IconCaption::drawSelf(const Surface &frame, const FrameRect &videoRect) {
    const FrameRect rect = calculateIconRect(videoRect);
    if (icon_.isEmpty() || rect.isEmpty() || rect.width() > kMaxIconSide || rect.height() > kMaxIconSide)
        return;
    const QSize size(rect.width(), rect.height());
    // Scaling the icon is most of the work; it is done again only when the size changes.
    if (scaled_.size() != size) scaled_ = pictureForSize(icon_, size);
    surfacepixels::blendPremultiplied(frame, QPoint(rect.left, rect.top), scaled_);
}
