/*
 * Draws an overlay that lets mouse events through. From level 1 upward it covers what lies beneath
 * with random coloured noise and a centred caption. Each noise pixel is opaque with about
 * level-in-ten odds, so higher levels hide more. The noise image is made on the first paint after
 * a level change and reused until the next change, so repaints do not reshuffle it.
 */
#include "messages/windows/ScrambleOverlayView.h"

#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {
const QColor kCaptionBackground = QColor::fromRgbF(1.0f, 1.0f, 0.75f, 1.0f);
constexpr qreal kCaptionFontSize = 14;
} // namespace

ScrambleOverlayView::ScrambleOverlayView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ScrambleOverlayView::setScrambleLevel(int level) {
    if (level == scrambleLevel_) return;
    scrambleLevel_ = level;
    // Clearing the image makes the next paint draw fresh noise at the new level.
    image_ = QImage();
    update();
}

void ScrambleOverlayView::blur() {
    // blur and sharpen step one level inside 0 to kMaxLevel; at either end they do nothing.
    if (scrambleLevel_ < kMaxLevel) setScrambleLevel(scrambleLevel_ + 1);
}

void ScrambleOverlayView::sharpen() {
    if (scrambleLevel_ > 0) setScrambleLevel(scrambleLevel_ - 1);
}

QString ScrambleOverlayView::caption(int level) {
    // Level 3 reads "Scramble = 30%".
    return tr("Scramble = %1%").arg(level * 10);
}

QImage ScrambleOverlayView::scrambleImage(QSize size, int level) {
    QImage image(size, QImage::Format_RGBA8888);
    if (image.isNull()) return image;
    for (int y = 0; y < image.height(); ++y) {
        uchar *pixel = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, pixel += 4) {
            pixel[0] = uchar(random() & 0xff);
            pixel[1] = uchar(random() & 0xff);
            pixel[2] = uchar(random() & 0xff);
            // A remainder from 0 to 9 below the level makes the pixel opaque: at level 3,
            // remainders 0, 1 and 2 do, about 30%; from level 10 every pixel does.
            pixel[3] = random() % 10 < level ? 255 : 0;
        }
    }
    return image;
}

void ScrambleOverlayView::paintEvent(QPaintEvent *event) {
    // Level 0 draws nothing, so the content beneath shows untouched.
    if (scrambleLevel_ < 1) return;
    if (image_.isNull()) image_ = scrambleImage(size(), scrambleLevel_);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect dirty = event->rect();
    // Only the part being repainted is copied from the noise image.
    painter.drawImage(dirty, image_, dirty);

    const QFont font = systemfonts::systemFont(kCaptionFontSize);
    const QString text = caption(std::min(scrambleLevel_, kMaxLevel));
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    // Caption centred at the top, its box widened by 3 px on each side and made 2 px taller than
    // the text.
    const int x = (width() - w) / 2;
    const QRect box(x - 3, 0, w + 6, h + 2);
    painter.fillRect(box, kCaptionBackground);
    painter.setFont(font);
    // The palette's text where it reads on the caption's pale yellow; a dark palette's light text would not.
    painter.setPen(readablecolors::textOn(kCaptionBackground, palette().color(QPalette::Text)));
    painter.drawText(QRect(x, 1, w, h), Qt::AlignCenter, text);
}
