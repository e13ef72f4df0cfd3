#pragma once

#include "platform/CameraControl.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

// A video capture device of the kernel's video interface, opened for its description and settings
// (the pictures themselves are read through libavdevice). Main thread only.
class V4L2Device {
public:
    // The device nodes that capture video, in name order.
    static QStringList captureDevicePaths();
    // nullptr when the path cannot be opened or does not capture video.
    static std::unique_ptr<V4L2Device> open(const QString &path);
    ~V4L2Device();
    V4L2Device(const V4L2Device &) = delete;
    V4L2Device &operator=(const V4L2Device &) = delete;

    QString path() const { return path_; }
    QString cardName() const { return cardName_; }
    // The largest frame size of any of its formats; the current size when it lists none.
    QSize largestFrameSize() const;
    QList<CameraControl> controls() const;
    bool setControl(quint32 id, int value);

private:
    V4L2Device(int fd, QString path, QString cardName);
    int ioctlRetrying(unsigned long request, void *argument) const;
    QList<QPair<int, QString>> menuItems(quint32 id, int minimum, int maximum, bool integerMenu) const;

    int fd_;
    QString path_;
    QString cardName_;
};
