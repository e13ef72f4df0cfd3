/*
 * Paints a fixed cartoon face over a flat background, drawn in 160 x 120 design units and scaled
 * to the requested size. The image is then encoded as JPEG at quality 85.
 */
#include "standin/ProfilePictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

QByteArray ProfilePictures::draw(qint32 userID, int version, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // The hue comes from the user ID and the version; for example, userID 1 and version 1 give 47
    // + 83 = 130, so hue 130. Saturation and value are fixed.
    image.fill(QColor::fromHsv(int((quint32(userID) * 47u + quint32(version) * 83u) % 360u), 90, 230));
    {
        // The painter lives in its own block so it has finished with the image before the writer
        // reads it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size.width() / 160.0, size.height() / 120.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 70, 110)); // shoulders
        painter.drawEllipse(QRectF(35, 88, 90, 70));
        painter.setBrush(QColor(240, 200, 165)); // face
        painter.drawEllipse(QRectF(55, 22, 50, 62));
        painter.setBrush(QColor(40, 40, 40)); // eyes
        painter.drawEllipse(QRectF(67, 44, 7, 7));
        painter.drawEllipse(QRectF(86, 44, 7, 7));
        painter.setPen(QPen(QColor(150, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(68, 52, 24, 18), 200 * 16, 140 * 16); // smile
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(85);
    // When encoding fails, the caller gets an empty byte array.
    if (!writer.write(image)) return {};
    return bytes;
}
