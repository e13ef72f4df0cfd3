#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>

class QPainter;

// A tab label with a picture in front of its text.
class ImageTabViewItem {
public:
    const QImage &image() const { return image_; }
    void setImage(const QImage &image) { image_ = image; }

    // The plain label's size, widened by the picture's width plus 2 when there is a picture.
    QSize sizeOfLabel(const QSize &plainLabelSize) const;
    // The picture at its own size at the rectangle's left edge, bottom-aligned, then the plain
    // label in the same rectangle moved right by the picture's width plus 2.
    void drawLabel(QPainter &painter, const QRect &rect,
                   const std::function<void(QPainter &, const QRect &)> &drawPlainLabel) const;

private:
    QImage image_;
};
