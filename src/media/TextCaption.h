#pragma once

#include "foundation/Color.h"
#include "media/Caption.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <optional>

// A line of text on a coloured box, drawn into every camera frame. The caption is composed once at four
// times its size without anti-aliasing and reduced into its place, so the text comes out smooth; the
// reduced picture is kept and laid over each frame until a property changes. Main thread only.
class TextCaption final : public Caption {
public:
    enum Alignment { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };
    enum FontStyle { Bold = 1, Italic = 2 };
    // Text longer than this many bytes in its stored form is cut at a character boundary.
    static constexpr int kMaxTextBytes = 255;

    struct Layout {
        FrameRect capRect;   // in the frame
        FrameRect bigRect;   // four times the size, at the origin
        QPoint textPosition; // baseline origin of the text, big coordinates
    };

    TextCaption();
    void setDefaults() override;
    void initWithDictionary(const QVariantMap &record) override;
    QVariantMap dictionary() const override;

    QString text() const { return text_; }
    void setText(const QString &text);
    // No font: the text is drawn in the drawing layer's default font.
    std::optional<QFont> font() const { return font_; }
    void setFont(const std::optional<QFont> &font);
    std::optional<Color> foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const std::optional<Color> &color);
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const std::optional<Color> &color);
    int textAlignment() const { return textAlignment_; }
    void setTextAlignment(int alignment);
    int verticalMargins() const { return verticalMargins_; }
    void setVerticalMargins(int margins);
    int horizontalMargins() const { return horizontalMargins_; }
    void setHorizontalMargins(int margins);

    void setPosition(QPoint position) override;
    void setWidth(int width) override;
    void setHeight(int height) override;
    void setAutoPosition(bool autoPosition) override;
    void setVerticalPosition(int position) override;
    void setHorizontalPosition(int position) override;
    void setAutoSize(bool autoSize) override;

    // The text as drawn: its stored bytes (UTF-8, at most kMaxTextBytes).
    QByteArray string() const { return string_; }
    // The font as drawing uses it: family, whole size in frame pixels, style bits.
    QString fontFamily() const { return fontFamily_; }
    int fontSize() const { return fontSize_; }
    int fontStyle() const { return fontStyle_; }
    bool isPreparedForDrawing() const { return preparedForDrawing_; }

    Layout calculateRects(const FrameRect &videoRect) const;

    // The font's name as records keep it ("DejaVu Sans", "DejaVu Sans-BoldItalic") and back; nullopt for a
    // family this machine does not have.
    static QString fontNameOf(const QFont &font);
    static std::optional<QFont> fontNamed(const QString &name, double pointSize);

protected:
    void drawSelf(const Surface &frame, const FrameRect &videoRect) override;

private:
    void invalidate() { preparedForDrawing_ = false; }
    void convertFontForQuickDraw();
    QFont bigFont() const;
    // The caption at four times its size, reduced to its place: a premultiplied picture of the caption
    // rectangle's size. Null when it cannot be made.
    QImage composeCaption(const Layout &layout) const;

    QString text_;
    QByteArray string_;
    std::optional<QFont> font_;
    std::optional<Color> foregroundColor_;
    std::optional<Color> backgroundColor_;
    int textAlignment_ = AlignCenter;
    int verticalMargins_ = 2;
    int horizontalMargins_ = 2;
    QString fontFamily_;
    int fontSize_ = 0;
    int fontStyle_ = 0;

    FrameRect capRect_;
    QImage caption_;
    bool preparedForDrawing_ = false;
};
