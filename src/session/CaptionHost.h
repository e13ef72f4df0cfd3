#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

// The camera's side of the captions: it makes caption records and takes the captions to draw.
// The camera registers itself with LoginSession::setCaptionHost; without one the session
// registers no caption defaults and hands no captions on.
class CaptionHost {
public:
    virtual ~CaptionHost() = default;
    // The record of a disabled text caption with this text and colours.
    virtual QVariantMap disabledTextCaptionRecord(const QString &text, const QColor &textColor,
                                                  const QColor &backgroundColor) = 0;
    // The record of a newly made icon caption, disabled.
    virtual QVariantMap disabledIconCaptionRecord() = 0;
    // A caption made from the record, or none for a null pointer.
    virtual void setTextCaption(const QVariantMap *record) = 0;
    virtual void setIconCaption(const QVariantMap *record) = 0;
};
