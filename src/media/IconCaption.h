#pragma once

#include "media/Caption.h"

#include <QImage>
#include <QList>
#include <QSize>

// An icon drawn into every camera frame, from an icon-family file or any picture file. Main thread only.
class IconCaption final : public Caption {
public:
    // The pictures of a loaded icon, largest first; empty for no icon.
    using Icon = QList<QImage>;

    IconCaption(); // top-left, 64 by 64
    void setDefaults() override;
    void initWithDictionary(const QVariantMap &record) override;
    QVariantMap dictionary() const override;

    QString path() const { return path_; }
    // Loads the icon of the new path (none for an empty one).
    void setPath(const QString &path);
    const Icon &icon() const { return icon_; }

    // An icon-family file's own pictures; for another file the picture it holds. Empty when the path names
    // no file or no picture is found in it.
    static Icon loadIcon(const QString &path);
    // Scaled into the rectangle of the frame, over what is there.
    static void drawIcon(const Surface &frame, const FrameRect &rect, const Icon &icon);
    FrameRect calculateIconRect(const FrameRect &videoRect) const;

protected:
    void drawSelf(const Surface &frame, const FrameRect &videoRect) override;

private:
    static QImage pictureForSize(const Icon &icon, QSize size);

    QString path_;
    Icon icon_;
    QImage scaled_; // the icon at the size last drawn
};
