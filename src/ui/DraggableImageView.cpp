/*
 * Shows one image stretched over the whole widget and starts a copy drag of it when the left
 * button moves. The drag carries TIFF data where Qt can write TIFF and always carries the image
 * itself.
 */
#include "ui/DraggableImageView.h"

#include <QBuffer>
#include <QDrag>
#include <QImageWriter>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

DraggableImageView::DraggableImageView(QWidget *parent)
    : QWidget(parent) {
    // paintEvent covers every pixel, either with the image or the window colour, so Qt need not
    // erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DraggableImageView::setImage(const QImage &image) {
    image_ = image;
    update();
}

QMimeData *DraggableImageView::dragDataFor(const QImage &picture) {
    auto *mimeData = new QMimeData;
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    // TIFF is offered only when an image-format plugin for it exists, and a failed save adds
    // nothing.
    if (QImageWriter::supportedImageFormats().contains("tiff") && picture.save(&buffer, "TIFF"))
        mimeData->setData(QStringLiteral("image/tiff"), tiff);
    mimeData->setImageData(picture);
    return mimeData;
}

void DraggableImageView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (image_.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    painter.drawImage(rect(), image_);
}

// Swallowed, so a press on the picture never moves its window.
void DraggableImageView::mousePressEvent(QMouseEvent *event) {
    event->accept();
}

void DraggableImageView::mouseMoveEvent(QMouseEvent *event) {
    // Any move with the left button down starts the drag; exec() runs until it ends.
    if (image_.isNull() || !(event->buttons() & Qt::LeftButton)) return;
    auto *drag = new QDrag(this);
    drag->setMimeData(dragData());
    // The drag picture is scaled to the view's size and held at the point where it was grabbed, so
    // it stays under the pointer as it appeared.
    drag->setPixmap(QPixmap::fromImage(image_.scaled(size())));
    drag->setHotSpot(event->position().toPoint());
    drag->exec(Qt::CopyAction);
}
