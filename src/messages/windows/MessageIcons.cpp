/*
 * Draws the message list's small icons and the 320 by 240 pictures with QPainter at run time.
 * imageNamed maps a name to a drawing by its prefix, its suffix or its exact value and caches the
 * result per name, so each icon is drawn once. The envelopes share one drawing in three colours,
 * and the faces share one round drawing with four markings. noPicture and staffPicture each fill a
 * whole picture well.
 */
#include "messages/windows/MessageIcons.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace {

// Every icon is drawn on a square of this many pixels, on a transparent ground.
constexpr int kIconSize = 16;
const QColor kMailColor(70, 110, 190);
const QColor kMyPlaceColor(40, 150, 80);
const QColor kSystemColor(200, 40, 40);

// An envelope; unread ones are filled, replied ones carry a curved arrow.
QPixmap envelope(const QColor &color, bool unread, bool replied) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offsets put the 1-pixel outline on pixel centres, so antialiasing draws it
    // sharp instead of spreading it over two pixels.
    const QRectF body(1.5, 4.5, 13, 9);
    painter.setPen(QPen(color, 1));
    painter.setBrush(unread ? color.lighter(150) : QColor(Qt::white));
    painter.drawRect(body);
    // Lines from both top corners to a point below the middle draw the flap.
    painter.drawPolyline(QPolygonF{body.topLeft(), QPointF(8, 10), body.topRight()});
    if (unread) {
        painter.setBrush(color);
        // A filled dot at the top right marks an unread message, together with the lighter fill.
        painter.drawEllipse(QPointF(13, 3.5), 2.5, 2.5);
    }
    if (replied) {
        QPainterPath arrow;
        arrow.moveTo(6, 12);
        // The curve runs from (6, 12) to (2, 8), bending through the lower left, and the two short
        // lines from (2, 8) form its upward-pointing head.
        arrow.quadTo(2, 12, 2, 8);
        painter.setPen(QPen(QColor(30, 30, 30), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(arrow);
        painter.drawLine(QPointF(2, 8), QPointF(0.5, 10));
        painter.drawLine(QPointF(2, 8), QPointF(3.5, 10));
    }
    return pixmap;
}

QPixmap speaker() {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawPolygon(QPolygonF{QPointF(2, 6), QPointF(5, 6), QPointF(9, 2), QPointF(9, 14), QPointF(5, 10),
                                  QPointF(2, 10)});
    painter.setPen(QPen(QColor(60, 60, 60), 1.2));
    painter.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, so each arc starts at -60 degrees and spans 120,
    // the side of the ellipse facing right and away from the cone. The second, larger rectangle
    // draws the outer wave.
    painter.drawArc(QRectF(7, 4, 6, 8), -60 * 16, 120 * 16);
    painter.drawArc(QRectF(7, 2, 9, 12), -60 * 16, 120 * 16);
    return pixmap;
}

// A round face: smiling, frowning, or crossed out (a rating that cannot be given).
enum class Face { Smile, Frown, Crossed, Checking };

QPixmap face(Face kind) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Smile is green and Frown red, while Crossed and Checking share grey.
    const QColor fill = kind == Face::Smile   ? QColor(60, 170, 70)
                        : kind == Face::Frown ? QColor(205, 55, 45)
                                              : QColor(150, 150, 150);
    painter.setPen(QPen(fill.darker(150), 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 1.4));
    painter.setBrush(Qt::NoBrush);
    if (kind == Face::Checking) {
        // Three dots: the sender's state is being asked for.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (const double x : {4.5, 8.0, 11.5})
            painter.drawEllipse(QPointF(x, 8), 1.2, 1.2);
        return pixmap;
    }
    painter.drawPoint(QPointF(5.5, 6));
    painter.drawPoint(QPointF(10.5, 6));
    // A negative span turns clockwise, so the smile runs from -20 through -160 degrees, the lower
    // half of the ellipse. The frown runs from 20 to 160 degrees, the upper half.
    if (kind == Face::Smile) painter.drawArc(QRectF(4.5, 6, 7, 6), -20 * 16, -140 * 16);
    if (kind == Face::Frown) painter.drawArc(QRectF(4.5, 9.5, 7, 5), 20 * 16, 140 * 16);
    if (kind == Face::Crossed) painter.drawLine(QPointF(4, 12), QPointF(12, 4));
    return pixmap;
}

