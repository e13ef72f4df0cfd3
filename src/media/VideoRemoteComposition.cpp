/*
 * Composites up to three remote participants into the caller's surface over a background colour.
 * setImage stores a picture for an input and marks it changed. render takes the slot rectangles of
 * the layout and repaints everything when the surface, its size, the layout or the background
 * differ from the last render; otherwise it repaints only slots whose input changed, clearing each
 * to the background first. Pictures keep their shape through fitted and are drawn by the
 * PictureScaler, flipped for layouts 0 to 2.
 */
#include "media/VideoRemoteComposition.h"

#include <algorithm>

namespace {

constexpr double kGap = 2; // between participants

// The largest rectangle of the picture's shape centred in the place.
QRectF fitted(const QSizeF &picture, const QRectF &place) {
    // An empty picture takes the whole place. Example: 640 by 480 in a 159 by 240 place scales to
    // 159 by 119.25 and sits 60.375 down.
    if (picture.isEmpty()) return place;
    const QSizeF size = picture.scaled(place.size(), Qt::KeepAspectRatio);
    return QRectF(place.center().x() - size.width() / 2, place.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// Paints the pixels of a rectangle of the surface in the colour, as they are (in the surface's pixels).
void fillPixels(QImage &surface, const QRect &area, const QColor &colour) {
    const QRect rect = area & surface.rect();
    // Written as premultiplied 32-bit words straight into the scan lines, so the rectangle is
    // first clipped to the surface.
    const QRgb pixel = qPremultiply(colour.rgba());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(surface.scanLine(y)) + rect.left(), rect.width(), pixel);
}

} // namespace

QImage VideoRemoteComposition::image(int input) const {
    return input >= 0 && input < kInputCount ? images_[std::size_t(input)] : QImage();
}

void VideoRemoteComposition::setImage(int input, const QImage &image) {
    if (input < 0 || input >= kInputCount) return;
    images_[std::size_t(input)] = image;
    changed_[std::size_t(input)] = true;
}

QList<QRectF> VideoRemoteComposition::slotRects(int index, const QSizeF &size) {
    const double width = size.width();
    const double height = size.height();
    // Any index, negative ones included, comes to 0, 1 or 2: -1 gives 2 and 4 gives 1.
    switch (((index % kSlotCount) + kSlotCount) % kSlotCount) {
    case 0:
        return {QRectF(0, 0, width, height)};
    case 1: {
        // Example, width 320: each half is 159 wide, the second starting at 161 after the 2-unit
        // gap.
        const double half = (width - kGap) / 2;
        return {QRectF(0, 0, half, height), QRectF(half + kGap, 0, half, height)};
    }
    default: {
        const double halfWidth = (width - kGap) / 2;
        const double halfHeight = (height - kGap) / 2;
        return {QRectF(0, 0, halfWidth, halfHeight), QRectF(halfWidth + kGap, 0, halfWidth, halfHeight),
                QRectF((width - halfWidth) / 2, halfHeight + kGap, halfWidth, halfHeight)};
    }
    }
}

void VideoRemoteComposition::render(QImage &target, double) {
    if (target.isNull()) return;
    const QColor background = backgroundColor_.value_or(QColor(Qt::black));
    // The surface's pixel address stands for the surface; a different buffer, size, layout or
    // background forces a full repaint.
    const Drawn now{target.constBits(), target.size(), index_, background};
    const bool whole = now != drawn_;
    if (whole) target.fill(background);
    const bool upright = index_ >= kSlotCount;
    const qreal ratio = target.devicePixelRatio();
    // Slots are laid out in device-independent units and turned back into pixels for each place.
    const QList<QRectF> places = slotRects(index_, QSizeF(target.size()) / ratio);
    for (int slot = 0; slot < places.size(); ++slot) {
        const std::size_t input = std::size_t(slot + (upright ? kSlotCount : 0));
        if (!whole && !changed_[input]) continue;
        const QRectF place(places[slot].topLeft() * ratio, places[slot].size() * ratio);
        if (!whole) fillPixels(target, place.toAlignedRect(), background);
        const QImage &picture = images_[input];
        if (picture.isNull()) continue;
        // Turned upright by reading it from the bottom row up.
        scaler_.draw(picture, target, fitted(QSizeF(picture.size()), place).toRect(), !upright);
    }
    // Cleared after every render, including flags of inputs the layout did not show.
    changed_.fill(false);
    drawn_ = now;
}
