#include "media/VideoRemoteComposition.h"

#include <QPainter>

namespace {

constexpr double kGap = 2; // between participants

// The largest rectangle of the picture's shape centred in the place.
QRectF fitted(const QSizeF &picture, const QRectF &place) {
    if (picture.isEmpty()) return place;
    const QSizeF size = picture.scaled(place.size(), Qt::KeepAspectRatio);
    return QRectF(place.center().x() - size.width() / 2, place.center().y() - size.height() / 2, size.width(),
                  size.height());
}

} // namespace

QImage VideoRemoteComposition::image(int input) const {
    return input >= 0 && input < kInputCount ? images_[std::size_t(input)] : QImage();
}

void VideoRemoteComposition::setImage(int input, const QImage &image) {
    if (input >= 0 && input < kInputCount) images_[std::size_t(input)] = image;
}

QList<QRectF> VideoRemoteComposition::slotRects(int index, const QSizeF &size) {
    const double width = size.width();
    const double height = size.height();
    switch (((index % kSlotCount) + kSlotCount) % kSlotCount) {
    case 0:
        return {QRectF(0, 0, width, height)};
    case 1: {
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
    target.fill(backgroundColor_.value_or(QColor(Qt::black)));
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool upright = index_ >= kSlotCount;
    const QList<QRectF> places = slotRects(index_, QSizeF(target.size()) / target.devicePixelRatio());
    for (int slot = 0; slot < places.size(); ++slot) {
        const QImage &picture = images_[std::size_t(slot + (upright ? kSlotCount : 0))];
        if (picture.isNull()) continue;
        const QRectF place = fitted(QSizeF(picture.size()), places[slot]);
        if (upright) {
            painter.drawImage(place, picture);
            continue;
        }
        // Turned upright by drawing it mirrored top to bottom.
        painter.save();
        painter.translate(0, place.top() + place.bottom());
        painter.scale(1, -1);
        painter.drawImage(place, picture);
        painter.restore();
    }
}
