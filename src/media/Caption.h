#pragma once

#include "media/FrameRect.h"
#include "media/Surface.h"

#include <QPoint>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Keys of the caption records kept in the per-user defaults.
namespace captionkeys {
inline const QString enabled = QStringLiteral("enabled");
inline const QString position = QStringLiteral("position");
inline const QString positionV = QStringLiteral("v");
inline const QString positionH = QStringLiteral("h");
inline const QString autoPosition = QStringLiteral("autoPosition");
inline const QString horizontalPosition = QStringLiteral("horizontalPosition");
inline const QString verticalPosition = QStringLiteral("verticalPosition");
inline const QString autoSize = QStringLiteral("autoSize");
inline const QString width = QStringLiteral("width");
inline const QString height = QStringLiteral("height");
inline const QString text = QStringLiteral("text");
inline const QString fontName = QStringLiteral("fontName");
inline const QString fontSize = QStringLiteral("fontSize");
inline const QString textAlignment = QStringLiteral("textAlignment");
inline const QString verticalMargins = QStringLiteral("verticalMargins");
inline const QString horizontalMargins = QStringLiteral("horizontalMargins");
inline const QString textColor = QStringLiteral("textColor");
inline const QString backgroundColor = QStringLiteral("backgroundColor");
inline const QString path = QStringLiteral("path");
} // namespace captionkeys

// An overlay drawn into every camera frame: where it sits (a fixed offset, or an edge or the centre),
// its size and whether it is drawn at all; kept as a record in the user defaults. Main thread only.
class Caption {
public:
    enum Placement { Leading = 0, Middle = 1, Trailing = 2 }; // top/left, middle/centre, bottom/right

    Caption() = default;
    virtual ~Caption() = default;
    Caption(const Caption &) = delete;
    Caption &operator=(const Caption &) = delete;

    // The defaults, then every key of the record that is present with a value of the right kind.
    virtual void initWithDictionary(const QVariantMap &record);
    virtual void setDefaults();
    virtual QVariantMap dictionary() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // v (rows down) and h (columns right) from the video's top-left corner, while autoPosition is off.
    QPoint position() const { return position_; }
    virtual void setPosition(QPoint position) { position_ = position; }
    int width() const { return width_; }
    virtual void setWidth(int width) { width_ = width; }
    int height() const { return height_; }
    virtual void setHeight(int height) { height_ = height; }
    bool autoPosition() const { return autoPosition_; }
    virtual void setAutoPosition(bool autoPosition) { autoPosition_ = autoPosition; }
    int verticalPosition() const { return verticalPosition_; }
    virtual void setVerticalPosition(int position) { verticalPosition_ = position; }
    int horizontalPosition() const { return horizontalPosition_; }
    virtual void setHorizontalPosition(int position) { horizontalPosition_ = position; }
    bool autoSize() const { return autoSize_; }
    virtual void setAutoSize(bool autoSize) { autoSize_ = autoSize; }

    // Draws into the frame when enabled; a disabled caption leaves it untouched.
    void draw(const Surface &frame, const FrameRect &videoRect);

    // The rectangle of a width by height caption in the video by the placement rules.
    FrameRect placedRect(int width, int height, const FrameRect &videoRect) const;

    // Record values: numbers include booleans, as the stored records keep them.
    static bool isNumber(const QVariant &value);

protected:
    virtual void drawSelf(const Surface &frame, const FrameRect &videoRect) = 0;

private:
    bool enabled_ = true;
    QPoint position_; // x is h, y is v
    int width_ = 240;
    int height_ = 24;
    bool autoPosition_ = true;
    int verticalPosition_ = Trailing;
    int horizontalPosition_ = Middle;
    bool autoSize_ = true;
};
