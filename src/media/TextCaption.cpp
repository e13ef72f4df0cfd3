/*
 * Holds a text caption's properties, saves and restores them as a record, and draws the caption
 * into video frames. Setters call invalidate, and the next drawSelf runs calculateRects to size
 * and place the caption at kScale times frame size, then composeCaption to draw a colour picture
 * and a coverage mask at that size and average them down into one premultiplied image. That image
 * and its rectangle are cached and blended into each later frame. convertFontForQuickDraw keeps
 * fontFamily_, fontSize_ and fontStyle_ in step with font_, and bigFont builds the drawing font
 * from those three.
 */
#include "media/TextCaption.h"

#include "foundation/ColorConversions.h"
#include "media/ColorArchive.h"
#include "media/SurfacePixels.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace {

// Supersampling factor: each frame pixel is drawn as 4 × 4 big pixels, 16 samples.
constexpr int kScale = 4;
// A caption larger than this (in frame pixels) is not drawn.
constexpr int kMaxCaptionSide = 2048;
// The drawing layer's default size, for a caption without a font.
constexpr int kDefaultFontSize = 12;

// The text and box colours setDefaults starts with.
constexpr Color kYellow{1, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

// Name suffixes for font styles, used to write a name in fontNameOf and to read one in fontNamed;
// a font with neither style gets none.
const struct {
    const char *suffix;
    bool bold;
    bool italic;
} kStyleSuffixes[] = {{"-BoldItalic", true, true}, {"-Bold", true, false}, {"-Italic", false, true}};

QByteArray cutToBytes(const QString &text, int maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) return bytes;
    // bytes[maxBytes] exists because the text is longer. Example: "aé" is 61 C3 A9; with maxBytes
    // 2, bytes[2] is the continuation A9, so end backs up to 1 and only "a" is kept.
    qsizetype end = maxBytes;
    // Back up over continuation bytes so the cut falls between characters.
    while (end > 0 && (quint8(bytes[end]) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

QColor drawingColor(const std::optional<Color> &color) {
    // Opaque: how much of the colour shows is the mask's business.
    const colorconversions::RGBColor16 rgb =
        color ? colorconversions::convertToRGBColor(*color) : colorconversions::RGBColor16{};
    // A missing colour uses a default-constructed RGBColor16.
    return QColor::fromRgba64(rgb.red, rgb.green, rgb.blue, 0xffff);
}

// The mask's grey for a colour: black where it covers the frame completely.
int maskGrey(const std::optional<Color> &color) {
    // A missing colour counts as fully opaque. Example: alpha 0.5 gives int(127.5) = 127, grey
    // 128; alpha 0 gives 255, which the reduction weighs as no cover.
    const double alpha = color ? std::clamp(color->alpha, 0.0, 1.0) : 1.0;
    return 255 - int(alpha * 255);
}

} // namespace

TextCaption::TextCaption() {
    // The qualified call runs this class's setDefaults, which also runs Caption's.
    TextCaption::setDefaults();
}

void TextCaption::setDefaults() {
    Caption::setDefaults();
    text_.clear();
    string_.clear();
    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A font sized in pixels reports a point size of -1, so it is given 12 points instead.
    if (system.pointSizeF() <= 0) system.setPointSize(kDefaultFontSize);
    font_ = system;
    foregroundColor_ = kYellow;
    backgroundColor_ = kBlue;
    textAlignment_ = AlignCenter;
    verticalMargins_ = 2;
    horizontalMargins_ = 2;
    // fontFamily_, fontSize_ and fontStyle_ have to follow font_ before the caption is drawn
    // again.
    convertFontForQuickDraw();
    invalidate();
}

void TextCaption::initWithDictionary(const QVariantMap &record) {
    Caption::initWithDictionary(record);
    const QVariant text = record.value(captionkeys::text);
    // Each key is applied only when present with a usable type; anything else keeps its current
    // value.
    if (text.typeId() == QMetaType::QString) setText(text.toString());
    const QVariant name = record.value(captionkeys::fontName);
    const QVariant size = record.value(captionkeys::fontSize);
    // A family this machine lacks makes fontNamed return nullopt, and setFont then clears the
    // font, so the text draws in the default font.
    if (name.typeId() == QMetaType::QString && isNumber(size) && size.toDouble() != 0)
        setFont(fontNamed(name.toString(), size.toDouble()));
    if (isNumber(record.value(captionkeys::textAlignment)))
        setTextAlignment(record.value(captionkeys::textAlignment).toInt());
    if (isNumber(record.value(captionkeys::verticalMargins)))
        setVerticalMargins(record.value(captionkeys::verticalMargins).toInt());
    if (isNumber(record.value(captionkeys::horizontalMargins)))
        setHorizontalMargins(record.value(captionkeys::horizontalMargins).toInt());
    const QVariant textColor = record.value(captionkeys::textColor);
    // A colour that fails to unarchive leaves the current one.
    if (textColor.typeId() == QMetaType::QByteArray)
        if (auto color = colorarchive::unarchiveColor(textColor.toByteArray())) setForegroundColor(color);
    const QVariant boxColor = record.value(captionkeys::backgroundColor);
    if (boxColor.typeId() == QMetaType::QByteArray)
        if (auto color = colorarchive::unarchiveColor(boxColor.toByteArray())) setBackgroundColor(color);
}

QVariantMap TextCaption::dictionary() const {
    QVariantMap record = Caption::dictionary();
    record.insert(captionkeys::text, text_);
    if (font_) {
        // The name comes from the resolved family, so it can differ from the family the font was
        // created with.
        if (const QString name = fontNameOf(*font_); !name.isEmpty())
            record.insert(captionkeys::fontName, name);
        // The size is written even without a name, though initWithDictionary applies a size only
        // together with a name.
        record.insert(captionkeys::fontSize, font_->pointSizeF());
    }
    record.insert(captionkeys::textAlignment, textAlignment_);
    record.insert(captionkeys::verticalMargins, verticalMargins_);
    record.insert(captionkeys::horizontalMargins, horizontalMargins_);
    // An unset colour writes no key, and reading the record back then keeps whatever colour the
    // caption already had.
    if (foregroundColor_)
        record.insert(captionkeys::textColor, colorarchive::archivedData(*foregroundColor_));
    if (backgroundColor_)
        record.insert(captionkeys::backgroundColor, colorarchive::archivedData(*backgroundColor_));
    return record;
}

QString TextCaption::fontNameOf(const QFont &font) {
    // The family the font really resolves to: a generic name ("Sans Serif") is no font of its own.
    const QString family = QFontInfo(font).family();
    if (family.isEmpty()) return {};
    // Example: a bold italic font resolving to "DejaVu Sans" gives "DejaVu Sans-BoldItalic"; with
    // neither style the bare family is returned.
    for (const auto &style : kStyleSuffixes)
        if (font.bold() == style.bold && font.italic() == style.italic)
            return family + QLatin1String(style.suffix);
    return family;
}

std::optional<QFont> TextCaption::fontNamed(const QString &name, double pointSize) {
    QString family = name;
    bool bold = false;
    bool italic = false;
    // Only the first suffix the name ends with is removed: "DejaVu Sans-Bold" gives family "DejaVu
    // Sans", bold, not italic.
    for (const auto &style : kStyleSuffixes) {
        if (name.endsWith(QLatin1String(style.suffix))) {
            family.chop(qsizetype(qstrlen(style.suffix)));
            bold = style.bold;
            italic = style.italic;
            break;
        }
    }
    // !(pointSize > 0) also rejects NaN; sizes above 1000 points are refused.
    if (family.isEmpty() || !QFontDatabase::hasFamily(family) || !(pointSize > 0) || pointSize > 1000)
        return std::nullopt;
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

void TextCaption::setText(const QString &text) {
    // Compared against the full text, not the cut bytes; an unchanged text keeps the cache valid.
    if (text == text_) return;
    text_ = text;
    // string_ is what gets measured and drawn; text_ is what gets saved.
    string_ = cutToBytes(text, kMaxTextBytes);
    invalidate();
}

void TextCaption::setFont(const std::optional<QFont> &font) {
    if (font == font_) return;
    font_ = font;
    convertFontForQuickDraw();
    invalidate();
}

void TextCaption::setForegroundColor(const std::optional<Color> &color) {
    if (color == foregroundColor_) return;
    foregroundColor_ = color;
    invalidate();
}

void TextCaption::setBackgroundColor(const std::optional<Color> &color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    invalidate();
}

void TextCaption::setTextAlignment(int alignment) {
    // Any value is stored; calculateRects centres everything other than AlignLeft and AlignRight.
    textAlignment_ = alignment;
    invalidate();
}

void TextCaption::setVerticalMargins(int margins) {
    // Clamped to 0 to 2048, the largest caption side.
    verticalMargins_ = std::clamp(margins, 0, kMaxCaptionSide);
    invalidate();
}

void TextCaption::setHorizontalMargins(int margins) {
    horizontalMargins_ = std::clamp(margins, 0, kMaxCaptionSide);
    invalidate();
}

void TextCaption::setPosition(QPoint position) {
    // Each placement and size setter passes the value to Caption and drops the cached picture,
    // because width, height, autoSize and placedRect feed calculateRects.
    Caption::setPosition(position);
    invalidate();
}

void TextCaption::setWidth(int width) {
    Caption::setWidth(width);
    invalidate();
}

void TextCaption::setHeight(int height) {
    Caption::setHeight(height);
    invalidate();
}

void TextCaption::setAutoPosition(bool autoPosition) {
    Caption::setAutoPosition(autoPosition);
    invalidate();
}

void TextCaption::setVerticalPosition(int position) {
    Caption::setVerticalPosition(position);
    invalidate();
}

void TextCaption::setHorizontalPosition(int position) {
    Caption::setHorizontalPosition(position);
    invalidate();
}

void TextCaption::setAutoSize(bool autoSize) {
    Caption::setAutoSize(autoSize);
    invalidate();
}

void TextCaption::convertFontForQuickDraw() {
    fontFamily_.clear();
    fontSize_ = 0;
    fontStyle_ = 0;
    if (!font_) return;
    fontFamily_ = font_->family();
    // Truncated to whole points and later used as a pixel size: 12.7 points becomes 12, drawn 48
    // big pixels tall.
    fontSize_ = int(font_->pointSizeF());
    fontStyle_ = (font_->bold() ? Bold : 0) | (font_->italic() ? Italic : 0);
}

// Sizes count in frame pixels; the text is drawn hard-edged, the reduction smooths it.
QFont TextCaption::bigFont() const {
    QFont font = fontFamily_.isEmpty() ? QFont() : QFont(fontFamily_);
    // With no size the default 12 applies, so text is drawn 12 × 4 = 48 pixels tall.
    font.setPixelSize(kScale * (fontSize_ > 0 ? fontSize_ : kDefaultFontSize));
    font.setBold(fontStyle_ & Bold);
    font.setItalic(fontStyle_ & Italic);
    // Hard edges make every big pixel either text or box, so picture and mask agree pixel for
    // pixel and only the 4 × 4 averaging smooths.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setKerning(false);
    return font;
}

TextCaption::Layout TextCaption::calculateRects(const FrameRect &videoRect) const {
    const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied); // metrics as the picture measures
    const QFontMetrics metrics(bigFont(), &device);
    const int leading = std::max(0, metrics.leading());
    // One line's height: ascent plus descent plus leading, with negative leading counted as 0.
    const int line = metrics.ascent() + metrics.descent() + leading;
    const int textWidth = metrics.horizontalAdvance(QString::fromUtf8(string_));
    int bigWidth = kScale * width();
    int bigHeight = kScale * height();
    if (autoSize()) {
        // Example: text 200 big pixels wide with margins of 2 gives 200 + 16 = 216 big pixels, 54
        // frame pixels.
        bigWidth = textWidth + 2 * kScale * horizontalMargins_;
        bigHeight = line + 2 * kScale * verticalMargins_;
    }
    // Limited to 8192 big pixels, which is 2048 frame pixels.
    bigWidth = std::clamp(bigWidth, 0, kScale * kMaxCaptionSide);
    bigHeight = std::clamp(bigHeight, 0, kScale * kMaxCaptionSide);
    Layout layout;
    layout.bigRect = FrameRect::ofSize(bigWidth, bigHeight);
    // Integer division drops any remainder: 217 big pixels place a caption 54 frame pixels wide.
    layout.capRect = placedRect(bigWidth / kScale, bigHeight / kScale, videoRect);
    // Centred by default: bigWidth 216 and text 200 give x = 8.
    int x = (bigWidth - textWidth) / 2;
    if (textAlignment_ == AlignLeft)
        x = kScale * horizontalMargins_;
    else if (textAlignment_ == AlignRight)
        x = bigWidth - textWidth - kScale * horizontalMargins_;
    // The baseline lies where a line of that height is centred vertically, moved down by the
    // ascent and the leading.
    layout.textPosition = QPoint(x, (bigHeight - line) / 2 + metrics.ascent() + leading);
    return layout;
}

QImage TextCaption::composeCaption(const Layout &layout) const {
    const int width = layout.capRect.width();
    const int height = layout.capRect.height();
    if (width <= 0 || height <= 0) return {};
    // The big size comes from capRect, so it is a multiple of kScale and each frame pixel gets
    // exactly 16 samples.
    const int bigWidth = width * kScale;
    const int bigHeight = height * kScale;
    const QString text = QString::fromUtf8(string_);

    QImage picture(bigWidth, bigHeight, QImage::Format_RGB32);
    // The mask holds coverage as grey: 0 covers fully, 255 not at all.
    QImage mask(bigWidth, bigHeight, QImage::Format_Grayscale8);
    if (picture.isNull() || mask.isNull()) return {};
    picture.fill(drawingColor(backgroundColor_));
    mask.fill(QColor(maskGrey(backgroundColor_), maskGrey(backgroundColor_), maskGrey(backgroundColor_)));
    // Both images get the same font and position, so text pixels line up; each pen is opaque, so
    // text replaces the box's colour in one and its grey in the other.
    for (QImage *target : {&picture, &mask}) {
        QPainter painter(target);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setFont(bigFont());
        const int grey = maskGrey(foregroundColor_);
        painter.setPen(target == &picture ? drawingColor(foregroundColor_) : QColor(grey, grey, grey));
        painter.drawText(layout.textPosition, text);
    }

    // Each frame pixel gets the average of its sixteen: how much of the caption covers it, and the
    // caption's colour weighted by that cover (premultiplied).
    QImage reduced(width, height, QImage::Format_ARGB32_Premultiplied);
    if (reduced.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<quint32 *>(reduced.scanLine(y));
        for (int x = 0; x < width; ++x) {
            quint32 cover = 0;
            quint32 red = 0;
            quint32 green = 0;
            quint32 blue = 0;
            for (int dy = 0; dy < kScale; ++dy) {
                const auto *colours =
                    reinterpret_cast<const quint32 *>(picture.constScanLine(y * kScale + dy));
                const uchar *greys = mask.constScanLine(y * kScale + dy);
                for (int dx = 0; dx < kScale; ++dx) {
                    // Weights run 0 to 255; the sums stay within quint32, at most 16 × 255 × 255 =
                    // 1,040,400.
                    const quint32 weight = 255 - greys[x * kScale + dx];
                    const quint32 colour = colours[x * kScale + dx];
                    cover += weight;
                    red += weight * qRed(colour);
                    green += weight * qGreen(colour);
                    blue += weight * qBlue(colour);
                }
            }
            constexpr quint32 kSamples = kScale * kScale;
            // Rounded division by 16 × 255 gives each channel premultiplied by the cover. Example:
            // 8 samples of opaque yellow text and 8 of opaque blue box give red = (520200 + 2040)
            // / 4080 = 128, the same for green and blue, and alpha 255.
            const auto average = [](quint32 sum) { return (sum + kSamples * 255 / 2) / (kSamples * 255); };
            // Cover averages the 16 weights with rounding: all 16 at 127 give (2032 + 8) / 16 =
            // 127.
            out[x] = qRgba(int(average(red)), int(average(green)), int(average(blue)),
                           int((cover + kSamples / 2) / kSamples));
        }
    }
    return reduced;
}

void TextCaption::drawSelf(const Surface &frame, const FrameRect &videoRect) {
    // An empty string draws nothing and leaves the cache as it is.
    if (string_.isEmpty()) return;
    // videoRect is read only here; later frames reuse capRect_ until a setter invalidates, even
    // when the video rectangle changes.
    if (!preparedForDrawing_) {
        const Layout layout = calculateRects(videoRect);
        capRect_ = layout.capRect;
        caption_ = composeCaption(layout);
        // Set even when composeCaption returned null, so a caption that cannot be made is not
        // retried on every frame.
        preparedForDrawing_ = true;
    }
    if (caption_.isNull()) return;
    surfacepixels::blendPremultiplied(frame, QPoint(capRect_.left, capRect_.top), caption_);
}
