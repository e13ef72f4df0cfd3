/*
 * Caption settings go to and from a record of plain values: setDefaults sets the starting state,
 * initWithDictionary lays the record's well-typed keys over it, and dictionary writes every
 * setting back in the same shape. placedRect turns those settings into a rectangle inside the
 * video, and draw hands the frame to the subclass's drawSelf only while the caption is enabled.
 */
#include "media/Caption.h"

#include <optional>

void Caption::setDefaults() {
    enabled_ = true;
    position_ = QPoint();
    width_ = 240;
    height_ = 24;
    autoPosition_ = true;
    verticalPosition_ = Trailing;
    horizontalPosition_ = Middle;
    autoSize_ = true;
}

// Bool is accepted so that stored flags read back as numbers; a string such as "5" is not a number
// here, so its key keeps the default.
bool Caption::isNumber(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

void Caption::initWithDictionary(const QVariantMap &record) {
    // setDefaults is virtual, so a subclass's own reset also runs here before any key is read.
    setDefaults();
    const auto number = [&record](const QString &key) -> std::optional<QVariant> {
        const QVariant value = record.value(key);
        if (!isNumber(value)) return std::nullopt;
        return value;
    };
    if (auto value = number(captionkeys::enabled)) setEnabled(value->toBool());
    const QVariant position = record.value(captionkeys::position);
    if (position.typeId() == QMetaType::QVariantMap) {
        const QVariantMap point = position.toMap();
        // Starting from the reset position (0, 0) means a record with only v or only h leaves the
        // other coordinate at zero.
        QPoint read = position_;
        if (isNumber(point.value(captionkeys::positionV)))
            read.setY(point.value(captionkeys::positionV).toInt());
        if (isNumber(point.value(captionkeys::positionH)))
            read.setX(point.value(captionkeys::positionH).toInt());
        // The setters are virtual, so each value read also passes through any subclass override.
        setPosition(read);
    }
    if (auto value = number(captionkeys::autoPosition)) setAutoPosition(value->toBool());
    if (auto value = number(captionkeys::horizontalPosition)) setHorizontalPosition(value->toInt());
    if (auto value = number(captionkeys::verticalPosition)) setVerticalPosition(value->toInt());
    if (auto value = number(captionkeys::autoSize)) setAutoSize(value->toBool());
    if (auto value = number(captionkeys::width)) setWidth(value->toInt());
    if (auto value = number(captionkeys::height)) setHeight(value->toInt());
}

QVariantMap Caption::dictionary() const {
    return {
        {captionkeys::enabled, enabled_},
        {captionkeys::position,
         QVariantMap{{captionkeys::positionV, position_.y()}, {captionkeys::positionH, position_.x()}}},
        {captionkeys::autoPosition, autoPosition_},
        {captionkeys::horizontalPosition, horizontalPosition_},
        {captionkeys::verticalPosition, verticalPosition_},
        {captionkeys::autoSize, autoSize_},
        {captionkeys::width, width_},
        {captionkeys::height, height_},
    };
}

void Caption::draw(const Surface &frame, const FrameRect &videoRect) {
    if (enabled_) drawSelf(frame, videoRect);
}

// Positions other than 0, 1 and 2 are never stored; they place like the nearest edge.
FrameRect Caption::placedRect(int width, int height, const FrameRect &video) const {
    // These offsets last only while autoPosition is off; otherwise both edges are recomputed from
    // the placements below.
    int left = video.left + position_.x();
    int top = video.top + position_.y();
    if (autoPosition_) {
        // For a video with left 0 and width 640 and a caption 240 wide, Middle gives left 200 and
        // Trailing gives 400; a caption wider than the video gets a left edge outside it.
        if (horizontalPosition_ <= Leading)
            left = video.left;
        else if (horizontalPosition_ == Middle)
            left = video.left + (video.width() - width) / 2;
        else
            left = video.right - width;
        if (verticalPosition_ <= Leading)
            top = video.top;
        else if (verticalPosition_ == Middle)
            top = video.top + (video.height() - height) / 2;
        else
            top = video.bottom - height;
    }
    // The bottom and right edges lie one past the caption, as FrameRect expects, and are clamped
    // to 16 bits there.
    return FrameRect::fromEdges(top, left, top + height, left + width);
}
