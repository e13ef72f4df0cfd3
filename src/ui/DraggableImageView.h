#pragma once

#include <QImage>
#include <QMimeData>
#include <QWidget>

// A picture stretched to the view that can be dragged out as a TIFF picture.
class DraggableImageView : public QWidget {
    Q_OBJECT
public:
    explicit DraggableImageView(QWidget *parent = nullptr);

    const QImage &image() const { return image_; }
    void setImage(const QImage &image);

    // The drag's data: the picture as TIFF, plus the picture itself for programs that take images.
    QMimeData *dragData() const { return dragDataFor(image_); }
    // The same for any picture; the caller owns it.
    static QMimeData *dragDataFor(const QImage &picture);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QImage image_;
};