QPixmap make(const QString &name) {
    // Suffix and prefix are checked separately, so "Mail_Unread" gives a filled envelope and
    // "Mail_Replied" one with the arrow; a name ending in neither draws a plain envelope.
    const bool unread = name.endsWith(QLatin1String("_Unread"));
    const bool replied = name.endsWith(QLatin1String("_Replied"));
    if (name.startsWith(QLatin1String("Mail_"))) return envelope(kMailColor, unread, replied);
    if (name.startsWith(QLatin1String("MyPlaceInvite_"))) return envelope(kMyPlaceColor, unread, replied);
    // System messages never show the reply arrow, whatever their suffix.
    if (name.startsWith(QLatin1String("SystemMessage_"))) return envelope(kSystemColor, unread, false);
    if (name == QLatin1String("Universal_Audio_Icon")) return speaker();
    if (name == QLatin1String("NoQMSelected")) return QPixmap::fromImage(messageicons::noPicture());
    if (name == QLatin1String("icm")) return QPixmap::fromImage(messageicons::staffPicture());
    if (name == QLatin1String("positive_smile")) return face(Face::Smile);
    if (name == QLatin1String("negative_smile")) return face(Face::Frown);
    if (name == QLatin1String("QMCantRate")) return face(Face::Crossed);
    if (name == QLatin1String("QMUserCheck")) return face(Face::Checking);
    // An unknown name gives a null pixmap.
    return {};
}

} // namespace

namespace messageicons {

QPixmap imageNamed(const QString &name) {
    // The cache is never emptied, so each name, known or not, is drawn at most once for the
    // program's life; the null pixmaps of unknown names are cached too.
    static QHash<QString, QPixmap> cache;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd()) return *found;
    const QPixmap pixmap = make(name);
    cache.insert(name, pixmap);
    return pixmap;
}

QImage noPicture() {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(48, 48, 52));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A camera outline, struck through.
    painter.setPen(QPen(QColor(150, 150, 155), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(105, 85, 110, 75), 10, 10);
    painter.drawEllipse(QPointF(160, 122), 22, 22);
    // The stroke runs from lower left to upper right, across the whole camera outline.
    painter.drawLine(QPointF(95, 170), QPointF(225, 75));
    return image;
}

QImage staffPicture() {
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(28, 52, 110));
    sky.setColorAt(1, QColor(12, 24, 58));
    painter.fillRect(image.rect(), sky);
    // A gold shield with a white star: the service's own people write this message.
    QPainterPath shield;
    shield.moveTo(160, 28);
    shield.cubicTo(190, 44, 215, 46, 228, 44);
    shield.cubicTo(230, 110, 210, 150, 160, 178);
    shield.cubicTo(110, 150, 90, 110, 92, 44);
    shield.cubicTo(105, 46, 130, 44, 160, 28);
    painter.setPen(QPen(QColor(120, 90, 20), 4));
    painter.setBrush(QColor(222, 176, 52));
    painter.drawPath(shield);
    QPolygonF star;
    for (int point = 0; point < 10; ++point) {
        // Even points lie on the outer radius 34 and odd ones on the inner 14, stepping 36 degrees
        // from straight up. Point 0 is (160, 66) and point 1 is about (168.2, 88.7).
        const double radius = point % 2 ? 14.0 : 34.0;
        const double angle = -M_PI / 2 + point * M_PI / 5;
        star << QPointF(160 + radius * std::cos(angle), 100 + radius * std::sin(angle));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(star);
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    painter.setFont(font);
    painter.setPen(QColor(236, 214, 150));
    // The text is centred in a band across the full width, below the shield.
    painter.drawText(QRect(0, 186, 320, 40), Qt::AlignCenter, QStringLiteral("STAFF"));
    return image;
}

} // namespace messageicons
